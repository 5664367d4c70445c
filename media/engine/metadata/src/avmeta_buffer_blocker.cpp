/*
 * Puts probes on the pads of one element and records, pad by pad, when data has arrived. Init
 * covers the pads that exist and connects to "pad-added", through which OnPadAdded covers later
 * ones. The probes run on streaming threads, mark their entry in padInfos_ under mutex_ and then
 * call the notifier with the lock released. IsBufferDetected sums up the entries and may drop
 * probes that can never fire. Remove lifts the remaining probes, unless Hide was called before it.
 */
#include "avmeta_buffer_blocker.h"

#include <new>

#include "avmeta_gst_names.h"
#include "media_log.h"
#include "playbin_ctrler_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("BufferBlocker");
}

namespace MIVO {
namespace Media {

using Wrapper = ThizWrapper<AVMetaBufferBlocker>;

namespace {
// A probe's destroy notify takes one argument, while the wrapper's release function has the
// two-argument form signal closures use, so this adapts one to the other.
void DestroyWrapper(gpointer data)
{
  Wrapper::OnDestory(data, nullptr);
}

// The test is a substring match on the pad name, so "subtitle_0" matches. Such a pad gets no entry
// in padInfos_ and so cannot hold back IsBufferDetected.
bool IsSubtitlePad(GstPad& pad)
{
  return NameOf(GST_OBJECT_CAST(&pad)).find("subtitle") != std::string::npos;
}
}  // namespace

AVMetaBufferBlocker::AVMetaBufferBlocker(GstElement& elem, bool direction, BufferRecievedNotifier notifier)
    : elem_(elem), direction_(direction), callback_(std::move(notifier))
{
  MEDIA_LOGD("ctor, elem: %{public}s, direction: %{public}d, 0x%{public}06lX", GetElemName().c_str(),
             direction_ ? 1 : 0, MediaFakePointer(this));
}

AVMetaBufferBlocker::~AVMetaBufferBlocker()
{
  // Probes left in place (hidden) answer through their weak wrappers.
  for (auto& info : padInfos_) {
    gst_object_unref(info.pad);
  }
}

std::string AVMetaBufferBlocker::GetElemName() const
{
  return NameOf(GST_OBJECT_CAST(&elem_));
}

void AVMetaBufferBlocker::Init()
{
  MEDIA_LOGD("elem: %{public}s", GetElemName().c_str());
  GST_OBJECT_LOCK(&elem_);
  GList* list = direction_ ? elem_.srcpads : elem_.sinkpads;
  // The copy holds a reference on each pad, so the loop below can run without the object lock even
  // if the element drops a pad meanwhile.
  GList* pads = g_list_copy_deep(list, reinterpret_cast<GCopyFunc>(gst_object_ref), nullptr);
  GST_OBJECT_UNLOCK(&elem_);

  GstPadProbeType type = GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM;
  // Subtitle pads count here although they get no probe: one video and one subtitle pad make 2, so
  // the video pad is only observed.
  if (g_list_length(pads) >= 2) {
    MEDIA_LOGI("%{public}s's pads count is not 1, direction: %{public}d, only detect buffer, no blocked",
               GetElemName().c_str(), direction_ ? 1 : 0);
    // On a blocking probe PASS lets an item through and OK holds it; on a plain data probe OK just
    // lets the data flow.
    probeRet_ = GST_PAD_PROBE_OK;
    type = GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM;
  }
  {
    // Held across adding the probe and storing its entry: a buffer arriving in between waits for
    // mutex_ in OnBlockCallback and then finds the entry.
    std::lock_guard<std::mutex> lock(mutex_);
    for (GList* node = pads; node != nullptr; node = node->next) {
      if (node->data == nullptr) {
        MEDIA_LOGE("%{public}s, check failed!", "node->data != nullptr");
        continue;
      }
      GstPad* pad = GST_PAD_CAST(node->data);
      if (IsSubtitlePad(*pad)) {
        continue;
      }
      AddPadProbe(*pad, type);
    }
  }
  g_list_free_full(pads, gst_object_unref);

  auto* wrapper = new (std::nothrow) Wrapper(weak_from_this());
  if (wrapper == nullptr) {
    MEDIA_LOGE("can not create this wrapper");
    return;
  }
  gulong id = g_signal_connect_data(&elem_, "pad-added", G_CALLBACK(PadAdded), wrapper, Wrapper::OnDestory,
                                    static_cast<GConnectFlags>(0));
  if (id == 0) {
    // No closure took over the wrapper when connecting failed, so it is freed by hand, unlike in
    // AddPadProbe.
    delete wrapper;
    MEDIA_LOGW("add signal failed for %{public}s", GetElemName().c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  padAddedSignalId_ = id;
}

// The caller holds mutex_, which guards padInfos_. Each probe gets its own wrapper, freed with the
// probe.
void AVMetaBufferBlocker::AddPadProbe(GstPad& pad, GstPadProbeType type)
{
  auto* wrapper = new (std::nothrow) Wrapper(weak_from_this());
  if (wrapper == nullptr) {
    MEDIA_LOGE("can not create this wrapper");
    return;
  }
  gulong id = gst_pad_add_probe(&pad, type, BlockCallback, wrapper, DestroyWrapper);
  if (id == 0) {
    // The destroy notify has already run when no probe was added.
    MEDIA_LOGW("add probe for %{public}s's pad %{public}s failed", ParentNameOf(pad).c_str(),
               NameOf(GST_OBJECT_CAST(&pad)).c_str());
    return;
  }
  // The entry owns one pad reference, given back in the destructor or when OnPadAdded replaces the
  // entry.
  padInfos_.push_back({GST_PAD_CAST(gst_object_ref(&pad)), id, false,
                       (static_cast<uint32_t>(type) & GST_PAD_PROBE_TYPE_BLOCK) != 0});
}

void AVMetaBufferBlocker::PadAdded(GstElement* elem, GstPad* pad, gpointer userData)
{
  if (elem == nullptr || pad == nullptr || userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "elem != nullptr && pad != nullptr && userData != nullptr");
    return;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz != nullptr) {
    thiz->OnPadAdded(*elem, *pad);
  }
}

void AVMetaBufferBlocker::OnPadAdded(GstElement& elem, GstPad& pad)
{
  MEDIA_LOGD("demux %{public}s sinkpad %{public}s added", NameOf(GST_OBJECT_CAST(&elem)).c_str(),
             NameOf(GST_OBJECT_CAST(&pad)).c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) {
    MEDIA_LOGI("block already be removed, exit");
    return;
  }
  GstPadDirection wanted = direction_ ? GST_PAD_SRC : GST_PAD_SINK;
  if (GST_PAD_DIRECTION(&pad) != wanted) {
    return;
  }
  GstPadProbeType type = GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM;
  // Example: pad A is blocked alone and pad B appears. A's entry is replaced by an observing one
  // that starts undetected, then B is added as observing too, giving two entries and no block.
  if (!padInfos_.empty()) {
    MEDIA_LOGI("%{public}s's pads count is not 1, direction: %{public}d, only detect buffer, no blocked",
               GetElemName().c_str(), direction_ ? 1 : 0);
    probeRet_ = GST_PAD_PROBE_OK;
    type = GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM;
    std::vector<PadInfo> old;
    old.swap(padInfos_);
    for (auto& info : old) {
      if (!info.blocking || info.probeId == 0) {
        // The pad reference moves along with the copied entry, so no count changes.
        padInfos_.push_back(info);
        continue;
      }
      // The observing probe goes in first, so no item slips through
      // unobserved once the block is lifted.
      AddPadProbe(*info.pad, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM);
      gst_pad_remove_probe(info.pad, info.probeId);
      gst_object_unref(info.pad);
    }
  }
  if (IsSubtitlePad(pad)) {
    return;
  }
  AddPadProbe(pad, type);
}

GstPadProbeReturn AVMetaBufferBlocker::BlockCallback(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  if (pad == nullptr || info == nullptr || userData == nullptr) {
    return GST_PAD_PROBE_PASS;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    // With the blocker gone, items arriving from now on pass instead of being held with nobody
    // left to release them.
    return GST_PAD_PROBE_PASS;
  }
  return thiz->OnBlockCallback(*pad, *info);
}

// An observing probe stays after its first hit, so the notifier runs again for later buffers and
// must tolerate repeats.
GstPadProbeReturn AVMetaBufferBlocker::OnBlockCallback(GstPad& pad, GstPadProbeInfo& info)
{
  if (!CheckBufferDetected(info)) {
    // Caps, tags and other events end here: a blocking probe lets them by and stays armed for the
    // first buffer.
    return probeRet_.load();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  PadInfo* found = nullptr;
  for (auto& entry : padInfos_) {
    if (entry.pad == &pad) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    return probeRet_.load();
  }
  // Reached when the probe was cancelled while this call was on its way or waiting for mutex_; the
  // arrival is not reported.
  if (found->probeId == 0) {
    MEDIA_LOGI("block already be canceled, exit");
    return GST_PAD_PROBE_REMOVE;
  }
  found->detected = true;
  MEDIA_LOGD("something arrived at %{public}s's pad %{public}s", ParentNameOf(pad).c_str(),
             NameOf(GST_OBJECT_CAST(&pad)).c_str());
  // mutex_ is not recursive, so a notifier that calls IsBufferDetected would deadlock if it were
  // still held.
  lock.unlock();
  if (callback_) {
    callback_();
  }
  // For a blocking probe this holds the pad, with its buffer, until the probe is removed.
  return GST_PAD_PROBE_OK;
}

bool AVMetaBufferBlocker::CheckBufferDetected(GstPadProbeInfo& info)
{
  uint32_t type = static_cast<uint32_t>(info.type);
  if ((type & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST)) != 0) {
    MEDIA_LOGD("buffer detected");
    return true;
  }
  if ((type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) == 0) {
    return false;
  }
  GstEvent* event = gst_pad_probe_info_get_event(&info);
  // Gap and end of stream count as arrivals because a stream may deliver them in place of a
  // buffer.
  if (event == nullptr || (GST_EVENT_TYPE(event) != GST_EVENT_GAP && GST_EVENT_TYPE(event) != GST_EVENT_EOS)) {
    return false;
  }
  MEDIA_LOGD("gap or eos detected");
  const GstStructure* structure = gst_event_get_structure(event);
  if (structure != nullptr) {
    gchar* text = gst_structure_to_string(structure);
    MEDIA_LOGD("event: %{public}s", text);
    g_free(text);
  }
  return true;
}

// More than a query: it can cancel probes and mark their pads as detected. It is true only when
// every watched pad is detected.
bool AVMetaBufferBlocker::IsBufferDetected()
{
  std::lock_guard<std::mutex> lock(mutex_);
  // A demuxer that has exposed no pad yet has shown nothing: its tracks'
  // caps and tags are still to come.
  if (padInfos_.empty()) {
    MEDIA_LOGD("no pad of %{public}s watched yet", GetElemName().c_str());
    return false;
  }
  for (auto& info : padInfos_) {
    if (info.detected) {
      continue;
    }
    MEDIA_LOGD("buffer not arrived for %{public}s's %{public}s", GetElemName().c_str(),
               NameOf(GST_OBJECT_CAST(info.pad)).c_str());
    // A source pad that its peer pulls from hands its buffers out without
    // showing them to a blocking probe; the blockers downstream hold it.
    if (info.probeId != 0 && GST_PAD_IS_SRC(info.pad) && GST_PAD_MODE(info.pad) == GST_PAD_MODE_PULL) {
      MEDIA_LOGD("%{public}s's %{public}s is pulled from, dont need this blocker", GetElemName().c_str(),
                 NameOf(GST_OBJECT_CAST(info.pad)).c_str());
      gst_pad_remove_probe(info.pad, info.probeId);
      // Id 0 marks a cancelled probe, which Remove then skips; the detected flag keeps later calls
      // from testing the pad again.
      info.probeId = 0;
      info.detected = true;
      continue;
    }
    // Nothing can reach this pad while one before it is blocked, so waiting for its own buffer
    // would not end.
    if (info.probeId != 0 && CheckUpStreamBlocked(*info.pad)) {
      MEDIA_LOGD("%{public}s's %{public}s upstream is blocked, dont need this blocker", GetElemName().c_str(),
                 NameOf(GST_OBJECT_CAST(info.pad)).c_str());
      gst_pad_remove_probe(info.pad, info.probeId);
      info.probeId = 0;
      info.detected = true;
      continue;
    }
    return false;
  }
  return true;
}

// Walks against the data flow, from a sink pad to its peer and from a source pad to its element's
// first sink pad. The start pad itself is not tested. An unlinked sink pad ends the walk with
// false.
bool AVMetaBufferBlocker::CheckUpStreamBlocked(GstPad& start)
{
  GstPad* pad = GST_PAD_CAST(gst_object_ref(&start));
  bool blocked = false;
  while (pad != nullptr) {
    GstPad* next = nullptr;
    if (GST_PAD_IS_SINK(pad)) {
      next = gst_pad_get_peer(pad);
    } else {
      GstObject* parent = gst_pad_get_parent(pad);
      if (parent == nullptr || !GST_IS_ELEMENT(parent)) {
        if (parent != nullptr) {
          gst_object_unref(parent);
        }
        // A proxy pad, such as the inner side of a bin's ghost pad, has no element as parent; the
        // walk ends there without finding a block.
        if (!GST_IS_PROXY_PAD(pad)) {
          MEDIA_LOGE("unexpected, avoid lock, return true");
          blocked = true;
        }
        break;
      }
      GstElement* elem = GST_ELEMENT_CAST(parent);
      GST_OBJECT_LOCK(elem);
      // Only an element with a single source pad is crossed. At a demuxer with two, next stays
      // null and the result is false.
      if (elem->numsrcpads == 1 && elem->sinkpads != nullptr && elem->sinkpads->data != nullptr) {
        next = GST_PAD_CAST(gst_object_ref(elem->sinkpads->data));
      }
      GST_OBJECT_UNLOCK(elem);
      gst_object_unref(parent);
    }
    gst_object_unref(pad);
    pad = next;
    if (pad != nullptr && gst_pad_is_blocked(pad)) {
      blocked = true;
      break;
    }
  }
  // Both ways of breaking out leave a reference on the current pad.
  if (pad != nullptr) {
    gst_object_unref(pad);
  }
  return blocked;
}

bool AVMetaBufferBlocker::IsRemoved()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return removed_;
}

void AVMetaBufferBlocker::Hide()
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Remove then returns before setting removed_, so IsRemoved stays false and pads added later
  // still get probes.
  hidden_ = true;
}

void AVMetaBufferBlocker::Remove()
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (hidden_) {
    return;
  }
  for (auto& info : padInfos_) {
    if (info.probeId == 0) {
      continue;
    }
    MEDIA_LOGD("cancel block at %{public}s's %{public}s", GetElemName().c_str(),
               NameOf(GST_OBJECT_CAST(info.pad)).c_str());
    gst_pad_remove_probe(info.pad, info.probeId);
    // The entry stays with its detected flag, so IsBufferDetected still answers after removal.
    info.probeId = 0;
  }
  if (padAddedSignalId_ != 0) {
    // elem_ is held without a reference, so the element must still be alive here.
    g_signal_handler_disconnect(&elem_, padAddedSignalId_);
    padAddedSignalId_ = 0;
  }
  // Makes an OnPadAdded call that was waiting for mutex_ return without adding a new probe.
  removed_ = true;
}

}  // namespace Media
}  // namespace MIVO
