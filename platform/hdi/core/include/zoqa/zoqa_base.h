// Base of every hardware-interface object: the interface classes, the
// local objects that implement them and the proxies of objects in other
// processes. Reference counted; RefBase is a virtual base so an object may
// implement several interfaces.
#ifndef MIVO_PLATFORM_ZOQA_BASE_H
#define MIVO_PLATFORM_ZOQA_BASE_H

#include <string>

#include "refbase.h"

namespace MIVO {
namespace ZOQA {

class ZoqaBase : public virtual RefBase {
public:
    ZoqaBase() = default;
    ~ZoqaBase() override = default;
    ZoqaBase(const ZoqaBase&) = delete;
    ZoqaBase& operator=(const ZoqaBase&) = delete;

    // True for a proxy of an object in another process.
    virtual bool IsProxy() { return false; }
    // The interface descriptor; empty for the base.
    virtual const std::u16string GetDesc() { return u""; }
};

}  // namespace ZOQA
}  // namespace MIVO

// Declares an interface's descriptor: the static GetDescriptor and the
// GetDesc override.
#define DECLARE_ZOQA_DESCRIPTOR(DESCRIPTOR)                          \
    static const std::u16string& GetDescriptor()                     \
    {                                                                \
        static const std::u16string descriptor(DESCRIPTOR);          \
        return descriptor;                                           \
    }                                                                \
    const std::u16string GetDesc() override { return GetDescriptor(); }

#endif
