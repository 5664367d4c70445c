/*
 * Loads whole files into strings or byte vectors, saves them, and searches or counts text in them.
 * Most loads find the length with lseek and then use ReadToEnd, which enforces the 32 MiB limit on
 * the bytes really read. They gather data in a local buffer and move it to the caller only on
 * success, so a failed load leaves the caller's content alone; LoadBufferFromNodeFile is the
 * exception and fills it directly. Descriptors passed in stay open, while those opened here are
 * closed before return.
 */
#include "file_ex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "utils_log.h"

namespace MIVO {
namespace {

// 33554432 bytes. A file of exactly this length is still accepted; one byte more is refused.
constexpr off_t MAX_FILE_LENGTH = 32 * 1024 * 1024;

enum class ReadResult { OK, TOO_LONG, IO_ERROR };

// Reads `fd` from its current position to the end into `out`, at most
// MAX_FILE_LENGTH bytes. `hint` (the reported size) only sizes the first
// read.
template <typename Container>
ReadResult ReadToEnd(int fd, off_t hint, Container& out)
{
    out.clear();
    // One byte more than the reported size lets the first read also notice a file that has grown.
    // Without a usable size, reading starts with 4096 bytes.
    size_t chunk = hint > 0 ? static_cast<size_t>(hint) + 1 : 4096;
    for (;;) {
        size_t used = out.size();
        // Allows one byte beyond the limit, which is how an overlong file is recognised. As used
        // never exceeds the limit here, room is at least 1, so a read of 0 bytes can only mean the
        // end.
        size_t room = std::min(chunk, static_cast<size_t>(MAX_FILE_LENGTH) + 1 - used);
        out.resize(used + room);
        ssize_t n = read(fd, &out[used], room);
        if (n < 0 && errno == EINTR) {
            // Drops the unfilled tail before trying again; otherwise the next pass would count
            // those zero bytes as data.
            out.resize(used);
            continue;
        }
        if (n < 0) {
            out.resize(used);
            return ReadResult::IO_ERROR;
        }
        // A read may return less than asked for, so the buffer is cut to what arrived and the loop
        // goes on until a read gives 0.
        out.resize(used + static_cast<size_t>(n));
        if (out.size() > static_cast<size_t>(MAX_FILE_LENGTH)) {
            return ReadResult::TOO_LONG;
        }
        if (n == 0) {
            return ReadResult::OK;
        }
        // Asks for as much again as is already held, so the buffer doubles while reads come back
        // full: 4096, 8192, 16384 and so on. This keeps the number of reads low when the size is
        // unknown.
        chunk = std::max<size_t>(4096, out.size());
    }
}

// Closes a descriptor on every return path. Copying is disabled because two owners would close the
// same number twice, and it might belong to another file by then.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

// Returns a negative value with errno set on failure. O_CLOEXEC keeps the descriptor from leaking
// into programs started by exec.
int OpenForReading(const std::string& path)
{
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string ToLower(std::string s)
{
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which plain char can yield for bytes above 127. The conversion works byte by byte.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// Replaces content with the whole file, so an empty file gives an empty string, unlike
// LoadStringFromFd.
bool LoadStringFromFile(const std::string& filePath, std::string& content)
{
    int fd = OpenForReading(filePath);
    if (fd < 0) {
        return false;
    }
    FdCloser closer(fd);
    // Refuses a file known to be too long before reading it. A failed seek gives -1, which passes
    // this test and makes ReadToEnd start with its default chunk.
    off_t length = lseek(fd, 0, SEEK_END);
    if (length > MAX_FILE_LENGTH) {
        return false;
    }
    // A pseudo file cannot tell its size; read it from the start anyway.
    lseek(fd, 0, SEEK_SET);
    std::string text;
    ReadResult result = ReadToEnd(fd, length, text);
    if (result == ReadResult::TOO_LONG) {
        UTILS_LOGE("invalid file length(%{public}jd)!", static_cast<intmax_t>(text.size()));
        return false;
    }
    if (result == ReadResult::IO_ERROR) {
        // errno is still the one from read here, because closer does not run until the function
        // returns.
        UTILS_LOGE("read file failed!errno:%{public}d, err:%{public}s", errno, strerror(errno));
        return false;
    }
    content = std::move(text);
    return true;
}

// Resolves the descriptor through its link in /proc/self/fd and returns an empty string when that
// fails. Descriptor 0 is refused along with negative ones.
std::string GetFileNameByFd(const int fd)
{
    if (fd <= 0) {
        return std::string();
    }
    std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminator. The zeroed extra byte ends the string even when PATH_MAX
    // bytes are filled.
    char fileName[PATH_MAX + 1] = {0};
    ssize_t ret = readlink(fdPath.c_str(), fileName, PATH_MAX);
    if (ret < 0 || ret > PATH_MAX) {
        return std::string();
    }
    return std::string(fileName);
}

// Opens the file a second time by name, so reading starts at its beginning and the position of fd
// is not used or moved.
bool LoadStringFromFdToFile(int fd, std::string& content)
{
    std::string fileName = GetFileNameByFd(fd);
    if (fileName.empty()) {
        return false;
    }
    if (!LoadStringFromFile(fileName, content)) {
        UTILS_LOGE("LoadStringFromFd get string from file failed!");
        return false;
    }
    return true;
}

// Loads the file from its start whatever the current position is, and leaves the position at the
// end on success.
bool LoadStringFromFd(int fd, std::string& content)
{
    if (fd <= 0) {
        return false;
    }
    off_t fileLength = lseek(fd, 0, SEEK_END);
    if (fileLength > MAX_FILE_LENGTH) {
        UTILS_LOGE("invalid file length(%{public}jd)!", static_cast<intmax_t>(fileLength));
        return false;
    }
    // The descriptor cannot seek, as with a pipe, so the file is looked up by name and opened
    // anew.
    if (fileLength < 0) {
        return LoadStringFromFdToFile(fd, content);
    }
    if (lseek(fd, 0, SEEK_SET) < 0) {
        UTILS_LOGE("lseek file to begin failed!");
        return false;
    }
    std::string text;
    ReadResult result = ReadToEnd(fd, fileLength, text);
    if (result == ReadResult::TOO_LONG) {
        UTILS_LOGE("invalid file length(%{public}jd)!", static_cast<intmax_t>(text.size()));
        return false;
    }
    if (result == ReadResult::IO_ERROR) {
        UTILS_LOGE("the length read from file is not equal to fileLength!len:%{public}zd,fileLen:%{public}jd",
                   static_cast<ssize_t>(-1), static_cast<intmax_t>(fileLength));
        return false;
    }
    // An empty file leaves the caller's content as it was.
    if (!text.empty()) {
        content = std::move(text);
    }
    return true;
}

bool SaveStringToFile(const std::string& filePath, const std::string& content, bool truncated)
{
    // Empty content counts as success without touching the file: it is neither created nor, with
    // truncated set, emptied.
    if (content.empty()) {
        UTILS_LOGI("content is empty, no need to save!");
        return true;
    }
    std::ofstream file(filePath, truncated ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
    if (!file.is_open()) {
        return false;
    }
    file << content;
    // Small writes sit in the stream's buffer, so an error such as a full disk may not show until
    // the flush. The state is tested here and again after close, which can fail as well.
    file.flush();
    bool good = !file.fail();
    file.close();
    if (!good || file.fail()) {
        UTILS_LOGE("write content to file failed!file:%{private}s, content:%{private}s", filePath.c_str(),
                   content.c_str());
        return false;
    }
    return true;
}

bool SaveStringToFd(int fd, const std::string& content)
{
    if (fd <= 0) {
        return false;
    }
    if (content.empty()) {
        UTILS_LOGI("content is empty, no need to save!");
        return true;
    }
    // A single write at the descriptor's current position. A short count is reported as failure,
    // but the bytes already written stay in the file.
    ssize_t len = write(fd, content.c_str(), content.length());
    if (len < 0) {
        UTILS_LOGE("write file failed!errno:%{public}d, err:%{public}s", errno, strerror(errno));
        return false;
    }
    if (static_cast<size_t>(len) != content.length()) {
        UTILS_LOGE("the length write to file is not equal to fileLength!len:%{public}zd, fileLen:%{public}zu", len,
                   content.length());
        return false;
    }
    return true;
}

bool LoadBufferFromNodeFile(const std::string& filePath, std::vector<char>& content)
{
    char realPath[PATH_MAX] = {0};
    // realpath needs a buffer of PATH_MAX bytes. It also fails for a path that does not exist, so
    // fopen is given a resolved name.
    if (filePath.empty() || filePath.size() >= PATH_MAX || realpath(filePath.c_str(), realPath) == nullptr) {
        return false;
    }
    FILE* fp = fopen(realPath, "r");
    if (fp == nullptr) {
        return false;
    }
    size_t byteCount = 0;
    // An int, not a char, so that a 0xFF byte can be told from EOF.
    int ch;
    while ((ch = fgetc(fp)) != EOF) {
        // Tested before storing, so exactly 33554432 bytes pass and the next one fails. The count
        // covers this call's bytes alone, apart from what content held on entry.
        if (byteCount == static_cast<size_t>(MAX_FILE_LENGTH)) {
            UTILS_LOGE("LoadBufferFromNodeFile invalid file length(%{public}d)!", MAX_FILE_LENGTH + 1);
            fclose(fp);
            content.clear();
            return false;
        }
        content.push_back(static_cast<char>(ch));
        ++byteCount;
    }
    // fgetc returns EOF for the end and for an error alike; only ferror tells them apart, and it
    // must be asked before fclose.
    bool failed = ferror(fp) != 0;
    fclose(fp);
    if (failed) {
        UTILS_LOGE("read node file failed!file:%{private}s", filePath.c_str());
        return false;
    }
    return true;
}

bool LoadBufferFromFile(const std::string& filePath, std::vector<char>& content)
{
    int fd = OpenForReading(filePath);
    if (fd < 0) {
        return false;
    }
    FdCloser closer(fd);
    off_t fileLength = lseek(fd, 0, SEEK_END);
    if (fileLength > MAX_FILE_LENGTH) {
        return false;
    }
    // A file that cannot seek is read through stdio instead, one character at a time.
    if (fileLength < 0) {
        return LoadBufferFromNodeFile(filePath, content);
    }
    if (lseek(fd, 0, SEEK_SET) < 0) {
        UTILS_LOGE("seekg file to begin failed!filePath:%{private}s", filePath.c_str());
        return false;
    }
    std::vector<char> bytes;
    ReadResult result = ReadToEnd(fd, fileLength, bytes);
    if (result == ReadResult::TOO_LONG) {
        UTILS_LOGE("invalid file length(%{public}jd)!", static_cast<intmax_t>(bytes.size()));
        return false;
    }
    if (result == ReadResult::IO_ERROR) {
        UTILS_LOGE("read file failed!errno:%{public}d, err:%{public}s", errno, strerror(errno));
        return false;
    }
    // An empty file replaces content with an empty vector.
    content = std::move(bytes);
    return true;
}

bool SaveBufferToFile(const std::string& filePath, const std::vector<char>& content, bool truncated)
{
    if (content.empty()) {
        UTILS_LOGI("content is empty, no need to save!");
        return true;
    }
    // Without truncated the bytes are appended. As in SaveStringToFile, an empty buffer returns
    // earlier and leaves the file as it is.
    std::ios::openmode mode = std::ios::out | std::ios::binary | (truncated ? std::ios::trunc : std::ios::app);
    std::ofstream file(filePath, mode);
    if (!file.is_open()) {
        return false;
    }
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.flush();
    bool good = !file.fail();
    file.close();
    if (!good || file.fail()) {
        UTILS_LOGE("write buffer to file failed!file:%{private}s", filePath.c_str());
        return false;
    }
    return true;
}

// True for directories as well as files. It is also false when the path cannot be searched, so
// false does not prove that the name is free.
bool FileExists(const std::string& fileName)
{
    return access(fileName.c_str(), F_OK) == 0;
}

// False covers an empty subStr and a file that could not be loaded, including one over 32 MiB, as
// well as a plain miss.
bool StringExistsInFile(const std::string& fileName, const std::string& subStr, bool caseSensitive)
{
    if (subStr.empty()) {
        return false;
    }
    std::string text;
    if (!LoadStringFromFile(fileName, text)) {
        return false;
    }
    if (caseSensitive) {
        return text.find(subStr) != std::string::npos;
    }
    return ToLower(text).find(ToLower(subStr)) != std::string::npos;
}

int CountStrInStr(const std::string& str, const std::string& subStr)
{
    if (subStr.empty()) {
        return 0;
    }
    int count = 0;
    // The search resumes after the whole match, so matches do not overlap: "aa" in "aaaa" is found
    // at 0 and 2 and counts 2, not 3. The empty check above is needed because an empty subStr
    // would never advance pos.
    for (size_t pos = str.find(subStr); pos != std::string::npos; pos = str.find(subStr, pos + subStr.size())) {
        ++count;
    }
    return count;
}

// Returns -1 for an empty subStr or an unreadable file, which keeps these apart from 0, a loaded
// file without a match.
int CountStrInFile(const std::string& fileName, const std::string& subStr, bool caseSensitive)
{
    if (subStr.empty()) {
        return -1;
    }
    std::string text;
    if (!LoadStringFromFile(fileName, text)) {
        return -1;
    }
    if (caseSensitive) {
        return CountStrInStr(text, subStr);
    }
    return CountStrInStr(ToLower(text), ToLower(subStr));
}

}  // namespace MIVO
