#ifndef QOLMA_QOLMARGS_H
#define QOLMA_QOLMARGS_H

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qolma {

enum class QolmArgType : uint8_t { STRING = 0, INT, DOUBLE, BOOL, LIST, UINT32, UINT64, COMPOUND, NONE };

using arg_list_t = std::vector<std::string>;

// Base of every option. Options are owned by the program, never by the
// parser, and are destroyed through their own type.
class QolmArgBase {
public:
    QolmArgBase(std::string name, std::string description, QolmArgType type)
        : name_(std::move(name)), description_(std::move(description)), type_(type)
    {
    }
    QolmArgBase(const QolmArgBase&) = delete;
    QolmArgBase& operator=(const QolmArgBase&) = delete;

    // Copies the default value into the current value; was_set_ is kept.
    virtual void ResetDefaultValue() = 0;

    std::string GetName() const { return name_; }
    const std::string& GetDescription() const { return description_; }
    QolmArgType GetType() const { return type_; }
    bool WasSet() const { return was_set_; }
    void SetWasSet(bool value) { was_set_ = value; }

protected:
    ~QolmArgBase() = default;
    void SetType(QolmArgType type) { type_ = type; }

private:
    std::string name_;
    std::string description_;
    QolmArgType type_;
    bool was_set_ = false;
};

template <typename T>
constexpr QolmArgType QolmArgTypeOf()
{
    if constexpr (std::is_same_v<T, std::string>) {
        return QolmArgType::STRING;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return QolmArgType::INT;
    } else if constexpr (std::is_same_v<T, double>) {
        return QolmArgType::DOUBLE;
    } else if constexpr (std::is_same_v<T, bool>) {
        return QolmArgType::BOOL;
    } else if constexpr (std::is_same_v<T, arg_list_t>) {
        return QolmArgType::LIST;
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return QolmArgType::UINT32;
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return QolmArgType::UINT64;
    } else {
        static_assert(sizeof(T) == 0, "unsupported option type");
        return QolmArgType::NONE;
    }
}

// An option holding a value of type T (string, int32_t, double, bool,
// arg_list_t, uint32_t or uint64_t).
template <typename T>
class QolmArg : public QolmArgBase {
public:
    QolmArg(std::string name, T default_value, std::string description)
        : QolmArgBase(std::move(name), std::move(description), QolmArgTypeOf<T>()),
          default_value_(default_value),
          value_(std::move(default_value))
    {
    }
    // A numeric option whose parsed value must lie in [min, max].
    QolmArg(std::string name, T default_value, std::string description, T min, T max)
        : QolmArg(std::move(name), std::move(default_value), std::move(description))
    {
        range_ = std::make_pair(min, max);
    }
    // A list option split at any character of delimiter.
    QolmArg(std::string name, T default_value, std::string description, std::string delimiter)
        : QolmArg(std::move(name), std::move(default_value), std::move(description))
    {
        delimiter_ = std::move(delimiter);
    }
    ~QolmArg() = default;

    void ResetDefaultValue() override { value_ = default_value_; }

    const T& GetValue() const { return value_; }
    const T& GetDefaultValue() const { return default_value_; }
    void SetValue(T value) { value_ = std::move(value); }
    const std::optional<std::pair<T, T>>& GetRange() const { return range_; }
    void SetRange(T min, T max) { range_ = std::make_pair(min, max); }
    const std::optional<std::string>& GetDelimiter() const { return delimiter_; }
    void SetDelimiter(std::string delimiter) { delimiter_ = std::move(delimiter); }

private:
    T default_value_;
    T value_;
    std::optional<std::pair<T, T>> range_;
    std::optional<std::string> delimiter_;
};

// An option with sub-arguments, written --name:sub=value,flag. Its bool
// value tells whether it was given. The sub-arguments are not owned.
class QolmArgCompound : public QolmArg<bool> {
public:
    QolmArgCompound(std::string name, std::string description, std::vector<QolmArgBase*> subarguments)
        : QolmArg<bool>(std::move(name), false, std::move(description)), subarguments_(std::move(subarguments))
    {
        SetType(QolmArgType::COMPOUND);
    }

    // The first sub-argument named exactly name, or null.
    QolmArgBase* FindSubArg(std::string_view name) const;
    const std::vector<QolmArgBase*>& GetSubArguments() const { return subarguments_; }

private:
    std::vector<QolmArgBase*> subarguments_;
};

class QolmArgParser {
public:
    QolmArgParser() = default;
    QolmArgParser(const QolmArgParser&) = delete;
    QolmArgParser& operator=(const QolmArgParser&) = delete;

    // Registers an option; false (and an error line) for null or a duplicate name.
    bool Add(QolmArgBase* arg);
    // Parses argv[1..argc-1] into the options; false when any error was met.
    bool Parse(int argc, const char* const argv[]);
    // "--name: description" lines in name order, then the tail arguments.
    std::string GetHelpString() const;

    const std::string& GetErrorString() const { return errors_; }
    void EnableTail() { tail_enabled_ = true; }
    void DisableTail() { tail_enabled_ = false; }
    bool IsTailEnabled() const { return tail_enabled_; }
    void PushBackTail(QolmArgBase* arg) { tail_arguments_.push_back(arg); }
    void EnableRemainder() { remainder_enabled_ = true; }
    void DisableRemainder() { remainder_enabled_ = false; }
    const arg_list_t& GetRemainder() const { return remainder_words_; }

private:
    struct QolmArgPtrComparator {
        using is_transparent = void;
        bool operator()(const QolmArgBase* lhs, const QolmArgBase* rhs) const
        {
            return lhs->GetName() < rhs->GetName();
        }
        bool operator()(const QolmArgBase* lhs, std::string_view rhs) const { return lhs->GetName() < rhs; }
        bool operator()(std::string_view lhs, const QolmArgBase* rhs) const { return lhs < rhs->GetName(); }
    };

    void InitDefault();
    bool ParseArgs();
    QolmArgBase* ParseNextArg();
    QolmArgBase* ParseNextRegularArg();
    size_t ParseNextParam(QolmArgBase* arg, const std::string& text);
    void ParseTail();
    void ParseRemainder();
    QolmArgBase* ParseCompoundArg(const std::string& text, size_t colon);
    bool ParseSubArgument(QolmArgCompound* compound, const std::string& text);
    size_t ParseIntArgParam(QolmArg<int32_t>* arg, const std::string& text);
    size_t ParseDoubleArgParam(QolmArg<double>* arg, const std::string& text);
    size_t ParseUint32ArgParam(QolmArg<uint32_t>* arg, const std::string& text);
    size_t ParseUint64ArgParam(QolmArg<uint64_t>* arg, const std::string& text);
    size_t ParseListArgParam(QolmArg<arg_list_t>* arg, const std::string& text);
    size_t ParseBoolArgParam(QolmArg<bool>* arg, const std::string& text, bool is_tail);
    void SetBoolUnexpectedValueError(QolmArg<bool>* arg, const std::string& text);
    // Dispatches a value of one of the kinds STRING to UINT64 (a tail
    // argument or an option); 0 for any other kind.
    size_t ParseValueByKind(QolmArgBase* arg, const std::string& text, bool is_tail);
    QolmArgBase* FindOption(std::string_view name) const;
    void AppendInvalidValue(const QolmArgBase* arg, const std::string& text);
    void AppendOutOfRange(const QolmArgBase* arg, const std::string& text);

    arg_list_t words_;
    size_t word_index_ = 0;
    std::string errors_;
    bool tail_enabled_ = false;
    bool remainder_enabled_ = false;
    bool joined_value_ = false;
    bool tail_done_ = false;
    std::set<QolmArgBase*, QolmArgPtrComparator> options_;
    std::vector<QolmArgBase*> tail_arguments_;
    arg_list_t remainder_words_;
};

}  // namespace qolma

#endif  // QOLMA_QOLMARGS_H
