// Builds the track list of what a playbin plays, from the demuxers, parsers
// and input selectors it sets up, and translates between the player's track
// indexes and playbin's stream numbers (the input-selector pad numbers).
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYER_TRACK_PARSE_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYER_TRACK_PARSE_H

#include <gst/gst.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "format.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) PlayerTrackParse {
 public:
  static std::shared_ptr<PlayerTrackParse> Create();
  PlayerTrackParse();
  // Ends watching if Stop was not called.
  ~PlayerTrackParse();
  PlayerTrackParse(const PlayerTrackParse&) = delete;
  PlayerTrackParse& operator=(const PlayerTrackParse&) = delete;

  // Every element playbin (and its bins) sets up or removes.
  void OnElementSetup(GstElement& elem);
  void OnElementUnSetup(GstElement& elem);

  // Copies of the published lists in the player's keys, without
  // "track_inner_index". MSERR_INVALID_OPERATION before a track reached an
  // input selector.
  int32_t GetVideoTrackInfo(std::vector<Format>& videoTrack);
  int32_t GetAudioTrackInfo(std::vector<Format>& audioTrack);
  int32_t GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack);
  // The inner index and type (0 audio, 1 video, 2 subtitle) of player track
  // `index`.
  int32_t GetTrackInfo(int32_t index, int32_t& innerIndex, int32_t& trackType);
  // The player track carried by input-selector pad `innerIndex` of a type.
  int32_t GetTrackIndex(int32_t innerIndex, int32_t trackType, int32_t& index);
  bool FindTrackInfo();
  // Removes every probe and signal handler; later set-ups are ignored.
  void Stop();

  static void OnPadAddedCb(const GstElement* element, GstPad* pad, gpointer userData);
  static void OnInputSelectPadAddedCb(const GstElement* element, GstPad* pad, gpointer userData);
  static GstPadProbeReturn ProbeCallback(GstPad* pad, GstPadProbeInfo* info, gpointer userData);
  static GstPadProbeReturn InputSelectProbeCallback(GstPad* pad, GstPadProbeInfo* info, gpointer userData);

 private:
  struct DemuxInfo {
    explicit DemuxInfo(GstElement* element) : demux(element) {}
    GstElement* demux;  // no reference held
    bool inUse = false;
    int32_t trackcount = 0;
    // An external subtitle parser standing in for a demuxer: numbered after
    // every demuxer, whenever it was set up.
    bool external = false;
    std::map<GstPad*, Format> tracks;
  };
  struct InputSelectInfo {
    int32_t padCount = 0;
    std::map<GstPad*, int32_t> padIndexMap;
  };

  int32_t GetTrackList(std::vector<Format>& out, const std::vector<Format>& published);
  void SetUpDemuxerElementCb(GstElement& elem);
  void SetUpInputSelectElementCb(GstElement& elem);
  bool AddProbeToPadList(GstElement* elem, GList* pads);
  bool AddProbeToPad(const GstElement* elem, GstPad* pad);
  bool InputSelectAddProbeToPad(const GstElement* elem, GstPad* pad);
  void ParseSubtitlePadCaps(const GstElement* elem, GstPad* pad, DemuxInfo& demux, Format& record);
  void GetTrackParse(GstPad* pad, GstPadProbeInfo* info);
  void GetUsedDemux(GstPad* pad, GstPadProbeInfo* info);
  void ParseTrackInfo(GstPad* pad, GstPadProbeInfo* info, Format& record);
  bool HasSameStreamIdInDemux(GstPad* pad);
  int32_t GetInputSelectPadIndex(GstPad* pad);
  void UpdateTrackInfo();
  void AddSignalIds(GstElement* element, gulong id);
  void RemoveSignalIds(GstElement* element);
  bool RecordProbe(GstPad* pad, gulong id);

  std::map<GstElement*, std::vector<gulong>> signalIds_;  // each element referenced
  bool findTrackInfo_ = false;
  bool updated_ = false;
  std::atomic<bool> isStopping_{false};
  std::set<GstPad*> parsePadSet_;
  std::map<GstElement*, InputSelectInfo> inputSelectMap_;
  std::vector<DemuxInfo> trackVec_;
  std::vector<Format> videoTracks_;
  std::vector<Format> audioTracks_;
  std::vector<Format> subtitleTracks_;
  std::unordered_map<GstPad*, gulong> padProbes_;  // each pad referenced
  std::mutex signalMutex_;
  std::mutex probeMutex_;
  std::mutex trackMutex_;
};

}  // namespace Media
}  // namespace MIVO

#endif
