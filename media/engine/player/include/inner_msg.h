// The common form of a pipeline's bus messages: what the bus message
// processor hands its owner, and what the data-source feeder posts.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_INNER_MSG_H
#define MIVO_MEDIA_ENGINE_PLAYER_INNER_MSG_H

#include <any>
#include <cstdint>

namespace MIVO {
namespace Media {

// The values are fixed: engines switch on them.
enum InnerMsgType : int32_t {
  INNER_MSG_UNKNOWN = 0,
  INNER_MSG_ERROR = 1,               // detail1: result code; extra: std::string text
  INNER_MSG_WARNING = 2,             // detail1: MSERR_UNKNOWN
  INNER_MSG_INFO = 3,                // detail1: MSERR_UNKNOWN
  INNER_MSG_EOS = 4,
  INNER_MSG_STATE_CHANGED = 5,       // detail1: old GstState; detail2: new; extra: GstPipeline* of a pipeline
  INNER_MSG_DURATION_CHANGED = 6,
  INNER_MSG_RESOLUTION_CHANGED = 7,  // detail1: width; detail2: height
  INNER_MSG_ASYNC_DONE = 8,          // extra: GstPipeline* of a pipeline
  INNER_MSG_BUFFERING = 9,           // detail1: percent
  INNER_MSG_BUFFERING_TIME = 10,     // detail1: multiqueue id; extra: int64_t buffered time
  INNER_MSG_USED_MQ_NUM = 11,        // detail1: multiqueues that buffer
  INNER_MSG_POSITION_UPDATE = 12,    // posted by tick sources only
  INNER_MSG_VIDEO_ROTATION = 13,     // detail1: degrees
};

// Readers take `extra` out with std::any_cast of exactly the type the table
// above gives. A GstPipeline* there holds no reference: compare it only.
struct InnerMessage {
  InnerMsgType type = INNER_MSG_UNKNOWN;
  int32_t detail1 = 0;
  int32_t detail2 = 0;
  std::any extra;
};

// The enumerator's name ("INNER_MSG_EOS"); "INNER_MSG_OTHER" outside it.
__attribute__((visibility("default"))) const char* InnerMsgTypeName(int32_t type);

}  // namespace Media
}  // namespace MIVO

#endif
