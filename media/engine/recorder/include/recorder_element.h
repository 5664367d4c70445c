// Base of the recorder elements: each owns one media element of the
// recording pipeline, takes the parameters that concern it, checks before
// the build that it got what it needs, and answers the bus messages its own
// media element posts. Elements enter RecorderElementFactory by key while the
// library loads.
#ifndef MIVO_MEDIA_RECORDER_ELEMENT_H
#define MIVO_MEDIA_RECORDER_ELEMENT_H

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "avcodec_info.h"
#include "recorder_message_processor.h"
#include "recorder_param.h"

namespace MIVO {
namespace Media {

// The source an element serves: (source id, source kind). Elements of no
// source carry (0, -1).
struct RecorderSourceDesc {
  int32_t handle = 0;
  int32_t type = -1;
};

// Source ids: 0x1nn video, 0x2nn audio, 0 the recording as a whole.
inline bool IsVideoSourceId(int32_t id)
{
  return id > 0 && (id & 0xF00) == 0x100;
}
inline bool IsAudioSourceId(int32_t id)
{
  return id > 0 && (id & 0xF00) == 0x200;
}

class RecorderElement : public RecorderMsgHandler {
 public:
  struct CreateParam {
    RecorderSourceDesc srcDesc;
    std::string name;
  };

  explicit RecorderElement(const CreateParam& param);
  // Releases the media element.
  ~RecorderElement() override;
  RecorderElement(const RecorderElement&) = delete;
  RecorderElement& operator=(const RecorderElement&) = delete;

  // Offers the message to DoProcessMessage when the element's own media
  // element posted it and it is not an error; the answer carries this
  // element's source id.
  RecorderMsgProcResult OnMessageReceived(GstMessage& msg, RecorderMessage& rmsg) override;

  virtual int32_t Init() = 0;
  virtual int32_t Configure(const RecorderParam& recParam);
  virtual int32_t CheckConfigReady();
  virtual int32_t Prepare();
  virtual int32_t Start();
  virtual int32_t Pause();
  virtual int32_t Resume();
  virtual int32_t Stop();
  virtual int32_t Reset();
  virtual int32_t SetParameter(const RecorderParam& recParam);
  virtual int32_t GetParameter(RecorderParam& recParam);
  virtual void Dump();

  std::string GetName() const { return name_; }
  int32_t GetSourceId() const { return desc_.handle; }
  // No new reference.
  GstElement* GetGstElement() const { return gstElem_; }

  // Ends the stream at this element. With isDrainAll false, buffers still
  // queued downstream of its source pads are dropped by probes that stay.
  int32_t DrainAll(bool isDrainAll);

 protected:
  virtual RecorderMsgProcResult DoProcessMessage(GstMessage& msg, RecorderMessage& rmsg);
  // True when every expected type was recorded as configured; otherwise
  // logs the expected names and returns false.
  bool CheckAllParamsConfigured(const std::set<int32_t>& expected) const;
  // (0, 0) accepts every value.
  static bool CheckRangeValid(const Range& range, int32_t value);
  // An encoder warning about negotiation or encoding as an error report
  // (REC_MSG_ERROR, 2, detail); other warnings are ignored.
  static RecorderMsgProcResult ProcessEncoderWarning(GstMessage& msg, RecorderMessage& rmsg, int32_t detail);
  // Sets a property only when the element's class has it.
  static bool HasProperty(GstElement* elem, const char* name);
  // Creates a media element by factory name, sunk; null when it fails.
  static GstElement* MakeElement(const char* factory, const std::string& name);

  RecorderSourceDesc desc_;
  std::string name_;
  GstElement* gstElem_ = nullptr;
  std::set<int32_t> configuredParams_;
};

class RecorderElementFactory {
 public:
  using ElemCreator = std::function<std::shared_ptr<RecorderElement>(const RecorderElement::CreateParam&)>;
  static RecorderElementFactory& GetInstance();

  // MSERR_INVALID_OPERATION when the key is taken.
  int32_t RegisterElement(const std::string& key, const ElemCreator& creator);
  // A new, initialised element, or null.
  std::shared_ptr<RecorderElement> CreateElement(const std::string& key, const RecorderElement::CreateParam& param);

 private:
  RecorderElementFactory() = default;
  std::unordered_map<std::string, ElemCreator> creators_;
  std::mutex mutex_;
};

template <typename T>
class RecorderElementRegister {
 public:
  explicit RecorderElementRegister(const std::string& key)
  {
    (void)RecorderElementFactory::GetInstance().RegisterElement(
        key, [](const RecorderElement::CreateParam& param) { return std::make_shared<T>(param); });
  }
};

#define REGISTER_RECORDER_ELEMENT(classname)                                                   \
  static std::shared_ptr<RecorderElementRegister<classname>> g_##classname##register =         \
      std::make_shared<RecorderElementRegister<classname>>(#classname)

// Readable names of the parameter types, for CheckAllParamsConfigured.
const std::unordered_map<uint32_t, std::string>& RecorderParamNames();

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_RECORDER_ELEMENT_H
