// demux_cli: drives a demuxer plug-in over a file as the framework would.
//   demux_cli IN [--plugin LIB] [--track N [--out FILE]]... [--capacity BYTES]
//             [--seek MS] [--mode 0|1|2] [--quiet]
// Opens IN with FFmpeg, registers the plug-in (default: found on the loader's
// search path), hands it the context, selects the tracks (all when none is
// named), optionally seeks, then reads the tracks in turn until each ends.
// A sample that comes in pieces is joined; one line per sample:
//   track=N pts=US flags=F size=BYTES pieces=P
// where F is every flag its pieces carried. Exit status: 0, 1 on a plug-in
// error, 2 on bad usage or input.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "buffer/avbuffer.h"
#include "plugin/plugin_registry.h"

namespace {

using MIVO::MediaAVCodec::Plugin::AVSeekMode;
using MIVO::MediaAVCodec::Plugin::DemuxerPlugin;
using MIVO::MediaAVCodec::Plugin::PluginLibrary;
using MIVO::MediaAVCodec::Plugin::PluginRegistry;

// A ReadSample result that ReadOne takes as success with more of the same sample still to come;
// any other nonzero result ends the track as an error.
constexpr int32_t kPartial = 63569932;

// An empty tracks list makes Run try every stream; outputs maps a track index to the path of its
// file.
struct Options {
    std::string input;
    std::string plugin = "libdemux_plugin_ffmpeg.so";
    std::vector<uint32_t> tracks;
    std::map<uint32_t, std::string> outputs;
    // 4 << 20 is 4194304 bytes, the room offered for one piece rather than a limit on a whole
    // sample.
    int32_t capacity = 4 << 20;
    bool seek = false;
    int64_t seekMs = 0;
    int mode = 0;
    bool quiet = false;
};

// Accepts a decimal number only if it runs to the end of the text, and leaves value alone
// otherwise: "12x" stops at the x, "" converts nothing, and an out-of-range number sets errno.
bool ParseNumber(const char* text, int64_t& value)
{
    char* end = nullptr;
    // strtoll does not clear errno on success, so an older error would look like a failed parse.
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

int Usage(const char* why)
{
    std::fprintf(stderr, "demux_cli: %s\n", why);
    std::fprintf(stderr,
                 "usage: demux_cli IN [--plugin LIB] [--track N [--out FILE]]... [--capacity BYTES] "
                 "[--seek MS] [--mode 0|1|2] [--quiet]\n");
    return 2;
}

// Walks the arguments once, with each option that takes a value consuming the next argument
// through ++i. Such an option in last place fails its hasValue test and ends in the final else, as
// does a second input name.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        int64_t number = 0;
        if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else if (arg == "--track" && hasValue) {
            if (!ParseNumber(argv[++i], number) || number < 0 || number > UINT32_MAX) {
                error = "bad track index";
                return false;
            }
            options.tracks.push_back(static_cast<uint32_t>(number));
        } else if (arg == "--out" && hasValue) {
            if (options.tracks.empty()) {
                error = "--out needs a --track before it";
                return false;
            }
            // Binds to the latest track: "--track 0 --track 1 --out a" writes track 1 only, and a
            // second --out for that track replaces the path.
            options.outputs[options.tracks.back()] = argv[++i];
        } else if (arg == "--capacity" && hasValue) {
            if (!ParseNumber(argv[++i], number) || number < 0 || number > INT32_MAX) {
                error = "bad capacity";
                return false;
            }
            options.capacity = static_cast<int32_t>(number);
        } else if (arg == "--seek" && hasValue) {
            if (!ParseNumber(argv[++i], number)) {
                error = "bad seek time";
                return false;
            }
            options.seek = true;
            options.seekMs = number;
        } else if (arg == "--mode" && hasValue) {
            // 255 is the largest value AVSeekMode's uint8_t can hold, so the later cast keeps the
            // number; 3 to 255 reach the plug-in unchanged.
            if (!ParseNumber(argv[++i], number) || number < 0 || number > 255) {
                error = "bad seek mode";
                return false;
            }
            options.mode = static_cast<int>(number);
        } else if (!arg.empty() && arg[0] != '-' && options.input.empty()) {
            options.input = arg;
        } else {
            error = "unknown or incomplete option " + arg;
            return false;
        }
    }
    if (options.input.empty()) {
        error = "no input file";
        return false;
    }
    return true;
}

std::string ErrorText(int errnum)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(errnum, text, sizeof(text));
    return text;
}

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// Reading state of one selected track. The pending fields gather the current sample across ReadOne
// calls, and pieces at zero means that no sample is under way. Copies share the out handle, which
// Run closes once at the end.
struct TrackState {
    uint32_t index = 0;
    FILE* out = nullptr;
    bool done = false;
    std::vector<uint8_t> pending;
    uint32_t pendingFlags = 0;
    int64_t pendingPts = 0;
    int pieces = 0;
};

// One call of ReadSample; a finished sample is written and printed.
// Returns false once the track is done or failed (failed sets status).
bool ReadOne(DemuxerPlugin& demuxer, TrackState& track, int32_t capacity, bool quiet, int& status)
{
    auto sample = MIVO::Media::AVBuffer::CreateAVBuffer(capacity);
    int32_t result = demuxer.ReadSample(track.index, sample);
    if (result != 0 && result != kPartial) {
        std::fprintf(stderr, "demux_cli: track %u: ReadSample failed with %d\n", track.index, result);
        status = 1;
        return false;
    }
    // A partial result without bytes makes no progress, and since Run repeats the call while a
    // sample is unfinished, going on could loop forever.
    if (result == kPartial && sample->memory_->GetSize() == 0) {
        std::fprintf(stderr, "demux_cli: track %u: capacity %d holds no byte of the sample\n", track.index,
                     capacity);
        status = 1;
        return false;
    }
    // The end marker is not a sample: the track finishes without a printed line and status stays
    // as it was.
    if (result == 0 && (sample->flag_ & MIVO::Media::AVBUFFER_FLAG_EOS) != 0) {
        return false;
    }
    if (track.pieces == 0) {
        track.pendingPts = sample->pts_;
    }
    const uint8_t* bytes = sample->memory_->GetAddr();
    track.pending.insert(track.pending.end(), bytes, bytes + sample->memory_->GetSize());
    track.pendingFlags |= sample->flag_;
    ++track.pieces;
    // With a capacity of 4, a 10-byte sample delivered as 4, 4 and 2 bytes returns here twice; the
    // third call goes on and reports size=10 pieces=3.
    if (result == kPartial) {
        return true;
    }
    if (track.out != nullptr && !track.pending.empty() &&
        std::fwrite(track.pending.data(), 1, track.pending.size(), track.out) != track.pending.size()) {
        std::fprintf(stderr, "demux_cli: track %u: write failed\n", track.index);
        status = 2;
        return false;
    }
    if (!quiet) {
        std::printf("track=%u pts=%lld flags=%u size=%zu pieces=%d\n", track.index,
                    static_cast<long long>(track.pendingPts), track.pendingFlags, track.pending.size(), track.pieces);
    }
    // Setting pieces back to 0 ends Run's inner loop for this track and lets the next sample
    // record its own time.
    track.pending.clear();
    track.pendingFlags = 0;
    track.pieces = 0;
    return true;
}

int Run(const Options& options)
{
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, options.input.c_str(), nullptr, nullptr);
    if (ret < 0) {
        std::fprintf(stderr, "demux_cli: cannot open %s: %s\n", options.input.c_str(), ErrorText(ret).c_str());
        return 2;
    }
    // Declared ahead of the library and the demuxer, so it is destroyed after both, and the source
    // outlives the plug-in instance on early returns too.
    std::unique_ptr<AVFormatContext, FormatContextCloser> context(raw);
    ret = avformat_find_stream_info(context.get(), nullptr);
    if (ret < 0) {
        std::fprintf(stderr, "demux_cli: no stream info in %s: %s\n", options.input.c_str(), ErrorText(ret).c_str());
        return 2;
    }

    auto registry = std::make_shared<PluginRegistry>();
    std::string error;
    auto library = PluginLibrary::Load(options.plugin, "FFmpegDemuxer", registry, &error);
    if (library == nullptr) {
        std::fprintf(stderr, "demux_cli: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    {
        // This points into the registry's vector, so it holds only while the registry lives and no
        // further demuxer is added; the enclosing block ends it before the registry is released.
        const auto* definition = registry->FindDemuxer("ffmpegDemuxer");
        if (definition == nullptr) {
            std::fprintf(stderr, "demux_cli: the plug-in registered no demuxer \"ffmpegDemuxer\"\n");
            return 2;
        }
        std::shared_ptr<DemuxerPlugin> demuxer = definition->creator();
        ret = demuxer->InitWithSource(reinterpret_cast<uintptr_t>(context.get()));
        if (ret != 0) {
            std::fprintf(stderr, "demux_cli: InitWithSource failed with %d\n", ret);
            return 1;
        }
        std::vector<uint32_t> tracks = options.tracks;
        if (tracks.empty()) {
            for (unsigned i = 0; i < context->nb_streams; ++i) {
                tracks.push_back(i);
            }
        }
        std::vector<TrackState> states;
        for (uint32_t index : tracks) {
            ret = demuxer->SelectTrackByID(index);
            if (ret != 0) {
                std::fprintf(stderr, "demux_cli: SelectTrackByID(%u) failed with %d\n", index, ret);
                // A stream refused when all are tried is just skipped, while a refused track that
                // the user named fails the run. The loop goes on either way, so each refusal is
                // reported.
                if (!options.tracks.empty()) {
                    status = 1;
                }
                continue;
            }
            TrackState state;
            state.index = index;
            auto out = options.outputs.find(index);
            if (out != options.outputs.end()) {
                state.out = std::fopen(out->second.c_str(), "wb");
                if (state.out == nullptr) {
                    std::fprintf(stderr, "demux_cli: cannot write %s: %s\n", out->second.c_str(), std::strerror(errno));
                    status = 2;
                }
            }
            states.push_back(state);
        }
        if (status == 0 && options.seek) {
            ret = demuxer->SeekToTime(options.seekMs, static_cast<AVSeekMode>(options.mode));
            std::printf("seek=%lld mode=%d result=%d\n", static_cast<long long>(options.seekMs), options.mode, ret);
            if (ret != 0) {
                status = 1;
            }
        }
        // Round robin, so no track's cache grows while another is read.
        bool reading = status == 0;
        while (reading) {
            // Set again by a track that is still open, so with no track selected the loop runs
            // once and ends with status 0.
            reading = false;
            for (auto& state : states) {
                if (state.done) {
                    continue;
                }
                // Stays on one track until its sample is whole, so pieces of different tracks
                // never alternate within a sample.
                do {
                    state.done = !ReadOne(*demuxer, state, options.capacity, options.quiet, status);
                } while (!state.done && state.pieces > 0);
                reading = reading || !state.done;
            }
            // Tested after the full round, so tracks behind a failed one still get their turn
            // first.
            if (status != 0) {
                break;
            }
        }
        // fclose flushes buffered bytes, so a failed write may show only here; it turns status 0
        // into 2 but does not replace an earlier error.
        for (auto& state : states) {
            if (state.out != nullptr && std::fclose(state.out) != 0 && status == 0) {
                status = 2;
            }
        }
        // The instance goes first, while the library's unregister entry has not run yet;
        // library.reset() below calls it.
        demuxer.reset();
    }
    registry.reset();
    library.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        return Usage(error.c_str());
    }
    return Run(options);
}
