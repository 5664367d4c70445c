// The metadata record and key ids of the metadata engine, and the collectors
// that watch one kind of element (type finder, demuxer, parser): the caps
// and tag events on its source pads become per-track and whole-source
// metadata, handed to an update callback.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETA_ELEM_META_COLLECTOR_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETA_ELEM_META_COLLECTOR_H

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "avsharedmemory.h"
#include "format.h"
#include "i_avmetadatahelper_engine.h"

namespace MIVO {
namespace Media {

// Key id -> the Format key of the meta parser that feeds it; "" for the keys
// derived here (5, 15, 19, 21, 30).
const std::unordered_map<int32_t, std::string_view>& AVMetadataKeyMapping();

struct Metadata {
  void SetMeta(int32_t key, const std::string& value) { tbl_[key] = value; }
  bool HasMeta(int32_t key) const { return tbl_.count(key) != 0; }
  // "" when absent.
  std::string GetMeta(int32_t key) const;
  std::unordered_map<int32_t, std::string> tbl_;
};

// Fills every key of the mapping table the record lacks: key 5 from a key 4
// present before the call, all others (and 5 without 4) empty.
void PopulateMeta(Metadata& meta);
// A date, optionally a space and a time, as "YYYY-MM-DD HH:MM:SS" with the
// missing parts filled and a fraction of seconds cut.
std::string FormatDataTime(const std::string& dataTime);
// Every mapped key (but "mime") the Format holds as an int32 or a text.
void ConvertToAVMeta(const Format& format, Metadata& meta);

enum AVMetaSourceType : uint8_t {
  TYPEFIND = 0,
  DEMUXER = 1,
  PARSER = 2,
};

class AVMetaElemMetaCollector : public std::enable_shared_from_this<AVMetaElemMetaCollector> {
 public:
  using UpdateCallback = std::function<void(const Metadata&)>;
  // Shared: every probe and signal reaches the collector through a weak
  // reference, so a late one after its end does nothing.
  static std::shared_ptr<AVMetaElemMetaCollector> Create(AVMetaSourceType type, const UpdateCallback& callback);

  AVMetaElemMetaCollector(AVMetaSourceType type, const UpdateCallback& callback);
  virtual ~AVMetaElemMetaCollector();
  AVMetaElemMetaCollector(const AVMetaElemMetaCollector&) = delete;
  AVMetaElemMetaCollector& operator=(const AVMetaElemMetaCollector&) = delete;

  virtual void AddMetaSource(GstElement& elem) = 0;
  // Removes every probe and handler; what was collected stays readable.
  void Stop();
  bool IsMetaCollected();
  std::shared_ptr<AVSharedMemory> FetchArtPicture();
  AVMetaSourceType GetType() const { return type_; }

  static constexpr size_t kMaxArtPictureSize = 1048576;
  // The art picture of a Format's "image" buffer, or null.
  static std::shared_ptr<AVSharedMemory> DoFetchArtPicture(const Format& format);

  // Reached from the subclasses' signal handlers.
  void OnHaveType(const GstElement& elem, const GstCaps& caps);
  void OnPadAdded(GstPad& pad) { (void)AddProbeToPad(pad); }

 protected:
  struct TrackInfo {
    bool valid = true;
    Metadata metadata;
    Format format;
  };

  bool AddProbeToPadList(GList* pads);
  bool AddProbeToPad(GstPad& pad);
  bool DoAddProbeToPad(GstPad& pad);
  bool ConnectSignal(GstElement& elem, const char* signal, GCallback handler);
  // Runs the update callback on a snapshot with the lock released.
  void ReportUpdate(std::unique_lock<std::mutex>& lock, const Metadata& meta);

  static GstPadProbeReturn ProbeCallback(GstPad* pad, GstPadProbeInfo* info, gpointer userData);
  void OnEventProbe(GstPad& pad, GstEvent& event);
  void ParseTagList(std::unique_lock<std::mutex>& lock, GstPad& pad, const GstTagList& tagList);
  void ParseCaps(std::unique_lock<std::mutex>& lock, GstPad& pad, const GstCaps& caps);
  bool EnsureTrackValid(std::unique_lock<std::mutex>& lock, TrackInfo& track);
  void QueryDuration(std::unique_lock<std::mutex>& lock, GstPad& pad);

  const AVMetaSourceType type_;
  const UpdateCallback callback_;
  std::mutex mutex_;
  std::unordered_map<GstPad*, gulong> padProbes_;
  std::unordered_map<GstElement*, gulong> signalIds_;
  std::unordered_map<GstPad*, TrackInfo> trackInfos_;
  Metadata allMeta_;
  Format globalFormat_;
  int64_t duration_ = 0;
  bool globalTagCatched_ = false;
  bool stopCollecting_ = false;
  uint32_t trackCount_ = 0;
};

class TypeFindMetaCollector : public AVMetaElemMetaCollector {
 public:
  using AVMetaElemMetaCollector::AVMetaElemMetaCollector;
  void AddMetaSource(GstElement& elem) override;

 private:
  static void HaveTypeCallback(GstElement* elem, guint probability, GstCaps* caps, gpointer userData);
};

class DemuxerMetaCollector : public AVMetaElemMetaCollector {
 public:
  using AVMetaElemMetaCollector::AVMetaElemMetaCollector;
  void AddMetaSource(GstElement& elem) override;

 private:
  static void PadAddedCallback(GstElement* elem, GstPad* pad, gpointer userData);
};

class ParserMetaCollector : public AVMetaElemMetaCollector {
 public:
  using AVMetaElemMetaCollector::AVMetaElemMetaCollector;
  void AddMetaSource(GstElement& elem) override;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETA_ELEM_META_COLLECTOR_H
