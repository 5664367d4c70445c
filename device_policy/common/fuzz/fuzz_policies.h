// Records over every stock serializer and every listener form, for the
// fuzz targets. Each member keeps the request's value: B as it is, C also
// into the reply, D as the new current value.
#ifndef MIVO_DEVICE_POLICY_FUZZ_POLICIES_H
#define MIVO_DEVICE_POLICY_FUZZ_POLICIES_H

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "array_string_serializer.h"
#include "bool_serializer.h"
#include "int_serializer.h"
#include "iplugin_manager.h"
#include "iplugin_template.h"
#include "long_serializer.h"
#include "map_string_serializer.h"
#include "string_serializer.h"
#ifdef MIVO_FUZZ_APP_INSTALL
#include "install_param_serializer.h"
#endif

namespace MIVO {
namespace ZAZ {
namespace fuzz {

using StringMap = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

// Declared but not defined, so a data type without a specialization below fails to compile instead
// of running with the wrong serializer.
template <typename DataT>
struct StockSerializer;
template <>
struct StockSerializer<bool> {
    using type = BoolSerializer;
};
template <>
struct StockSerializer<int32_t> {
    using type = IntSerializer;
};
template <>
struct StockSerializer<int64_t> {
    using type = LongSerializer;
};
template <>
struct StockSerializer<std::string> {
    using type = StringSerializer;
};
template <>
struct StockSerializer<Strings> {
    using type = ArrayStringSerializer;
};
template <>
struct StockSerializer<StringMap> {
    using type = MapStringSerializer;
};

#ifdef MIVO_FUZZ_APP_INSTALL
template <>
struct StockSerializer<InstallParam> {
    using type = InstallParamSerializer;
};
template <>
struct StockSerializer<UninstallParam> {
    using type = UninstallParamSerializer;
};
#endif

// Gives the serializer as its base type, so templates over DataT need not name the concrete class.
template <typename DataT>
std::shared_ptr<PolicySerializer<DataT>> SerializerOf()
{
    return StockSerializer<DataT>::type::GetInstance();
}

// Each pair of DataT and Form is a separate class, but the policy name depends on Form alone: bool
// and Strings with form D are both "fuzz_D". Anything stored under that name must be cleared
// before another data type uses it.
template <typename DataT, char Form>
class FuzzPlugin : public PluginSingleton<FuzzPlugin<DataT, Form>, DataT> {
public:
    using Self = FuzzPlugin<DataT, Form>;
    void InitPlugin(std::shared_ptr<IPluginTemplate<Self, DataT>> ptr) override
    {
        // Code 1 matches the low bits of the function code in fuzz_policy_request.cpp, where
        // operate field 2 gives (2 << 16) | 1 = 0x20001.
        ptr->InitAttribute(1, std::string("fuzz_") + Form, "mivo.permission.FUZZ",
                           IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true);
        ptr->SetSerializer(SerializerOf<DataT>());
        // Set and remove share one listener, so both operations exercise the same form.
        for (FuncOperateType type : {FuncOperateType::SET, FuncOperateType::REMOVE}) {
            // The listener forms differ in signature; if constexpr instantiates only the chosen
            // registration. Any Form other than A, B or C falls through to D.
            if constexpr (Form == 'A') {
                ptr->SetOnHandlePolicyListener(&Self::OnA, type);
            } else if constexpr (Form == 'B') {
                ptr->SetOnHandlePolicyListener(&Self::OnB, type);
            } else if constexpr (Form == 'C') {
                ptr->SetOnHandlePolicyListener(&Self::OnC, type);
            } else {
                ptr->SetOnHandlePolicyListener(&Self::OnD, type);
            }
        }
        ptr->SetOnAdminRemoveListener(&Self::OnAdminRemove);
        ptr->SetOnAdminRemoveDoneListener(&Self::OnAdminRemoveDone);
    }
    // Receives no value, which is why the request target skips its readable-text check for this
    // form.
    ErrCode OnA() { return ERR_OK; }
    ErrCode OnB(DataT& value)
    {
        (void)value;
        return ERR_OK;
    }
    ErrCode OnC(DataT& value, MessageParcel& reply)
    {
        // Uses the same serializer as the record, so the reply has the encoding of DataT.
        SerializerOf<DataT>()->WritePolicy(reply, value);
        return ERR_OK;
    }
    ErrCode OnD(DataT& value, DataT& current, int32_t userId)
    {
        (void)userId;
        // Replaces the current value outright, without merging. The request target exempts this
        // form from its changed-flag check.
        current = value;
        return ERR_OK;
    }
    // Accepts every removal and leaves the value as it was passed in.
    ErrCode OnAdminRemove(const std::string&, DataT&, int32_t) { return ERR_OK; }
    void OnAdminRemoveDone(const std::string&, DataT&, int32_t) {}
};

// Stops the run: a property every input must keep does not hold.
inline void Check(bool holds, const char* what)
{
    // Unlike assert, this check stays active when NDEBUG is defined, and abort makes the fuzzer
    // report the input as a crash.
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

}  // namespace fuzz
}  // namespace ZAZ
}  // namespace MIVO

#endif
