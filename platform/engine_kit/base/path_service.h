// Well-known paths by key. Overrides answer first, then providers (the
// latest registered first, each for its key range), then the kit's own.
// Answers are cached. Thread safe.
#ifndef ENGINE_KIT_BASE_PATH_SERVICE_H
#define ENGINE_KIT_BASE_PATH_SERVICE_H

#include <functional>

#include "base/files/file_path.h"

namespace base {

enum BasePathKey {
    PATH_START = 0,
    FILE_EXE = 1,     // the running executable
    DIR_CURRENT = 2,  // the working directory (never cached)
    DIR_TEMP = 3,     // $TMPDIR or /tmp
    DIR_EXE = 4,      // the executable's directory
    DIR_ASSETS = 5,   // the kit's data files; the executable's directory by default
    DIR_HOME = 6,     // $HOME
    DIR_MODULE = 10,  // the kit's own library directory; the executable's
    PATH_END = 11,
};

class PathService {
public:
    using Provider = std::function<bool(int key, FilePath* out)>;

    static bool Get(int key, FilePath* out);
    // Absolute paths only (a relative one is refused and logged).
    static bool Override(int key, const FilePath& path);
    static void RemoveOverrideForTests(int key);
    // Asked for keys in [key_start, key_end).
    static void RegisterProvider(Provider provider, int key_start, int key_end);
};

}  // namespace base

#endif
