// Temporary capability files for the tests.
#ifndef MIVO_MEDIA_CODEC_CAPS_TEST_UTIL_H
#define MIVO_MEDIA_CODEC_CAPS_TEST_UTIL_H

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace MIVO {
namespace Media {
namespace testing {

// A file in a fresh temporary directory, removed with the object.
class TempCapsFile {
public:
    TempCapsFile()
    {
        char dir[] = "/tmp/codec_caps_XXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/codec_caps.xml";
    }
    ~TempCapsFile()
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    TempCapsFile(const TempCapsFile&) = delete;
    TempCapsFile& operator=(const TempCapsFile&) = delete;

    void Write(const std::string& text) const { std::ofstream(path_, std::ios::trunc) << text; }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

// Points the reader at path while the object lives.
class CapsFileOverride {
public:
    explicit CapsFileOverride(const std::string& path) { setenv("MIVO_CODEC_CAPS_FILE", path.c_str(), 1); }
    ~CapsFileOverride() { unsetenv("MIVO_CODEC_CAPS_FILE"); }
    CapsFileOverride(const CapsFileOverride&) = delete;
    CapsFileOverride& operator=(const CapsFileOverride&) = delete;
};

// One codec element of the given name holding the given Item lines.
inline std::string CodecElement(const std::string& element, const std::string& items)
{
    return "<" + element + ">" + items + "</" + element + ">";
}

inline std::string CapsDocument(const std::string& body)
{
    return "<?xml version=\"1.0\"?><Codecs><VideoCodecs>" + body + "</VideoCodecs></Codecs>";
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
