#include "command_line_flags.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "vuebpf_utils.h"

using MIVO::Developtools::Vuebpf::StringSplit;

std::map<std::string, CommandLineFlags::MetaFlag>& CommandLineFlags::Registry()
{
    static std::map<std::string, MetaFlag> registry;
    return registry;
}

void CommandLineFlags::Register(const std::string& name, uint32_t type, void* data)
{
    auto& registry = Registry();
    if (registry.count(name) != 0) {
        std::cout << "CommandLineFlags WARN: flag " << name << " redefined" << std::endl;
        return;
    }
    registry[name] = MetaFlag {type, data};
}

template <>
CommandLineFlags::FlagRegesterer<std::string>::FlagRegesterer(const std::string& name, std::string& value)
{
    Register(name, STRING, &value);
}
template <>
CommandLineFlags::FlagRegesterer<bool>::FlagRegesterer(const std::string& name, bool& value)
{
    Register(name, BOOL, &value);
}
template <>
CommandLineFlags::FlagRegesterer<uint32_t>::FlagRegesterer(const std::string& name, uint32_t& value)
{
    Register(name, UINT32, &value);
}
template <>
CommandLineFlags::FlagRegesterer<std::vector<std::string>>::FlagRegesterer(const std::string& name,
                                                                         std::vector<std::string>& value)
{
    Register(name, STRING_LIST, &value);
}
template <>
CommandLineFlags::FlagRegesterer<std::vector<uint32_t>>::FlagRegesterer(const std::string& name,
                                                                      std::vector<uint32_t>& value)
{
    Register(name, UINT32_LIST, &value);
}

void CommandLineFlags::PrintArgFormat()
{
    std::cout << "Arguments Format: <command> -<character> <value> --<word>[-<word>] <value>" << std::endl;
}

namespace {
bool ToSigned(const std::string& text, int64_t& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(s, &end, 10);
    if (end == s || v == LLONG_MAX || v == LLONG_MIN) {
        return false;
    }
    out = v;
    return true;
}

bool ToUnsigned(const std::string& text, uint64_t& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(s, &end, 10);
    if (end == s || v == ULLONG_MAX) {
        return false;
    }
    out = v;
    return true;
}

bool ToDouble(const std::string& text, double& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    double v = strtod(s, &end);
    if (end == s || v == HUGE_VAL) {
        return false;
    }
    out = v;
    return true;
}

template <typename T>
bool StoreSigned(void* data, const std::string& text)
{
    int64_t v = 0;
    if (!ToSigned(text, v)) {
        return false;
    }
    *static_cast<T*>(data) = static_cast<T>(v);
    return true;
}

template <typename T>
bool StoreUnsigned(void* data, const std::string& text)
{
    uint64_t v = 0;
    if (!ToUnsigned(text, v)) {
        return false;
    }
    *static_cast<T*>(data) = static_cast<T>(v);
    return true;
}

template <typename T, bool SIGNED>
bool AppendList(void* data, const std::string& value)
{
    auto* list = static_cast<std::vector<T>*>(data);
    for (const auto& piece : StringSplit(value, ",")) {
        T item {};
        bool ok = SIGNED ? StoreSigned<T>(&item, piece) : StoreUnsigned<T>(&item, piece);
        if (!ok) {
            list->clear();
            return false;
        }
        list->push_back(item);
    }
    return true;
}

bool AppendDoubleList(void* data, const std::string& value)
{
    auto* list = static_cast<std::vector<double>*>(data);
    for (const auto& piece : StringSplit(value, ",")) {
        double item = 0;
        if (!ToDouble(piece, item)) {
            list->clear();
            return false;
        }
        list->push_back(item);
    }
    return true;
}

void PrintNumericError(const std::string& name, const std::string& value)
{
    std::cout << "CommandLineFlags ERROR: argument " << name
              << " of numeric type should only be assigned with number but " << value << " is given" << std::endl;
}
}  // namespace

bool CommandLineFlags::ParseValue(const std::string& name, const MetaFlag& flag, const std::string& value)
{
    bool ok = false;
    switch (flag.type_) {
        case BOOL:
            if (value == "true" || value == "false") {
                *static_cast<bool*>(flag.data_) = value == "true";
                return true;
            }
            std::cout << "CommandLineFlags ERROR: argument " << name
                      << " of bool type should only be assigned with 'true' or 'false' but " << value << " is given"
                      << std::endl;
            return false;
        case STRING:
            *static_cast<std::string*>(flag.data_) = value;
            return true;
        case STRING_LIST:
            for (const auto& piece : StringSplit(value, ",")) {
                static_cast<std::vector<std::string>*>(flag.data_)->push_back(piece);
            }
            return true;
        case INT8: ok = StoreSigned<int8_t>(flag.data_, value); break;
        case INT16: ok = StoreSigned<int16_t>(flag.data_, value); break;
        case INT32: ok = StoreSigned<int32_t>(flag.data_, value); break;
        case INT64: ok = StoreSigned<int64_t>(flag.data_, value); break;
        case UINT8: ok = StoreUnsigned<uint8_t>(flag.data_, value); break;
        case UINT16: ok = StoreUnsigned<uint16_t>(flag.data_, value); break;
        case UINT32: ok = StoreUnsigned<uint32_t>(flag.data_, value); break;
        case UINT64: ok = StoreUnsigned<uint64_t>(flag.data_, value); break;
        case DOUBLE: {
            double v = 0;
            ok = ToDouble(value, v);
            if (ok) {
                *static_cast<double*>(flag.data_) = v;
            }
            break;
        }
        case INT8_LIST_ALIAS:
        case INT8_LIST: ok = AppendList<int8_t, true>(flag.data_, value); break;
        case INT16_LIST: ok = AppendList<int16_t, true>(flag.data_, value); break;
        case INT32_LIST: ok = AppendList<int32_t, true>(flag.data_, value); break;
        case INT64_LIST: ok = AppendList<int64_t, true>(flag.data_, value); break;
        case UINT8_LIST: ok = AppendList<uint8_t, false>(flag.data_, value); break;
        case UINT16_LIST: ok = AppendList<uint16_t, false>(flag.data_, value); break;
        case UINT32_LIST: ok = AppendList<uint32_t, false>(flag.data_, value); break;
        case UINT64_LIST: ok = AppendList<uint64_t, false>(flag.data_, value); break;
        case DOUBLE_LIST: ok = AppendDoubleList(flag.data_, value); break;
        default:
            return false;
    }
    if (!ok) {
        PrintNumericError(name, value);
    }
    return ok;
}

int CommandLineFlags::ParseFlags(int* argc, char*** argv, bool removeFlags)
{
    int count = *argc;
    char** args = *argv;
    if (count % 2 == 0) {
        std::cout << "CommandLineFlags ERROE: incorrect number of arguments" << std::endl;
        PrintArgFormat();
        return -1;
    }
    if (count < 3) {
        return 0;
    }
    int index = 1;
    while (index < count - 1) {
        char* nameArg = args[index++];
        std::string name;
        if (nameArg != nullptr) {
            std::size_t dashes = 0;
            while (nameArg[dashes] == '-') {
                dashes++;
            }
            std::size_t rest = strlen(nameArg) - dashes;
            bool good = false;
            if (dashes == 1 && rest == 1) {
                name = nameArg + 1;
                good = true;
            } else if (dashes == 2 && rest >= 2 && strstr(nameArg + 2, "--") == nullptr) {
                for (char* p = nameArg + 2; *p != '\0'; ++p) {
                    if (*p == '-') {
                        *p = '_';
                    }
                }
                name = nameArg + 2;
                good = true;
            }
            if (!good) {
                std::cout << "CommandLineFlags ERROR: unrecognized argument format: " << nameArg << std::endl;
                PrintArgFormat();
                return -1;
            }
        }
        char* valueArg = args[index++];
        std::string value = valueArg == nullptr ? "" : valueArg;
        auto& registry = Registry();
        auto it = name.empty() ? registry.end() : registry.find(name);
        if (it == registry.end()) {
            continue;
        }
        if (removeFlags) {
            memset(nameArg, 0, strlen(nameArg));
            if (valueArg != nullptr) {
                memset(valueArg, 0, strlen(valueArg));
            }
        }
        if (!ParseValue(name, it->second, value)) {
            return -1;
        }
    }
    return 0;
}
