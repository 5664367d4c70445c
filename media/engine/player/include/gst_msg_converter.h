// Turns GStreamer bus messages into InnerMessage records, mapping errors to
// media result codes.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_GST_MSG_CONVERTER_H
#define MIVO_MEDIA_ENGINE_PLAYER_GST_MSG_CONVERTER_H

#include <gst/gst.h>

#include <cstdint>

#include "inner_msg.h"

namespace MIVO {
namespace Media {

// Slot order: destructor, deleting destructor, ConvertToInnerMsg.
class __attribute__((visibility("default"))) IGstMsgConverter {
 public:
  virtual ~IGstMsgConverter() = default;
  // Fills `inner` (which must arrive fresh) from `msg`. MSERR_OK with the
  // type left INNER_MSG_UNKNOWN means there is nothing to report; any other
  // result is a failed conversion and the record must be dropped.
  virtual int32_t ConvertToInnerMsg(GstMessage& msg, InnerMessage& inner) const = 0;
};

// Stateless; its tables are built at library load and only read, so one
// converter may serve several threads at once.
class __attribute__((visibility("default"))) GstMsgConverterDefault : public IGstMsgConverter {
 public:
  GstMsgConverterDefault() = default;
  ~GstMsgConverterDefault() override = default;
  GstMsgConverterDefault(const GstMsgConverterDefault&) = delete;
  GstMsgConverterDefault& operator=(const GstMsgConverterDefault&) = delete;

  int32_t ConvertToInnerMsg(GstMessage& msg, InnerMessage& inner) const override;
};

// Whether GstMsgConverterDefault converts messages of `type` at all; those
// of any other type it leaves INNER_MSG_UNKNOWN without a log line.
__attribute__((visibility("hidden"))) bool DefaultConverterConverts(GstMessageType type);

}  // namespace Media
}  // namespace MIVO

#endif
