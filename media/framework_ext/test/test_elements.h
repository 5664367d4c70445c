// Small elements registered by the tests: a "mivotest" URI source and a
// demuxer and a filter, each with the network settings that the bins hand
// down, recording what reaches them.
#ifndef MIVO_MEDIA_TEST_ELEMENTS_H
#define MIVO_MEDIA_TEST_ELEMENTS_H

#include <gst/gst.h>

#include <functional>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {
namespace testing {

// What one instance received, in order of arrival ("state-change=3", ...).
struct NetworkRecord {
  std::string element;  // factory name
  std::string uri;      // sources only
  std::vector<std::string> settings;
  bool blocked = false;            // a stalled source waits in create
  bool returned_timeout = false;   // create gave the reconnection time-out
  bool exit_block_released = false;  // exit-block 1 ended a blocked read
};

// Registers "mivotestsrc" (URI protocol "mivotest", rank above every other
// source), "mivotestdemux" (Codec/Demuxer) and "mivotestfilter"
// (Filter/Effect). Once per process.
//
// The source's URI picks its behaviour:
//   mivotest://timeout/...  create returns the reconnection time-out flow
//   mivotest://stall/...    create blocks until exit-block 1 or unlock
void RegisterTestElements();

// Copies of the records of every instance created since the last Reset.
std::vector<NetworkRecord> NetworkRecords();
void ResetNetworkRecords();

// Waits up to `timeout_ms` until `predicate` holds for the records.
bool WaitForRecords(const std::function<bool(const std::vector<NetworkRecord>&)>& predicate, int timeout_ms);

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
