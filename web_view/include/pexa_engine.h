// The web engine library's entries (libpexa_engine): start-up, web-view
// creation, the id registry and the process-wide settings.
#ifndef MIVO_PEXA_ENGINE_H
#define MIVO_PEXA_ENGINE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

struct PexaInitArgs {
    std::string frame_dump_path;
    bool frame_statistics = false;
    std::vector<std::string> switches_to_add;
    // An entry must equal the whole switch. Each removes one occurrence, so an entry listed twice
    // removes up to two, and one without a match has no effect. Deletion comes before additions,
    // so it can't remove a switch from switches_to_add.
    std::vector<std::string> switches_to_delete;
    // Appends its switch after the added ones, out of reach of switches_to_delete.
    bool multi_renderer_process = false;
    bool is_enhance_surface = false;
    bool is_popup = false;
};

using OutputFrameCallback = std::function<bool(const char* buffer, uint32_t width, uint32_t height)>;

struct PexaCreateInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    // Empty by default, and calling an empty std::function throws, so test it first.
    OutputFrameCallback output_frame_callback;
    PexaInitArgs init_args;
    // A plain pointer: copies of this record share it and none of them frees it.
    void* producer_surface = nullptr;
    void* enhance_surface_info = nullptr;
    bool incognito_mode = false;
};

struct PexaDohConfig {
    int32_t mode = 0;
    std::string config;
};

class PexaImpl;
class PexaDelegateInterface;

class PexaDelegateAdapter {
public:
    static std::shared_ptr<PexaDelegateInterface> CreatePexaDelegate(int32_t argc, const char** argv,
                                                                     bool is_enhance_surface, void* window,
                                                                     bool is_popup, int32_t pexa_id,
                                                                     bool incognito_mode);
};

}  // namespace Pexa
}  // namespace MIVO

extern "C" {
// C linkage leaves the names unmangled, but the parameters are C++ types, so callers need a
// matching C++ library and these struct layouts. Two entries can't share a name.
void InitializeWebEngine(const MIVO::Pexa::PexaInitArgs& init_args);
bool InitializeICUStatic(const MIVO::Pexa::PexaInitArgs& init_args);
void InitialWebEngineArgs(std::vector<std::string>& args, const MIVO::Pexa::PexaInitArgs& init_args);
void CreatePexa(const MIVO::Pexa::PexaCreateInfo& create_info, std::shared_ptr<MIVO::Pexa::PexaImpl>& pexa);
// The result is weak and doesn't keep the web view alive: lock it and test for null before each
// use.
void GetPexa(int32_t pexa_id, std::weak_ptr<MIVO::Pexa::PexaImpl>& pexa);
void SetWebTag(int32_t pexa_id, const char* web_tag);
void PrepareForPageLoad(const std::string& url, bool preconnectable, int32_t num_sockets);
void SetConnectionTimeout(const int32_t& timeout);
void SetHttpDns(const MIVO::Pexa::PexaDohConfig& config);
}

#endif  // MIVO_PEXA_ENGINE_H
