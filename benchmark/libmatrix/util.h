// String, number, clock and file helpers of the benchmark.
#ifndef LIBMATRIX_UTIL_H_
#define LIBMATRIX_UTIL_H_

#include <cstdint>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

struct Util {
    enum SplitMode : int {
        SplitModeNormal = 0,
        SplitModeFuzzy = 1,
        SplitModeQuoted = 2,
    };
    // Appends the pieces of src split at delim to elementVec.
    static void split(const std::string& src, char delim, std::vector<std::string>& elementVec, SplitMode mode);
    static uint64_t get_timestamp_us();
    static std::string appname_from_path(const std::string& path);
    // A new stream opened in binary mode; the caller checks and deletes it.
    static std::istream* get_resource(const std::string& path);
    static void list_files(const std::string& dirName, std::vector<std::string>& fileVec);

    template <typename T>
    static T fromString(const std::string& asString)
    {
        std::stringstream ss(asString);
        T retVal = T();
        ss >> retVal;
        return retVal;
    }
    template <typename T>
    static std::string toString(const T t)
    {
        std::stringstream ss;
        ss << t;
        return ss.str();
    }
    template <class T>
    static void dispose_pointer_vector(std::vector<T*>& vec)
    {
        for (T* p : vec) {
            delete p;
        }
        vec.clear();
    }
};

#endif  // LIBMATRIX_UTIL_H_
