// An empty base for classes that must be neither copied nor moved.
#ifndef MIVO_BASE_NOCOPYABLE_H
#define MIVO_BASE_NOCOPYABLE_H

namespace MIVO {

// Deletes the copy and move operations of className.
#define DISALLOW_COPY_AND_MOVE(className)              \
    className(const className&) = delete;              \
    className& operator=(const className&) = delete;   \
    className(className&&) = delete;                   \
    className& operator=(className&&) = delete

class NoCopyable {
protected:
    NoCopyable() = default;
    virtual ~NoCopyable() = default;

public:
    DISALLOW_COPY_AND_MOVE(NoCopyable);
};

}  // namespace MIVO

#endif  // MIVO_BASE_NOCOPYABLE_H
