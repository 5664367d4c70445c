// playbin_ctrl_demo FILE-OR-URL SCRIPT: drives a play-bin controller with
// the test sinks through a command script, one command per line:
//   prepare | play | pause | stop | seek MS MODE | rate R | select I |
//   deselect I | addsub URL | bitrate BW | loop 0|1 | volume V |
//   wait NAME [CODE] | sleep MS
// ('#' starts a comment). Prints a line per command and per message; a
// "wait" gives up after 20 s. Exit 0, 1 when an error was reported (or a
// wait timed out), 2 on a bad script or bad arguments.
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "i_playbin_ctrler.h"
#include "media_errors.h"
#include "test_sink_provider.h"

namespace MIVO {
namespace Media {
namespace {

// A code outside the table prints as MSERR_OTHER, so extend the table when a script's output must
// tell it apart.
const char* CodeName(int32_t code) {
  struct Entry {
    int32_t code;
    const char* name;
  };
  static const Entry entries[] = {
      {MSERR_OK, "MSERR_OK"},
      {MSERR_NO_MEMORY, "MSERR_NO_MEMORY"},
      {MSERR_INVALID_VAL, "MSERR_INVALID_VAL"},
      {MSERR_INVALID_OPERATION, "MSERR_INVALID_OPERATION"},
      {MSERR_UNKNOWN, "MSERR_UNKNOWN"},
      {MSERR_CREATE_PLAYER_ENGINE_FAILED, "MSERR_CREATE_PLAYER_ENGINE_FAILED"},
      {MSERR_INVALID_STATE, "MSERR_INVALID_STATE"},
      {MSERR_STREAM_FORMAT_ERROR, "MSERR_STREAM_FORMAT_ERROR"},
      {MSERR_CODEC_NOT_FOUND, "MSERR_CODEC_NOT_FOUND"},
      {MSERR_AUDIO_SERVICE_GONE, "MSERR_AUDIO_SERVICE_GONE"},
      {MSERR_SOURCE_OPEN_FAILED, "MSERR_SOURCE_OPEN_FAILED"},
      {MSERR_EVENT_REFUSED, "MSERR_EVENT_REFUSED"},
  };
  for (const auto& entry : entries) {
    if (entry.code == code) {
      return entry.name;
    }
  }
  return "MSERR_OTHER";
}

// The name's position is the numeric type, so the list's order and the bound 10 must change
// together; "Unused" fills the gap at 9.
const char* TypeName(int32_t type) {
  static const char* const names[] = {"Error",     "SeekDone", "SpeedDone", "BitRateDone", "Eos", "StateChange",
                                      "PositionUpdate", "SubType", "AudioSink", "Unused", "AsyncDone"};
  return type >= 0 && type <= 10 ? names[type] : "Unknown";
}

// Same scheme as TypeName, with 24 entries for 0 to 23: subtype 8 gives "VideoRenderingStart"; 24
// or a negative number gives "Unknown".
const char* SubTypeName(int32_t subType) {
  static const char* const names[] = {"Unused",          "StateNotify",          "BufferingStart",
                                      "BufferingEnd",    "VideoSizeChanged",     "BufferingPercent",
                                      "BufferingTime",   "BufferingUsedMqNum",   "VideoRenderingStart",
                                      "BitRateCollect",  "Unused",               "Unused",
                                      "IsLiveStream",    "SubtitleUpdate",       "AudioTrackChanged",
                                      "SubtitleTrackChanged", "DefaultTrack",    "TrackDone",
                                      "AddSubDone",      "OnError",              "TrackNumUpdate",
                                      "TrackInfoUpdate", "DrmInfoUpdated",       "SetDecryptConfigDone"};
  return subType >= 0 && subType <= 23 ? names[subType] : "Unknown";
}

const char* AudioSubTypeName(int32_t subType) {
  static const char* const names[] = {"Interrupt", "AudioFirstFrame", "DeviceChange"};
  return subType >= 0 && subType <= 2 ? names[subType] : "Unknown";
}

// The message's name as scripts and golden lists use it, and its line.
std::string NameOf(const PlayBinMessage& msg) {
  // These two types are only carriers, so the subtype picks the name, each from its own table:
  // subtype 1 is "StateNotify" under SubType but "AudioFirstFrame" under AudioSink. A script
  // therefore waits for such a name, not for "SubType".
  if (msg.type == PlayBinMsgType::SubType) {
    return SubTypeName(msg.subType);
  }
  if (msg.type == PlayBinMsgType::AudioSink) {
    return AudioSubTypeName(msg.subType);
  }
  return TypeName(msg.type);
}

// Builds the text from the name and whatever the payload holds. The pointer form of any_cast gives
// null on another type instead of throwing, so an unexpected payload only shortens the line or
// falls back to the code.
std::string Describe(const PlayBinMessage& msg) {
  std::ostringstream line;
  line << NameOf(msg);
  switch (msg.type) {
    case PlayBinMsgType::Error:
      line << " " << CodeName(msg.code);
      if (const auto* text = std::any_cast<std::string>(&msg.extra)) {
        line << " \"" << *text << "\"";
      }
      break;
    case PlayBinMsgType::SpeedDone:
      if (const auto* rate = std::any_cast<double>(&msg.extra)) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.1f", *rate);
        line << " " << text;
      }
      break;
    // The code comes first and the payload second, so code 1000 with payload 5000 and subtype 1
    // gives "PositionUpdate 1000 5000 periodic".
    case PlayBinMsgType::PositionUpdate:
      line << " " << msg.code;
      if (const auto* duration = std::any_cast<int32_t>(&msg.extra)) {
        line << " " << *duration;
      }
      if (msg.subType == 1) {
        line << " periodic";
      }
      break;
    case PlayBinMsgType::SubType:
      // The payload's type decides the form here, not the subtype. A pair of 1280 and 720 gives
      // "VideoSizeChanged 1280 720", a vector of three formats just its size, and a payload of
      // none of these types the message code.
      if (const auto* size = std::any_cast<std::pair<int32_t, int32_t>>(&msg.extra)) {
        line << " " << size->first << " " << size->second;
      } else if (const auto* format = std::any_cast<Format>(&msg.extra)) {
        int32_t index = 0;
        if (format->GetIntValue("track_index", index)) {
          line << " track_index " << index;
        }
      } else if (const auto* text = std::any_cast<std::string>(&msg.extra)) {
        line << " " << CodeName(msg.code) << " \"" << *text << "\"";
      } else if (const auto* tracks = std::any_cast<std::vector<Format>>(&msg.extra)) {
        line << " " << tracks->size();
      } else {
        line << " " << msg.code;
      }
      break;
    case PlayBinMsgType::AudioSink:
      if (const auto* packed = std::any_cast<uint32_t>(&msg.extra)) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", *packed);
        line << " " << text;
      }
      break;
    default:
      line << " " << msg.code;
      break;
  }
  return line.str();
}

// Collects messages for the script. The controller's notifier calls Add, on whatever thread it
// runs, while Wait and Errors are called by the thread that runs the script; mutex_ guards all
// fields.
class Journal {
 public:
  void Add(const PlayBinMessage& msg) {
    std::string text = Describe(msg);
    std::lock_guard<std::mutex> lock(mutex_);
    // Printed under the lock so that the printed order is the order in messages_, which Wait
    // searches.
    std::printf("msg %s\n", text.c_str());
    std::fflush(stdout);
    messages_.push_back(msg);
    // Only the type Error counts; the subtype "OnError" does not raise the exit code.
    errors_ += msg.type == PlayBinMsgType::Error ? 1 : 0;
    cond_.notify_all();
  }
  // Waits for a message named `name` (with `code` unless it is empty) that
  // arrived after the previous wait's match.
  bool Wait(const std::string& name, const std::string& code) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs before the first sleep, so a message that came before the wait command
    // still counts. With StateChange, SeekDone, Eos stored, waiting for Eos sets next_ to 3, and a
    // later wait for SeekDone needs a new one. On a timeout next_ stays put.
    return cond_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (size_t i = next_; i < messages_.size(); i++) {
        // The code is compared as decimal text, so "2" matches code 2 but "02" does not.
        if (NameOf(messages_[i]) == name && (code.empty() || std::to_string(messages_[i].code) == code)) {
          next_ = i + 1;
          return true;
        }
      }
      return false;
    });
  }
  int Errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<PlayBinMessage> messages_;
  size_t next_ = 0;
  int errors_ = 0;
};

struct Command {
  std::string verb;
  std::vector<std::string> args;
  int line = 0;
};

// The whole text must be a number: "1e3" gives 1000, while "10ms" and an empty text fail.
bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

// Checks every line before anything runs: a bad script does nothing.
bool ParseScript(std::istream& in, std::vector<Command>& commands) {
  // `numeric` holds for all arguments of the verb at once; "wait" leaves it false because its
  // first argument is a name.
  struct Verb {
    const char* name;
    size_t minArgs;
    size_t maxArgs;
    bool numeric;
  };
  static const Verb verbs[] = {{"prepare", 0, 0, false}, {"play", 0, 0, false},    {"pause", 0, 0, false},
                               {"stop", 0, 0, false},    {"seek", 2, 2, true},     {"rate", 1, 1, true},
                               {"select", 1, 1, true},   {"deselect", 1, 1, true}, {"addsub", 1, 1, false},
                               {"bitrate", 1, 1, true},  {"loop", 1, 1, true},     {"volume", 1, 1, true},
                               {"wait", 1, 2, false},    {"sleep", 1, 1, true}};
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // script file.
    number++;
    size_t hash = text.find('#');
    if (hash != std::string::npos) {
      text.resize(hash);
    }
    std::istringstream words(text);
    Command cmd;
    cmd.line = number;
    if (!(words >> cmd.verb)) {
      continue;
    }
    std::string word;
    while (words >> word) {
      cmd.args.push_back(word);
    }
    const Verb* verb = nullptr;
    for (const auto& v : verbs) {
      if (cmd.verb == v.name) {
        verb = &v;
      }
    }
    if (verb == nullptr || cmd.args.size() < verb->minArgs || cmd.args.size() > verb->maxArgs) {
      std::fprintf(stderr, "script line %d: bad command \"%s\"\n", number, text.c_str());
      return false;
    }
    // The value is thrown away; the check lets Run convert the text again without testing it.
    double value = 0;
    for (const auto& arg : cmd.args) {
      if (verb->numeric && !ParseNumber(arg, value)) {
        std::fprintf(stderr, "script line %d: \"%s\" is not a number\n", number, arg.c_str());
        return false;
      }
    }
    commands.push_back(cmd);
  }
  return true;
}

// Runs the checked commands in order against one controller and gives the exit code. `journal` is
// declared before `ctrler` and so destroyed after it on every return, which the notifier's
// reference to it depends on.
int Run(const std::string& source, const std::vector<Command>& commands) {
  Journal journal;
  IPlayBinCtrler::PlayBinCreateParam param;
  param.notifier = [&journal](const PlayBinMessage& msg) { journal.Add(msg); };
  param.sinkProvider = std::make_shared<testing::TestSinkProvider>();
  auto ctrler = IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param);
  if (ctrler == nullptr) {
    std::fprintf(stderr, "no controller\n");
    return 1;
  }
  // A source without "://" is a path. An absolute one gets the file scheme in front, a relative
  // one also the current directory: clip.mp4 run from /tmp becomes /tmp/clip.mp4 behind the
  // scheme.
  std::string uri = source.find("://") == std::string::npos ? "file://" + source : source;
  if (uri.rfind("file://", 0) == 0 && source.find("://") == std::string::npos && source[0] != '/') {
    char* cwd = g_get_current_dir();
    uri = std::string("file://") + cwd + "/" + source;
    g_free(cwd);
  }
  ctrler->SetSource(uri);
  bool timedOut = false;
  for (const auto& cmd : commands) {
    auto number = [&](size_t i) { return std::strtod(cmd.args[i].c_str(), nullptr); };
    // What the call returns is only printed; a refused command neither stops the script nor
    // changes the exit code. A script that needs the outcome follows up with "wait".
    int32_t ret = MSERR_OK;
    if (cmd.verb == "prepare") {
      ret = ctrler->PrepareAsync();
    } else if (cmd.verb == "play") {
      ret = ctrler->Play();
    } else if (cmd.verb == "pause") {
      ret = ctrler->Pause();
    } else if (cmd.verb == "stop") {
      ret = ctrler->Stop(true);
    } else if (cmd.verb == "seek") {
      // MS is in milliseconds and the factor 1000 makes microseconds of it: 1500 becomes 1500000.
      ret = ctrler->Seek(static_cast<int64_t>(number(0) * 1000), static_cast<int32_t>(number(1)));
    } else if (cmd.verb == "rate") {
      ret = ctrler->SetRate(number(0));
    } else if (cmd.verb == "select") {
      ret = ctrler->SelectTrack(static_cast<int32_t>(number(0)));
    } else if (cmd.verb == "deselect") {
      ret = ctrler->DeselectTrack(static_cast<int32_t>(number(0)));
    } else if (cmd.verb == "addsub") {
      std::string sub = cmd.args[0];
      if (sub.find("://") == std::string::npos && !sub.empty() && sub[0] == '/') {
        sub = "file://" + sub;
      }
      ret = ctrler->AddSubSource(sub);
    } else if (cmd.verb == "bitrate") {
      ret = ctrler->SelectBitRate(static_cast<uint32_t>(number(0)));
    } else if (cmd.verb == "loop") {
      ret = ctrler->SetLoop(number(0) != 0);
    } else if (cmd.verb == "volume") {
      // One value serves both parameters, and since no result is taken the line printed is
      // MSERR_OK.
      ctrler->SetVolume(static_cast<float>(number(0)), static_cast<float>(number(0)));
    } else if (cmd.verb == "wait") {
      bool got = journal.Wait(cmd.args[0], cmd.args.size() > 1 ? cmd.args[1] : "");
      std::printf("cmd wait %s%s%s: %s\n", cmd.args[0].c_str(), cmd.args.size() > 1 ? " " : "",
                  cmd.args.size() > 1 ? cmd.args[1].c_str() : "", got ? "seen" : "timed out");
      timedOut |= !got;
      // The break leaves the command loop, so the rest of the script is skipped, but the teardown
      // below still runs.
      if (!got) {
        break;
      }
      continue;
    } else if (cmd.verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(number(0))));
      continue;
    }
    std::string args;
    for (const auto& arg : cmd.args) {
      args += " " + arg;
    }
    std::printf("cmd %s%s: %s\n", cmd.verb.c_str(), args.c_str(), CodeName(ret));
    std::fflush(stdout);
  }
  // Messages already reported reach the notifier on their own thread; the
  // controller's teardown would drop those still queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The reset comes before the count, so an error notified while the controller is torn down still
  // reaches the exit code.
  ctrler.reset();
  return journal.Errors() > 0 || timedOut ? 1 : 0;
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

int main(int argc, char** argv) {
  // The count is taken before gst_init strips GStreamer's own options, so those are refused here.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE-OR-URL SCRIPT\n", argv[0]);
    return 2;
  }
  std::ifstream script(argv[2]);
  if (!script) {
    std::fprintf(stderr, "cannot read script %s\n", argv[2]);
    return 2;
  }
  std::vector<MIVO::Media::Command> commands;
  if (!MIVO::Media::ParseScript(script, commands)) {
    return 2;
  }
  gst_init(&argc, &argv);
  return MIVO::Media::Run(argv[1], commands);
}
