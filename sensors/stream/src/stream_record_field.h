// The int32 fields of the session and socket records, as their C setters
// reach them.
#ifndef MIVO_SENSORS_STREAM_STREAM_RECORD_FIELD_H
#define MIVO_SENSORS_STREAM_STREAM_RECORD_FIELD_H

#include <cstdint>

namespace MIVO {
namespace SensorStream {

// Stores value as given and returns 0; a null record gives nullResult, the
// setter's own code, and is left alone.
template <typename Record>
int32_t SetField(Record* record, int32_t Record::*field, int32_t value, int32_t nullResult) {
  if (record == nullptr) {
    return nullResult;
  }
  record->*field = value;
  return 0;
}

}  // namespace SensorStream
}  // namespace MIVO

#endif  // MIVO_SENSORS_STREAM_STREAM_RECORD_FIELD_H
