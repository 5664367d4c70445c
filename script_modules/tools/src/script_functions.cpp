#include "script_modules/script_functions.h"

#include <cctype>
#include <set>

namespace script_modules {
namespace {

struct Token {
    enum class Kind { IDENT, PUNCT, STRING, NUMBER, TEMPLATE, REGEX } kind;
    std::string text;  // identifier, punctuator, or string contents
    bool newline_before = false;
    size_t line = 1;
};

bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsIdentPart(char c)
{
    return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

// Splits a script into the tokens the rule needs. Comments, strings,
// template literals (with their substitutions) and regular expressions
// become single tokens or vanish, so that their braces never count.
class Scanner {
public:
    explicit Scanner(std::string_view source) : src_(source) {}

    bool Run(std::vector<Token>* tokens, std::string* error)
    {
        bool newline = false;
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\n') {
                ++line_;
                newline = true;
                ++pos_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
                continue;
            }
            if (c == '/' && Peek(1) == '/') {
                while (pos_ < src_.size() && src_[pos_] != '\n') {
                    ++pos_;
                }
                continue;
            }
            if (c == '/' && Peek(1) == '*') {
                if (!SkipBlockComment(&newline)) {
                    return Fail(error, "unterminated comment");
                }
                continue;
            }
            Token token;
            token.newline_before = newline;
            token.line = line_;
            newline = false;
            if (c == '"' || c == '\'') {
                token.kind = Token::Kind::STRING;
                if (!ScanString(c, &token.text)) {
                    return Fail(error, "unterminated string");
                }
            } else if (c == '`') {
                token.kind = Token::Kind::TEMPLATE;
                if (!SkipTemplate()) {
                    return Fail(error, too_deep_ ? "template literals nested too deeply" : "unterminated template literal");
                }
            } else if (c == '/' && RegexAllowed(*tokens)) {
                token.kind = Token::Kind::REGEX;
                if (!SkipRegex()) {
                    return Fail(error, "unterminated regular expression");
                }
            } else if (IsIdentStart(c)) {
                token.kind = Token::Kind::IDENT;
                while (pos_ < src_.size() && IsIdentPart(src_[pos_])) {
                    token.text += src_[pos_++];
                }
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && std::isdigit(static_cast<unsigned char>(Peek(1))))) {
                token.kind = Token::Kind::NUMBER;
                while (pos_ < src_.size() && (IsIdentPart(src_[pos_]) || src_[pos_] == '.')) {
                    token.text += src_[pos_++];
                }
            } else {
                token.kind = Token::Kind::PUNCT;
                token.text = std::string(1, c);
                ++pos_;
            }
            tokens->push_back(std::move(token));
        }
        return true;
    }

private:
    char Peek(size_t ahead) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }

    bool Fail(std::string* error, const std::string& what)
    {
        *error = "line " + std::to_string(start_line_) + ": " + what;
        return false;
    }

    bool SkipBlockComment(bool* newline)
    {
        start_line_ = line_;
        pos_ += 2;
        while (pos_ + 1 < src_.size() && !(src_[pos_] == '*' && src_[pos_ + 1] == '/')) {
            if (src_[pos_] == '\n') {
                ++line_;
                *newline = true;
            }
            ++pos_;
        }
        if (pos_ + 1 >= src_.size()) {
            return false;
        }
        pos_ += 2;
        return true;
    }

    bool ScanString(char quote, std::string* text)
    {
        start_line_ = line_;
        ++pos_;
        while (pos_ < src_.size() && src_[pos_] != quote) {
            if (src_[pos_] == '\n') {
                return false;
            }
            if (src_[pos_] == '\\' && pos_ + 1 < src_.size()) {
                if (src_[pos_ + 1] == '\n') {
                    ++line_;
                }
                *text += src_[pos_ + 1];
                pos_ += 2;
                continue;
            }
            *text += src_[pos_++];
        }
        if (pos_ >= src_.size()) {
            return false;
        }
        ++pos_;
        return true;
    }

    // From the opening backtick past the closing one; a substitution is
    // code up to its matching brace.
    bool SkipTemplate()
    {
        start_line_ = line_;
        if (++template_depth_ > MAX_TEMPLATE_DEPTH) {
            too_deep_ = true;
            return false;
        }
        ++pos_;
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\\') {
                pos_ += 2;
                continue;
            }
            if (c == '\n') {
                ++line_;
            }
            if (c == '`') {
                ++pos_;
                --template_depth_;
                return true;
            }
            if (c == '$' && Peek(1) == '{') {
                pos_ += 2;
                if (!SkipSubstitution()) {
                    return false;
                }
                continue;
            }
            ++pos_;
        }
        return false;
    }

    bool SkipSubstitution()
    {
        size_t depth = 1;
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == '"' || c == '\'') {
                std::string ignored;
                if (!ScanString(c, &ignored)) {
                    return false;
                }
            } else if (c == '`') {
                if (!SkipTemplate()) {
                    return false;
                }
            } else if (c == '/' && Peek(1) == '/') {
                while (pos_ < src_.size() && src_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (c == '/' && Peek(1) == '*') {
                bool ignored = false;
                if (!SkipBlockComment(&ignored)) {
                    return false;
                }
            } else {
                ++pos_;
                if (c == '{') {
                    ++depth;
                } else if (c == '}' && --depth == 0) {
                    return true;
                }
            }
        }
        return false;
    }

    bool SkipRegex()
    {
        start_line_ = line_;
        ++pos_;
        bool in_class = false;
        while (pos_ < src_.size() && src_[pos_] != '\n') {
            char c = src_[pos_++];
            if (c == '\\') {
                ++pos_;
            } else if (c == '[') {
                in_class = true;
            } else if (c == ']') {
                in_class = false;
            } else if (c == '/' && !in_class) {
                while (pos_ < src_.size() && IsIdentPart(src_[pos_])) {
                    ++pos_;  // flags
                }
                return true;
            }
        }
        return false;
    }

    // A slash starts a regular expression where an operand is expected.
    static bool RegexAllowed(const std::vector<Token>& tokens)
    {
        if (tokens.empty()) {
            return true;
        }
        const Token& last = tokens.back();
        switch (last.kind) {
            case Token::Kind::PUNCT:
                return last.text != ")" && last.text != "]";
            case Token::Kind::IDENT: {
                static const std::set<std::string> keywords = {"return", "typeof", "instanceof", "in",   "of",
                                                               "new",    "delete", "void",       "throw", "case",
                                                               "do",     "else",   "yield",      "await"};
                return keywords.count(last.text) != 0;
            }
            default:
                return false;
        }
    }

    // Substitutions recurse; a bound keeps hostile input off the stack's end.
    static constexpr int MAX_TEMPLATE_DEPTH = 64;

    std::string_view src_;
    int template_depth_ = 0;
    bool too_deep_ = false;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t start_line_ = 1;
};

bool Is(const std::vector<Token>& tokens, size_t i, const char* punct)
{
    return i < tokens.size() && tokens[i].kind == Token::Kind::PUNCT && tokens[i].text == punct;
}

bool IsWord(const std::vector<Token>& tokens, size_t i, const char* word)
{
    return i < tokens.size() && tokens[i].kind == Token::Kind::IDENT && tokens[i].text == word;
}

// The index of the token that closes the bracket at open, or tokens.size().
size_t MatchingClose(const std::vector<Token>& tokens, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Kind::PUNCT) {
            continue;
        }
        const std::string& t = tokens[i].text;
        if (t == "{" || t == "(" || t == "[") {
            ++depth;
        } else if ((t == "}" || t == ")" || t == "]") && --depth == 0) {
            return i;
        }
    }
    return tokens.size();
}

// A declaration, not an expression: what precedes "function" or "class"
// does not expect a value.
bool StartsDeclaration(const std::vector<Token>& tokens, size_t i)
{
    if (i == 0) {
        return true;
    }
    const Token& prev = tokens[i - 1];
    if (prev.kind == Token::Kind::IDENT) {
        return prev.text == "export" || prev.text == "default" || prev.text == "async" || prev.newline_before ||
               tokens[i].newline_before;
    }
    return prev.kind == Token::Kind::PUNCT && (prev.text == ";" || prev.text == "}");
}

bool ExportDefault(const std::vector<Token>& tokens, size_t i)
{
    return i >= 2 && IsWord(tokens, i - 1, "default") && IsWord(tokens, i - 2, "export");
}

// Appends the members of the class body [open, close] to names.
void ClassMembers(const std::vector<Token>& tokens, size_t open, size_t close, const std::string& cls,
                  std::vector<std::string>* names)
{
    size_t k = open + 1;
    while (k < close) {
        if (Is(tokens, k, ";")) {
            ++k;
            continue;
        }
        auto starts_member = [&](size_t at) { return !Is(tokens, at, "(") && !Is(tokens, at, "=") &&
                                                     !Is(tokens, at, ";") && !Is(tokens, at, "}"); };
        std::string prefix;
        if (IsWord(tokens, k, "static") && starts_member(k + 1)) {
            if (Is(tokens, k + 1, "{")) {  // static initialisation block
                k = MatchingClose(tokens, k + 1) + 1;
                continue;
            }
            prefix = "static ";
            ++k;
        }
        if (IsWord(tokens, k, "async") && starts_member(k + 1) && !tokens[k + 1].newline_before) {
            ++k;
        }
        if (Is(tokens, k, "*")) {
            ++k;
        }
        if ((IsWord(tokens, k, "get") || IsWord(tokens, k, "set")) && starts_member(k + 1)) {
            prefix += tokens[k].text + " ";
            ++k;
        }
        if (k >= close) {
            break;
        }
        std::string name;
        if (Is(tokens, k, "[")) {
            name = "[computed]";
            k = MatchingClose(tokens, k) + 1;
        } else {
            name = tokens[k].text;
            ++k;
        }
        if (Is(tokens, k, "(")) {
            k = MatchingClose(tokens, k) + 1;
            if (Is(tokens, k, "{")) {
                k = MatchingClose(tokens, k) + 1;
            }
            if (!(prefix.empty() && name == "constructor")) {
                names->push_back(cls + "." + prefix + name);
            }
            continue;
        }
        // A field: its initialiser runs to a semicolon or to the next line
        // outside brackets.
        while (k < close && !Is(tokens, k, ";")) {
            if (Is(tokens, k, "{") || Is(tokens, k, "(") || Is(tokens, k, "[")) {
                k = MatchingClose(tokens, k) + 1;
                continue;
            }
            if (tokens[k].newline_before && !Is(tokens, k, "=")) {
                break;
            }
            ++k;
        }
    }
}

}  // namespace

FunctionList FindScriptFunctions(std::string_view source)
{
    FunctionList result;
    std::vector<Token> tokens;
    if (!Scanner(source).Run(&tokens, &result.error)) {
        return result;
    }
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (Is(tokens, i, "{") || Is(tokens, i, "(") || Is(tokens, i, "[")) {
            ++depth;
            continue;
        }
        if (Is(tokens, i, "}") || Is(tokens, i, ")") || Is(tokens, i, "]")) {
            if (--depth < 0) {
                result.error = "line " + std::to_string(tokens[i].line) + ": unbalanced " + tokens[i].text;
                return result;
            }
            continue;
        }
        if (depth != 0 || !StartsDeclaration(tokens, i)) {
            continue;
        }
        if (IsWord(tokens, i, "function")) {
            size_t j = Is(tokens, i + 1, "*") ? i + 2 : i + 1;
            if (j < tokens.size() && tokens[j].kind == Token::Kind::IDENT) {
                result.names.push_back(tokens[j].text);
            } else if (ExportDefault(tokens, i)) {
                result.names.push_back("*default*");
            }
        } else if (IsWord(tokens, i, "class")) {
            size_t j = i + 1;
            std::string name;
            if (j < tokens.size() && tokens[j].kind == Token::Kind::IDENT && tokens[j].text != "extends") {
                name = tokens[j++].text;
            } else if (ExportDefault(tokens, i)) {
                name = "*default*";
            } else {
                continue;
            }
            // The body is the first brace outside the heritage's brackets.
            while (j < tokens.size() && !Is(tokens, j, "{")) {
                j = (Is(tokens, j, "(") || Is(tokens, j, "[")) ? MatchingClose(tokens, j) + 1 : j + 1;
            }
            size_t close = MatchingClose(tokens, j);
            if (close >= tokens.size()) {
                result.error = "line " + std::to_string(tokens[i].line) + ": class " + name + " has no body";
                return result;
            }
            result.names.push_back(name);
            ClassMembers(tokens, j, close, name, &result.names);
            i = close;
        }
    }
    if (depth != 0) {
        result.error = "unbalanced brackets at the end";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace script_modules
