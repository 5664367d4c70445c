#ifndef FENBENCH_SHARED_LIBRARY_H_
#define FENBENCH_SHARED_LIBRARY_H_

#include <string>
#include <vector>

// A library opened at run time; it stays mapped for the life of the process.
class SharedLibrary {
public:
    SharedLibrary() : handle_(nullptr) {}
    ~SharedLibrary() { close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool open(const std::string& name);
    // The first name that opens wins.
    bool open_from_alternatives(const std::vector<std::string>& alt_names);
    void close();
    void* handle() const { return handle_; }
    // The symbol's address, or null.
    void* load(const std::string& symbol) const;

private:
    void* handle_;
};

#endif  // FENBENCH_SHARED_LIBRARY_H_
