// Prints the frame rate of the focused window once a second, read from
// the frame timestamps the dump service records.
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct DumpEntity {
    std::string windowName;
    std::string displayId;
    std::string pid;
    std::string windowId;
};

struct FpsInfo {
    int32_t fps = 0;
    int32_t lastFps = 0;
    std::deque<int64_t> frames;
    int64_t readTimeMs = 0;
};

struct FpsConfig {
    int64_t nsPerSecond = 1000000000;
    int64_t lastTimestamp = -1;
    int32_t frameCount = 0;
    bool secondChanged = false;
    bool newFrameSeen = false;
    int32_t lineCount = 0;
    int32_t zeroCount = 0;
};

namespace {
constexpr size_t LINE_SIZE = 1024;
std::map<std::string, FpsInfo> g_fpsInfos;
int64_t g_rememberedTimestamp = 0;

// One shell word holding text literally: the dump supplies the names.
std::string ShellQuote(const std::string& text)
{
    std::string quoted("'");
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return quoted;
}

// Digits, then nothing but white space (fgets keeps the line feed).
bool ParseDecimal(const std::string& text, int64_t& value)
{
    const char* p = text.c_str();
    char* end = nullptr;
    if (*p == '\0') {
        return false;
    }
    long long v = strtoll(p, &end, 10);
    if (end == p) {
        return false;
    }
    while (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t') {
        end++;
    }
    if (*end != '\0') {
        return false;
    }
    value = v;
    return true;
}

int64_t NowMs()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0);
}
}  // namespace

void LoadCmd(const std::string& cmd, std::string& out)
{
    FILE* fp = popen(cmd.c_str(), "r");
    if (fp == nullptr) {
        return;
    }
    char buf[LINE_SIZE + 1] = {0};
    size_t n = fread(buf, 1, LINE_SIZE, fp);
    buf[n] = '\0';
    std::string text(buf);
    if (pclose(fp) == -1) {
        printf("\n");
    }
    std::string cleaned;
    for (char c : text) {
        if (c != '\r') cleaned += c;
    }
    text.clear();
    for (char c : cleaned) {
        if (c != '\n') text += c;
    }
    out = text;
}

// Walks one frame-timestamp dump into the surface's frames.
void ReadFrames(FILE* fp, FpsInfo& info, FpsConfig& cfg)
{
    char line[LINE_SIZE];
    while (fgets(line, sizeof(line), fp) != nullptr) {
        int64_t x = 0;
        char* end = nullptr;
        long long v = strtoll(line, &end, 10);
        if (end != line) {
            x = v;
        }
        cfg.lineCount++;
        if (x == 0) {
            cfg.zeroCount++;
            continue;
        }
        if (x <= cfg.lastTimestamp) {
            cfg.lastTimestamp = -1;
            continue;
        }
        cfg.newFrameSeen = true;
        int64_t s = x / cfg.nsPerSecond;
        int64_t p = cfg.lastTimestamp / cfg.nsPerSecond;
        if (s == p) {
            info.frames.push_back(x);
        } else if (s == p + 1) {
            cfg.secondChanged = true;
            cfg.lastTimestamp = x;
            cfg.frameCount = static_cast<int32_t>(info.frames.size());
            info.frames.clear();
            info.frames.push_back(x);
        } else {
            cfg.lastTimestamp = x;
            cfg.secondChanged = true;
            info.frames.clear();
            info.frames.push_back(x);
        }
    }
}

// The rate of a finished reading.
void DecideFps(FpsInfo& info, const FpsConfig& cfg)
{
    if (cfg.zeroCount >= 120) {
        info.frames.clear();
        info.fps = 0;
    } else if (cfg.lineCount <= 4) {
        info.fps = info.lastFps;
    } else if (!info.frames.empty() && info.frames.back() == g_rememberedTimestamp) {
        info.fps = 0;
    } else if (cfg.frameCount >= 1) {
        info.fps = info.lastFps = cfg.frameCount;
    } else if (cfg.newFrameSeen && !cfg.secondChanged) {
        info.fps = info.lastFps;
    } else {
        info.fps = 0;
    }
}

FpsInfo GetSurfaceFrame(const std::string& name, FpsConfig& cfg)
{
    FpsInfo& info = g_fpsInfos[name];
    info.fps = 0;
    info.readTimeMs = NowMs();
    std::string cmd = "vudumper -s 10 -a " + ShellQuote("fps " + name);
    FILE* fp = popen(cmd.c_str(), "r");
    if (fp == nullptr) {
        return info;
    }
    if (!info.frames.empty()) {
        cfg.lastTimestamp = info.frames.back();
        g_rememberedTimestamp = info.frames.back();
    }
    ReadFrames(fp, info, cfg);
    pclose(fp);
    DecideFps(info, cfg);
    return info;
}

namespace {
// The text between the first "[" and the first "]" of the dump.
std::string DisplayNameOf(const std::string& out)
{
    size_t open = out.find('[');
    size_t start = (open == std::string::npos) ? 0 : open + 1;
    size_t close = out.find(']');
    if (close == std::string::npos || close < start) {
        return close == std::string::npos ? out.substr(start) : std::string();
    }
    return out.substr(start, close - start);
}

std::string ReadDisplayName()
{
    std::string out;
    LoadCmd("vudumper -s 10 -a surface | grep surface", out);
    return DisplayNameOf(out);
}

// Window rows and the focus id text of a window-manager dump.
void ReadWindowList(FILE* fp, std::vector<DumpEntity>& entities, std::string& focusIdText)
{
    char line[LINE_SIZE];
    while (fgets(line, sizeof(line), fp) != nullptr) {
        if (line[0] == ' ' || line[0] == '-') {
            continue;
        }
        std::vector<std::string> tokens;
        std::string token;
        for (const char* c = line; *c != '\0'; c++) {
            if (*c == ' ') {
                if (!token.empty()) tokens.push_back(token);
                token.clear();
            } else {
                token += *c;
            }
        }
        if (!token.empty()) tokens.push_back(token);
        if (tokens.size() >= 4 && tokens[0].find("WindowName") != std::string::npos &&
            tokens[3].find("WinId") != std::string::npos) {
            continue;
        }
        if (tokens.size() == 15) {
            entities.push_back({tokens[0], tokens[1], tokens[2], tokens[3]});
        } else if (tokens.size() == 3) {
            focusIdText = tokens[2];
            break;
        }
    }
}

std::string FocusedWindow(const std::vector<DumpEntity>& entities, const std::string& focusIdText)
{
    std::string focused = "NA";
    int64_t focusId = 0;
    if (!ParseDecimal(focusIdText, focusId)) {
        return focused;
    }
    for (const DumpEntity& entity : entities) {
        int64_t id = 0;
        if (ParseDecimal(entity.windowId, id) && id == focusId) {
            focused = entity.windowName;
        }
    }
    return focused;
}

std::string ReadFocusedWindow()
{
    std::string focusIdText = "-1";
    std::vector<DumpEntity> entities;
    FILE* fp = popen("vudumper -s WindowManagerService -a -a", "r");
    if (fp != nullptr) {
        ReadWindowList(fp, entities, focusIdText);
        pclose(fp);
    }
    return FocusedWindow(entities, focusIdText);
}
}  // namespace

#ifndef FPS_PROBE_NO_MAIN
int main(int argc, char** argv)
{
    if (argc < 2) {
        printf("exec failed, require one param | example: fps_probe 10");
        return 0;
    }
    if (argv[1][0] == '\0') {
        printf("the args of num must be not-null!\n");
        printf("fps_probe exec finished!\n");
        return 0;
    }
    int num = atoi(argv[1]);
    if (num < 0) {
        printf("set num:%d not valid arg\n", num);
    } else {
        printf("set num:%d success\n", num);
    }
    std::string displayName = ReadDisplayName();
    std::string clearedName;
    for (int i = 0; i < num; i++) {
        struct timeval t0;
        gettimeofday(&t0, nullptr);
        std::string focused = ReadFocusedWindow();
        std::string ignored;
        if (i == 0) {
            clearedName = focused;
            LoadCmd("vudumper -s 10 -a \"fpsClear DisplayNode\"", ignored);
            LoadCmd("vudumper -s 10 -a " + ShellQuote("fpsClear " + clearedName), ignored);
        } else if (focused != clearedName) {
            clearedName = focused;
            LoadCmd("vudumper -s 10 -a " + ShellQuote("fpsClear " + clearedName), ignored);
        }
        FpsConfig windowCfg;
        FpsInfo window = GetSurfaceFrame(clearedName, windowCfg);
        FpsConfig displayCfg;
        FpsInfo display = GetSurfaceFrame(displayName, displayCfg);
        const FpsInfo& shown = display.fps > window.fps ? display : window;
        printf("fps:%d|%lld\n", shown.fps, static_cast<long long>(shown.readTimeMs));
        fflush(stdout);
        struct timeval t1;
        gettimeofday(&t1, nullptr);
        double elapsedUs = (t1.tv_sec - t0.tv_sec) * 1000000.0 + (t1.tv_usec - t0.tv_usec);
        uint64_t elapsed = elapsedUs > 0 ? static_cast<uint64_t>(elapsedUs) : 0;
        if (elapsed <= 999999) {
            usleep(static_cast<useconds_t>(1000000 - elapsed));
        }
    }
    printf("fps_probe exec finished!\n");
    return 0;
}
#endif  // FPS_PROBE_NO_MAIN
