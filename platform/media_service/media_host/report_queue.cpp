#include "report_queue.h"

#include <sstream>
#include <utility>

namespace MIVO {
namespace Media {

void ReportQueue::Push(std::string line)
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  ready_.notify_one();
}

bool ReportQueue::Pop(std::string& line, std::chrono::milliseconds timeout)
{
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [this] { return !lines_.empty(); })) {
    return false;
  }
  line = std::move(lines_.front());
  lines_.pop_front();
  return true;
}

std::string FormatText(const Format& body)
{
  std::ostringstream out;
  bool first = true;
  for (const auto& [key, data] : body.GetFormatMap()) {
    out << (first ? "" : " ") << key << "=";
    first = false;
    switch (data.type) {
      case FORMAT_TYPE_INT32: out << data.int32Val; break;
      case FORMAT_TYPE_INT64: out << data.int64Val; break;
      case FORMAT_TYPE_FLOAT: out << data.floatVal; break;
      case FORMAT_TYPE_DOUBLE: out << data.doubleVal; break;
      case FORMAT_TYPE_STRING: out << '"' << data.stringVal << '"'; break;
      case FORMAT_TYPE_ADDR: out << "<" << data.buffer.size() << " bytes>"; break;
      default: out << "?"; break;
    }
  }
  for (const auto& [key, formats] : body.GetFormatVectorMap()) {
    out << (first ? "" : " ") << key << "=[" << formats.size() << " records]";
    first = false;
  }
  return out.str();
}

void PlayerReports::OnError(int32_t errorType, int32_t errorCode)
{
  queue_.Push("player error type=" + std::to_string(errorType) + " code=" + std::to_string(errorCode));
}

void PlayerReports::OnErrorMessage(int32_t errorCode, const std::string& errorMsg)
{
  queue_.Push("player error code=" + std::to_string(errorCode) + " msg=\"" + errorMsg + "\"");
}

void PlayerReports::OnInfo(int32_t type, int32_t extra, const Format& infoBody)
{
  queue_.Push("player info type=" + std::to_string(type) + " extra=" + std::to_string(extra) + " body={" +
              FormatText(infoBody) + "}");
}

void RecorderReports::OnError(int32_t errorType, int32_t errorCode)
{
  queue_.Push("recorder error type=" + std::to_string(errorType) + " code=" + std::to_string(errorCode));
}

void RecorderReports::OnInfo(int32_t type, int32_t extra)
{
  queue_.Push("recorder info type=" + std::to_string(type) + " extra=" + std::to_string(extra));
}

void CodecReports::OnError(int32_t errorType, int32_t errorCode)
{
  queue_.Push("codec error type=" + std::to_string(errorType) + " code=" + std::to_string(errorCode));
}

void CodecReports::OnOutputFormatChanged(const Format& format)
{
  queue_.Push("codec format {" + FormatText(format) + "}");
}

void CodecReports::OnInputBufferAvailable(uint32_t index)
{
  queue_.Push("codec input index=" + std::to_string(index));
}

void CodecReports::OnOutputBufferAvailable(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag)
{
  queue_.Push("codec output index=" + std::to_string(index) + " pts=" + std::to_string(info.presentationTimeUs) +
              " size=" + std::to_string(info.size) + " offset=" + std::to_string(info.offset) +
              " flag=" + std::to_string(static_cast<uint32_t>(flag)));
}

}  // namespace Media
}  // namespace MIVO
