// The profiler's writer interface.
#ifndef MIVO_PROFILER_WRITER_H
#define MIVO_PROFILER_WRITER_H

#include <cstddef>
#include <cstdint>

// A subclass must supply Write and Flush. The other calls default to doing nothing or returning
// null, so users of GetCtx and StartReport must expect null.
class Writer {
public:
    virtual ~Writer() = default;
    virtual long Write(const void* data, size_t size) = 0;
    virtual bool Flush() = 0;
    virtual void ResetPos() {}
    virtual void UseMemory(int) {}
    virtual void FinishReport(int) {}
    virtual void SetClockId(int) {}
    virtual void* GetCtx() { return nullptr; }
    virtual void* StartReport() { return nullptr; }
};

#endif  // MIVO_PROFILER_WRITER_H
