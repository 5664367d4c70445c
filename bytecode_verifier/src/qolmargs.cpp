/*
 * Parses command-line words into typed argument objects that the caller owns and registers. Parse
 * copies the words, then ParseArgs loops: ParseNextArg recognises the option and moves word_index_
 * to its value, and ParseNextParam stores that value and returns how many words it used. Tail
 * arguments, the remainder after "--" and compound options with sub-arguments have their own
 * paths. These methods share word_index_, joined_value_ and errors_; any text in errors_ stops the
 * loop and makes Parse return false.
 */
#include "qolma/qolmargs.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qolma {

namespace {

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsLowerHex(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'f'); }
// compare clamps to the length of text, so text shorter than the prefix is simply unequal.
bool StartsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Accumulates digits of base into a 64-bit value; false on overflow.
bool AccumulateDigits(std::string_view digits, uint64_t base, uint64_t* out)
{
    uint64_t value = 0;
    for (char c : digits) {
        uint64_t digit = IsDecimal(c) ? static_cast<uint64_t>(c - '0') : static_cast<uint64_t>(c - 'a' + 10);
        // Tests before multiplying, so value never wraps. In base 10, 1844674407370955161 may
        // still take the digit 5, which gives the 64-bit maximum, but a 6 is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / base) {
            return false;
        }
        value = value * base + digit;
    }
    *out = value;
    return true;
}

// Accepts plain decimal, or lower-case hex after "0x": "0x1f" gives 31, while "0x1F", "+5" and
// "-5" are refused. out is written only on success.
bool ParseUnsigned(const std::string& text, uint64_t* out)
{
    if (StartsWith(text, "0x")) {
        std::string_view digits = std::string_view(text).substr(2);
        for (char c : digits) {
            if (!IsLowerHex(c)) {
                return false;
            }
        }
        return AccumulateDigits(digits, 16, out);
    }
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!IsDecimal(c)) {
            return false;
        }
    }
    return AccumulateDigits(text, 10, out);
}

[[noreturn]] void AbortInternal()
{
    std::fputs("This line should be unreachable\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

QolmArgBase* QolmArgCompound::FindSubArg(std::string_view name) const
{
    for (QolmArgBase* arg : subarguments_) {
        if (arg->GetName() == name) {
            return arg;
        }
    }
    return nullptr;
}

// Stores the pointer without taking ownership. The set refuses an argument equivalent to one
// already present. Parse clears errors_ at its start, so the returned bool is the lasting sign of
// a failed Add.
bool QolmArgParser::Add(QolmArgBase* arg)
{
    if (arg == nullptr) {
        errors_ += "qolmargs: Can't add `nullptr` as an argument\n";
        return false;
    }
    if (!options_.insert(arg).second) {
        errors_ += "qolmargs: Argument " + arg->GetName() + " has duplicate\n";
        return false;
    }
    return true;
}

bool QolmArgParser::Parse(int argc, const char* const argv[])
{
    InitDefault();
    for (int i = 1; i < argc; ++i) {
        words_.emplace_back(argv[i]);
    }
    return ParseArgs();
}

void QolmArgParser::InitDefault()
{
    joined_value_ = false;
    tail_done_ = false;
    words_.clear();
    word_index_ = 0;
    errors_.clear();
    // Only tail arguments go back to their defaults here; the values of named options are left as
    // they are.
    for (QolmArgBase* arg : tail_arguments_) {
        // This comparison, used in several places, relies on the enum order: the kinds that take a
        // value must sort at or below UINT64.
        if (arg->GetType() <= QolmArgType::UINT64) {
            arg->ResetDefaultValue();
        }
    }
    remainder_words_.clear();
}

bool QolmArgParser::ParseArgs()
{
    while (word_index_ < words_.size()) {
        QolmArgBase* arg = ParseNextArg();
        // On an error word_index_ may not have moved, so going on could read the same word
        // forever.
        if (!errors_.empty()) {
            return false;
        }
        // The index is tested again because the tail, remainder and compound paths may already
        // have used the last word.
        if (word_index_ < words_.size()) {
            word_index_ += ParseNextParam(arg, words_[word_index_]);
        }
        if (!errors_.empty()) {
            return false;
        }
    }
    return true;
}

// Returns the option whose value is still to be read, or null when the word was handled completely
// or caused an error. A lone "--" is not longer than two characters and so falls through to the
// remainder case.
QolmArgBase* QolmArgParser::ParseNextArg()
{
    joined_value_ = false;
    const std::string& word = words_[word_index_];
    if (word.size() > 2 && StartsWith(word, "--")) {
        return ParseNextRegularArg();
    }
    if (word == "--") {
        if (remainder_enabled_) {
            ++word_index_;
            ParseRemainder();
        } else {
            errors_ += "qolmargs: Remainder arguments are not enabled\n";
            errors_ += "qolmargs: Remainder found at literal \"" + word + "\"\n";
        }
        return nullptr;
    }
    if (!tail_enabled_) {
        errors_ += "qolmargs: Tail arguments are not enabled\n";
        errors_ += "qolmargs: Tail found at literal \"" + word + "\"\n";
        return nullptr;
    }
    if (tail_done_) {
        errors_ += "qolmargs: Too many tail arguments\n";
        return nullptr;
    }
    ParseTail();
    // Words left after the tail are acceptable only if "--" comes next or a remainder is enabled.
    if (word_index_ < words_.size() && words_[word_index_] != "--" && !remainder_enabled_) {
        errors_ += "qolmargs: Too many tail arguments given\n";
    }
    return nullptr;
}

QolmArgBase* QolmArgParser::ParseNextRegularArg()
{
    // A copy is needed, since the slot in words_ may be overwritten below while word is still in
    // use.
    std::string word = words_[word_index_];
    size_t equal = word.find('=');
    size_t colon = word.find(':');
    // Whichever sign comes first decides: "--a:b=c" is a compound option with a sub-argument,
    // while "--a=b:c" gives option a the value "b:c".
    if (colon != std::string::npos && (equal == std::string::npos || colon < equal)) {
        return ParseCompoundArg(word.substr(2), colon - 2);
    }
    std::string name;
    if (equal != std::string::npos) {
        joined_value_ = true;
        name = word.substr(2, equal - 2);
        // The value replaces the whole word, so ParseNextParam finds it at word_index_ just as it
        // would find a separate word. "--name=x" leaves "x" here.
        words_[word_index_] = word.substr(equal + 1);
    } else {
        name = word.substr(2);
        if (word_index_ + 1 < words_.size()) {
            ++word_index_;
        } else {
            // An option at the end has no following word, so its own slot becomes an empty value.
            // A boolean reads that as true, and a string argument is set to empty text.
            words_[word_index_].clear();
        }
    }
    QolmArgBase* arg = FindOption(name);
    if (arg == nullptr) {
        errors_ += "qolmargs: Invalid option \"" + name + "\"\n";
        return nullptr;
    }
    if (arg->GetType() == QolmArgType::COMPOUND) {
        if (joined_value_) {
            errors_ += "qolmargs: Compound option can not be explicitly set \"" + name + "\"\n";
            return nullptr;
        }
        // Naming a compound option without sub-arguments is enough to switch it on.
        static_cast<QolmArgCompound*>(arg)->SetValue(true);
        arg->SetWasSet(true);
    }
    return arg;
}

// Returns the number of words used, which the caller adds to word_index_. Text that a parser
// rejects is reported through errors_, not through this count.
size_t QolmArgParser::ParseValueByKind(QolmArgBase* arg, const std::string& text, bool is_tail)
{
    switch (arg->GetType()) {
        case QolmArgType::STRING:
            static_cast<QolmArg<std::string>*>(arg)->SetValue(text);
            arg->SetWasSet(true);
            return 1;
        case QolmArgType::INT:
            return ParseIntArgParam(static_cast<QolmArg<int32_t>*>(arg), text);
        case QolmArgType::DOUBLE:
            return ParseDoubleArgParam(static_cast<QolmArg<double>*>(arg), text);
        case QolmArgType::BOOL:
            return ParseBoolArgParam(static_cast<QolmArg<bool>*>(arg), text, is_tail);
        case QolmArgType::LIST:
            return ParseListArgParam(static_cast<QolmArg<arg_list_t>*>(arg), text);
        case QolmArgType::UINT32:
            return ParseUint32ArgParam(static_cast<QolmArg<uint32_t>*>(arg), text);
        case QolmArgType::UINT64:
            return ParseUint64ArgParam(static_cast<QolmArg<uint64_t>*>(arg), text);
        default:
            return 0;
    }
}

size_t QolmArgParser::ParseNextParam(QolmArgBase* arg, const std::string& text)
{
    if (arg == nullptr || word_index_ >= words_.size()) {
        return 0;
    }
    if (arg->GetType() <= QolmArgType::UINT64) {
        return ParseValueByKind(arg, text, false);
    }
    if (arg->GetType() == QolmArgType::COMPOUND) {
        // A compound takes no value, so a following word is left for the next round. Empty text,
        // such as the slot cleared for a final option, is used up here, or it would be parsed
        // again as a tail word.
        return text.empty() ? 1 : 0;
    }
    errors_ += "qolmargs: Invalid option type: \"" + arg->GetName() + "\"\n";
    AbortInternal();
}

// Hands words to the tail arguments in their registered order, stopping when either runs out or an
// error appears. Arguments without a word keep the defaults set by InitDefault.
void QolmArgParser::ParseTail()
{
    for (QolmArgBase* arg : tail_arguments_) {
        if (word_index_ >= words_.size() || !errors_.empty()) {
            break;
        }
        if (arg->GetType() > QolmArgType::UINT64) {
            errors_ += "qolmargs: Invalid tail option type: \"" + arg->GetName() + "\"\n";
            AbortInternal();
        }
        word_index_ += ParseValueByKind(arg, words_[word_index_], true);
    }
    tail_done_ = true;
}

void QolmArgParser::ParseRemainder()
{
    // Everything after "--" is copied unparsed, even words that look like options, and moving the
    // index to the end finishes ParseArgs.
    remainder_words_.assign(words_.begin() + static_cast<std::ptrdiff_t>(word_index_), words_.end());
    word_index_ = words_.size();
}

// text has lost its leading "--", and colon is an index into the shortened text. For "--opt:a,b=3"
// it is "opt:a,b=3" with colon 3, and ParseSubArgument gets "a" and then "b=3". A comma always
// separates, so a sub-argument's value cannot contain one.
QolmArgBase* QolmArgParser::ParseCompoundArg(const std::string& text, size_t colon)
{
    std::string name = text.substr(0, colon);
    QolmArgBase* arg = FindOption(name);
    // A registered option that is not a compound has no sub-argument list.
    if (arg == nullptr || arg->GetType() != QolmArgType::COMPOUND) {
        errors_ += "qolmargs: Invalid option \"" + name + "\"\n";
        return nullptr;
    }
    auto* compound = static_cast<QolmArgCompound*>(arg);
    compound->SetValue(true);
    compound->SetWasSet(true);
    std::string rest = text.substr(colon + 1);
    size_t start = 0;
    while (true) {
        size_t comma = rest.find(',', start);
        if (comma == std::string::npos) {
            std::string last = rest.substr(start);
            // An empty last piece is allowed, so "--opt:" and a trailing comma pass. An empty
            // piece before a comma is still looked up as a name.
            if (!last.empty() && !ParseSubArgument(compound, last)) {
                return nullptr;
            }
            break;
        }
        if (!ParseSubArgument(compound, rest.substr(start, comma - start))) {
            return nullptr;
        }
        start = comma + 1;
    }
    // Advanced only after the sub-arguments are read, because ParseNextParam returns without
    // storing anything once the index is past the end.
    ++word_index_;
    return compound;
}

bool QolmArgParser::ParseSubArgument(QolmArgCompound* compound, const std::string& text)
{
    size_t equal = text.find('=');
    // Without '=' equal is npos, and substr then takes the whole text as the name.
    std::string name = text.substr(0, equal);
    QolmArgBase* sub = compound->FindSubArg(name);
    if (sub == nullptr) {
        errors_ += "qolmargs: Invalid sub-argument \"" + name + "\"\n";
        return false;
    }
    if (equal == std::string::npos) {
        if (sub->GetType() == QolmArgType::BOOL) {
            static_cast<QolmArg<bool>*>(sub)->SetValue(true);
            sub->SetWasSet(true);
            return true;
        }
        errors_ += "qolmargs: Only boolean arguments might have no value \"" + name + "\"\n";
        return false;
    }
    // The returned count is dropped: the text is part of the compound's own word, which the caller
    // skips as a whole.
    ParseNextParam(sub, text.substr(equal + 1));
    return errors_.empty();
}

void QolmArgParser::AppendInvalidValue(const QolmArgBase* arg, const std::string& text)
{
    errors_ += "qolmargs: \"" + arg->GetName() + "\" argument has invalid parameter value \"" + text + "\"\n";
}

void QolmArgParser::AppendOutOfRange(const QolmArgBase* arg, const std::string& text)
{
    errors_ += "qolmargs: \"" + arg->GetName() + "\" argument has out of range parameter value \"" + text + "\"\n";
}

// Stores the value only after the syntax, 32-bit and range checks pass. Rejected text still
// returns 1, and the message in errors_ is what stops parsing.
size_t QolmArgParser::ParseIntArgParam(QolmArg<int32_t>* arg, const std::string& text)
{
    uint64_t magnitude = 0;
    bool negative = false;
    bool valid = false;
    if (StartsWith(text, "0x")) {
        // Only decimal digits are accepted after "0x", read in base 16.
        std::string_view digits = std::string_view(text).substr(2);
        valid = true;
        for (char c : digits) {
            valid = valid && IsDecimal(c);
        }
        valid = valid && AccumulateDigits(digits, 16, &magnitude);
    } else {
        std::string_view digits = text;
        if (!digits.empty() && digits[0] == '-') {
            negative = true;
            digits.remove_prefix(1);
        }
        valid = !digits.empty();
        for (char c : digits) {
            valid = valid && IsDecimal(c);
        }
        valid = valid && AccumulateDigits(digits, 10, &magnitude);
    }
    constexpr uint64_t MAX_POSITIVE = std::numeric_limits<int32_t>::max();
    // A negative number may be one larger in magnitude: "-2147483648" is accepted and "2147483648"
    // is not.
    if (!valid || magnitude > MAX_POSITIVE + (negative ? 1 : 0)) {
        AppendInvalidValue(arg, text);
        return 1;
    }
    // Negated in 64 bits, because 2147483648 does not fit in an int32_t.
    int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    const auto& range = arg->GetRange();
    if (range && (value < range->first || value > range->second)) {
        AppendOutOfRange(arg, text);
        return 1;
    }
    arg->SetValue(static_cast<int32_t>(value));
    arg->SetWasSet(true);
    return 1;
}

size_t QolmArgParser::ParseDoubleArgParam(QolmArg<double>* arg, const std::string& text)
{
    std::string_view body = text;
    if (!body.empty() && body[0] == '-') {
        body.remove_prefix(1);
    }
    bool has_digit = false;
    bool valid = true;
    for (char c : body) {
        // Only digits and dots may follow an optional minus, so exponents, "inf" and "nan" are
        // refused. At least one digit is required, which rules out "." and "-".
        has_digit = has_digit || IsDecimal(c);
        valid = valid && (IsDecimal(c) || c == '.');
    }
    double value = 0;
    if (valid && has_digit) {
        // The longest leading decimal number: "1.2.3" reads as 1.2.
        auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
        // A number outside the range of double is also reported as an invalid value.
        valid = result.ec == std::errc();
    }
    if (!valid || !has_digit) {
        AppendInvalidValue(arg, text);
        return 1;
    }
    arg->SetValue(value);
    arg->SetWasSet(true);
    return 1;
}

size_t QolmArgParser::ParseUint32ArgParam(QolmArg<uint32_t>* arg, const std::string& text)
{
    uint64_t value = 0;
    // A numeral beyond 32 bits is rejected rather than cut to its low bits.
    if (!ParseUnsigned(text, &value) || value > std::numeric_limits<uint32_t>::max()) {
        AppendInvalidValue(arg, text);
        return 1;
    }
    const auto& range = arg->GetRange();
    // Both ends of the range are allowed. The comparison uses the 64-bit value, before it is
    // narrowed.
    if (range && (value < range->first || value > range->second)) {
        AppendOutOfRange(arg, text);
        return 1;
    }
    arg->SetValue(static_cast<uint32_t>(value));
    arg->SetWasSet(true);
    return 1;
}

size_t QolmArgParser::ParseUint64ArgParam(QolmArg<uint64_t>* arg, const std::string& text)
{
    uint64_t value = 0;
    if (!ParseUnsigned(text, &value)) {
        AppendInvalidValue(arg, text);
        return 1;
    }
    const auto& range = arg->GetRange();
    if (range && (value < range->first || value > range->second)) {
        AppendOutOfRange(arg, text);
        return 1;
    }
    arg->SetValue(value);
    arg->SetWasSet(true);
    return 1;
}

// Repeating the option appends to the list, while the first use starts from an empty list and so
// replaces the default. Without a delimiter the whole text becomes one element.
size_t QolmArgParser::ParseListArgParam(QolmArg<arg_list_t>* arg, const std::string& text)
{
    arg_list_t list = arg->WasSet() ? arg->GetValue() : arg_list_t {};
    const auto& delimiter = arg->GetDelimiter();
    size_t first = delimiter ? text.find_first_of(*delimiter) : std::string::npos;
    if (first == std::string::npos) {
        list.push_back(text);
    } else {
        // Text before the first separator is added even when empty, so with "," as delimiter ",a"
        // gives "" and "a".
        list.push_back(text.substr(0, first));
        size_t pos = first;
        while (true) {
            // Skips a whole run of separators: with ",", "a,,b" gives "a" and "b" with nothing
            // between them.
            pos = text.find_first_not_of(*delimiter, pos);
            if (pos == std::string::npos) {
                break;  // a trailing run of separators adds no element
            }
            size_t next = text.find_first_of(*delimiter, pos);
            list.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
            if (next == std::string::npos) {
                break;
            }
            pos = next;
        }
    }
    arg->SetValue(std::move(list));
    arg->SetWasSet(true);
    return 1;
}

// A named boolean may appear alone, so a separate word is used up only if it is a recognised
// value: "--flag off" uses both words, while "--flag file" sets true and leaves "file" for the
// next round. After '=' the text must be a recognised value.
size_t QolmArgParser::ParseBoolArgParam(QolmArg<bool>* arg, const std::string& text, bool is_tail)
{
    std::optional<bool> meaning;
    if (text == "1" || text == "on" || text == "true") {
        meaning = true;
    } else if (text == "0" || text == "off" || text == "false") {
        meaning = false;
    }
    // A tail boolean has no name on the command line, so its word must itself spell a value.
    if (is_tail) {
        if (meaning) {
            arg->SetValue(*meaning);
            arg->SetWasSet(true);
            return 1;
        }
        errors_ += "qolmargs: Tail argument " + arg->GetName() + " has unexpected parameter value " + text + "\n";
        arg->ResetDefaultValue();
        return 0;
    }
    arg->SetValue(true);
    arg->SetWasSet(true);
    // The text is the next option, not a value, so it must stay unread unless it was joined with
    // '='.
    if (StartsWith(text, "--")) {
        if (joined_value_) {
            SetBoolUnexpectedValueError(arg, text);
        }
        return 0;
    }
    if (text.empty()) {
        if (joined_value_) {
            SetBoolUnexpectedValueError(arg, text);
        }
        // Uses up the empty word, which would otherwise be parsed again as a tail argument.
        return 1;
    }
    if (meaning) {
        arg->SetValue(*meaning);
        return 1;
    }
    if (joined_value_) {
        SetBoolUnexpectedValueError(arg, text);
    }
    return 0;
}

void QolmArgParser::SetBoolUnexpectedValueError(QolmArg<bool>* arg, const std::string& text)
{
    errors_ += "qolmargs: Bool argument " + arg->GetName() + " has unexpected parameter value " + text + "\n";
    // The caller has already set the argument to true, so the default is put back along with the
    // error.
    arg->ResetDefaultValue();
}

// The set is searched by name directly, without building a temporary argument.
QolmArgBase* QolmArgParser::FindOption(std::string_view name) const
{
    auto it = options_.find(name);
    return it == options_.end() ? nullptr : *it;
}

// Named options appear in the order of the set, and tail arguments in their registered order
// without the leading dashes.
std::string QolmArgParser::GetHelpString() const
{
    std::string help;
    for (const QolmArgBase* arg : options_) {
        help += "--" + arg->GetName() + ": " + arg->GetDescription() + "\n";
        if (arg->GetType() == QolmArgType::COMPOUND) {
            help += "  Sub arguments:\n";
            for (const QolmArgBase* sub : static_cast<const QolmArgCompound*>(arg)->GetSubArguments()) {
                help += "    " + sub->GetName() + ": " + sub->GetDescription() + "\n";
            }
        }
    }
    if (!tail_arguments_.empty()) {
        help += "Tail arguments:\n";
        for (const QolmArgBase* arg : tail_arguments_) {
            help += arg->GetName() + ": " + arg->GetDescription() + "\n";
        }
    }
    return help;
}

}  // namespace qolma
