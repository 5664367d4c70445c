// qexo_asm: writes a bytecode file from a text description (see README.md).
//   qexo_asm <input.qasm> <output.qexo>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qexo/writer.h"

namespace {

using qexo::Ref;

// The flag separates inline text from the name of an entity. Quotes around any part of a word set
// it for the whole word, so name="a" is a quoted token with text name=a.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words; "..." is one word (\" and \\ escapes), and
// key="..." keeps its key. '#' outside quotes starts a comment.
bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error)
{
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A '#' at the start of a word is kept when a hex digit follows, because #5 is an
        // immediate or a type code. With anything else after it, as in "# note", the rest of the
        // line is dropped.
        if (c == '#' && (i + 1 >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i + 1])) ||
                         (i > 0 && line[i - 1] != ' ' && line[i - 1] != '\t'))) {
            break;
        }
        Token token;
        // Quotes may open in the middle of a word, and blanks inside them do not end it. A '#'
        // later in a word is ordinary text.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            if (line[i] == '"') {
                token.quoted = true;
                ++i;
                while (i < line.size() && line[i] != '"') {
                    // The backslash is skipped and the next character is taken literally, which is
                    // how a quote gets into a string; \n yields the letter n, not a line break.
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        ++i;
                    }
                    token.text += line[i++];
                }
                if (i >= line.size()) {
                    *error = "unterminated string";
                    return false;
                }
                ++i;
            } else {
                token.text += line[i++];
            }
        }
        tokens->push_back(token);
    }
    return true;
}

// Base 0 lets the text choose: 0x10 is 16, 010 is octal 8, and 10 is ten. Callers that read bare
// hex digits put "0x" in front. Empty text is refused.
bool ParseInteger(const std::string& text, int64_t* value)
{
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 0);
    // Hex values above the signed maximum get a second try as unsigned, so that full 64-bit
    // patterns can be written: 0xFFFFFFFFFFFFFFFF is returned as -1. Decimal text beyond the
    // signed range still fails.
    if (errno == ERANGE && text.rfind("0x", 0) == 0) {
        errno = 0;
        parsed = static_cast<long long>(std::strtoull(text.c_str(), &end, 0));
    }
    // The whole text has to be consumed, so "12x" is an error rather than 12.
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *value = parsed;
    return true;
}

// Turns the input into calls on one Writer, a line at a time. The open block decides how a line is
// read, names_ links the lines to each other, and the first failure ends the run with its message
// in error_.
class Assembler {
public:
    bool Run(std::istream& in, qexo::Image* image);
    const std::string& Error() const { return error_; }

private:
    bool Line(const std::vector<Token>& words);
    // Returns false so that callers can record the message and leave in a single return statement.
    bool Fail(const std::string& message)
    {
        error_ = "line " + std::to_string(line_number_) + ": " + message;
        return false;
    }
    // Hands out a reference on first use, even before the entity is defined. A later directive
    // that also goes through Named gets the same one, which is what makes forward references work.
    Ref Named(const std::string& name)
    {
        auto it = names_.find(name);
        if (it != names_.end()) {
            return it->second;
        }
        Ref ref = writer_.NewRef();
        names_[name] = ref;
        return ref;
    }
    // A string: "text" inline, or the name of a string entity.
    bool StringRef(const Token& token, Ref* ref)
    {
        if (token.quoted) {
            *ref = writer_.AddString(token.text);
            return true;
        }
        // Unlike Named, this creates nothing: a string has to be defined above the line that uses
        // its name.
        auto it = names_.find(token.text);
        if (it == names_.end()) {
            return Fail("unknown string " + token.text);
        }
        *ref = it->second;
        return true;
    }
    bool Attributes(const std::vector<Token>& words, size_t from, std::map<std::string, Token>* out);
    bool Integer(const std::map<std::string, Token>& attrs, const std::string& key, int64_t fallback, int64_t* value);
    bool Instruction(const std::vector<Token>& words);
    bool ClassIndex(const Token& token, uint16_t* slot);
    bool Literal(const Token& token, qexo::Literal* literal);

    qexo::Writer writer_;
    // One name space serves strings, protos, classes, methods, code and literal arrays alike, so a
    // name should stand for one entity in the whole input.
    std::map<std::string, Ref> names_;
    std::string error_;
    size_t line_number_ = 0;
    enum class Block { NONE, CODE, CLASS } block_ = Block::NONE;
    // Holds a builder just while a code block is open; Instruction dereferences it without a check
    // and so may run only inside such a block.
    std::optional<qexo::CodeBuilder> code_;
    qexo::CodeSpec code_spec_;
    qexo::ClassSpec class_spec_;
};

bool Assembler::Attributes(const std::vector<Token>& words, size_t from, std::map<std::string, Token>* out)
{
    for (size_t i = from; i < words.size(); ++i) {
        // The split is at the first '=', so a value may itself contain one. If a key is repeated,
        // the last value stays.
        size_t equal = words[i].text.find('=');
        if (equal == std::string::npos || words[i].text.empty()) {
            return Fail("expected key=value, got " + words[i].text);
        }
        // The quoted flag moves on to the value, since StringRef needs it to tell name="x" from
        // name=x.
        Token value {words[i].text.substr(equal + 1), words[i].quoted};
        (*out)[words[i].text.substr(0, equal)] = value;
    }
    return true;
}

bool Assembler::Integer(const std::map<std::string, Token>& attrs, const std::string& key, int64_t fallback,
                        int64_t* value)
{
    auto it = attrs.find(key);
    if (it == attrs.end()) {
        *value = fallback;
        return true;
    }
    // Fail returns false, so the right side both stores the message and makes the result false.
    return ParseInteger(it->second.text, value) || Fail("bad number for " + key);
}

// Accepts either a numeric type code such as #5 or an entity name. The name goes through Named, so
// the class may be defined further down.
bool Assembler::ClassIndex(const Token& token, uint16_t* slot)
{
    if (!token.text.empty() && token.text[0] == '#') {
        int64_t code = 0;
        if (!ParseInteger(token.text.substr(1), &code)) {
            return Fail("bad type code " + token.text);
        }
        *slot = writer_.TypeCodeSlot(static_cast<uint32_t>(code));
        return true;
    }
    *slot = writer_.ClassIndexSlot(Named(token.text));
    return true;
}

// Reads TAG:VALUE with the tag in hex without 0x. For 04:0x10 the tag is 4 and the value 16 is
// stored as 64 bits; with '@' the value names an entity instead.
bool Assembler::Literal(const Token& token, qexo::Literal* literal)
{
    size_t colon = token.text.find(':');
    int64_t tag = 0;
    if (colon == std::string::npos || !ParseInteger("0x" + token.text.substr(0, colon), &tag) || tag > 0xFF) {
        return Fail("expected TAG:VALUE, got " + token.text);
    }
    std::string value = token.text.substr(colon + 1);
    if (!value.empty() && value[0] == '@') {
        *literal = qexo::LitRef(static_cast<uint8_t>(tag), Named(value.substr(1)));
        return true;
    }
    int64_t number = 0;
    if (!ParseInteger(value, &number)) {
        return Fail("bad literal value " + value);
    }
    auto t = static_cast<uint8_t>(tag);
    // The tag decides how wide the stored value is, and the casts cut the number to that width.
    // Tags not listed take 32 bits.
    switch (t) {
        case 0x00: case 0x01: case 0x08: case 0x19: case 0xFF:
            *literal = qexo::LitU8(t, static_cast<uint8_t>(number));
            break;
        case 0x09:
            *literal = qexo::LitU16(t, static_cast<uint16_t>(number));
            break;
        case 0x04:
            *literal = qexo::LitU64(t, static_cast<uint64_t>(number));
            break;
        default:
            *literal = qexo::LitU32(t, static_cast<uint32_t>(number));
    }
    return true;
}

bool Assembler::Instruction(const std::vector<Token>& words)
{
    const std::string& first = words[0].text;
    // A word ending in ':' is a label only when it stands alone on its line.
    if (first.back() == ':' && words.size() == 1) {
        code_->Label(first.substr(0, first.size() - 1));
        return true;
    }
    // Opcodes are hex without 0x. Four digits mean a prefixed opcode, whose bytes are swapped to
    // match the table key: fb07 parses as 0xFB07 and becomes 0x07FB. Two digits such as 62 are
    // used as they are.
    int64_t opcode = 0;
    if (!ParseInteger("0x" + first, &opcode) || opcode > 0xFFFF) {
        return Fail("bad opcode " + first);
    }
    // "fb07" is prefix fb, second byte 07.
    uint16_t value = first.size() == 4 ? static_cast<uint16_t>(((opcode & 0xFF) << 8) | (opcode >> 8))
                                       : static_cast<uint16_t>(opcode);
    std::vector<qexo::Operand> operands;
    for (size_t i = 1; i < words.size(); ++i) {
        const Token& w = words[i];
        // Tested before the leading character, so inline text that starts with 'v' or '#' is still
        // a string.
        if (w.quoted) {
            operands.push_back(qexo::Id(writer_.AddString(w.text)));
            continue;
        }
        if (w.text.size() < 2) {
            return Fail("bad operand " + w.text);
        }
        std::string rest = w.text.substr(1);
        int64_t number = 0;
        // The first character selects the operand kind and the rest is its number or name; v3 is
        // register 3 and :loop is a jump to the label loop.
        switch (w.text[0]) {
            case 'v':
                if (!ParseInteger(rest, &number)) {
                    return Fail("bad register " + w.text);
                }
                operands.push_back(qexo::Reg(static_cast<uint32_t>(number)));
                break;
            case '#':
                if (!ParseInteger(rest, &number)) {
                    return Fail("bad immediate " + w.text);
                }
                operands.push_back(qexo::Imm(number));
                break;
            case '%':
                if (!ParseInteger(rest, &number)) {
                    return Fail("bad raw id " + w.text);
                }
                operands.push_back(qexo::RawId(static_cast<uint32_t>(number)));
                break;
            case '@':
                operands.push_back(qexo::Id(Named(rest)));
                break;
            case ':':
                operands.push_back(qexo::Target(rest));
                break;
            default:
                return Fail("bad operand " + w.text);
        }
    }
    // Emit returns the builder and no status, so a grown error list is the sign of failure.
    // Checking right here ties the message to the current input line.
    size_t errors = writer_.Errors().size();
    code_->Emit(value, operands);
    if (writer_.Errors().size() != errors) {
        return Fail(writer_.Errors().back());
    }
    return true;
}

// Expects at least one word. Inside a block the lines belong to that block, so top-level
// directives are not recognized until "end".
bool Assembler::Line(const std::vector<Token>& words)
{
    const std::string& keyword = words[0].text;
    if (block_ == Block::CODE) {
        if (keyword == "end") {
            // Finish must come before AddCode, because it writes the jump distances into the bytes
            // that the spec carries.
            code_spec_.instructions = code_->Finish();
            writer_.AddCode(code_spec_);
            code_.reset();
            block_ = Block::NONE;
            return true;
        }
        return Instruction(words);
    }
    if (block_ == Block::CLASS) {
        if (keyword == "end") {
            // Fields and methods have been gathered in class_spec_ up to here, so the writer
            // receives the class in one piece.
            writer_.AddClass(class_spec_);
            block_ = Block::NONE;
            return true;
        }
        std::map<std::string, Token> attrs;
        // A method line has a label before its attributes, as in "method m name=...", whereas a
        // field line starts with them at once.
        size_t from = keyword == "method" ? 2 : 1;
        if ((keyword != "field" && keyword != "method") || words.size() < from || !Attributes(words, from, &attrs)) {
            // Attributes may already have stored a more exact message. Since the first failure
            // ends the run, an empty error_ here means that nothing has been reported yet.
            return error_.empty() ? Fail("expected field, method or end") : false;
        }
        int64_t flags = 0;
        if (!Integer(attrs, "flags", 0, &flags) || attrs.count("name") == 0) {
            return error_.empty() ? Fail("name= is required") : false;
        }
        Token class_token {attrs.count("class") ? attrs["class"].text : std::string("")};
        if (keyword == "field") {
            qexo::FieldSpec field;
            if (!StringRef(attrs["name"], &field.name)) {
                return false;
            }
            field.access_flags = static_cast<uint32_t>(flags);
            // The enclosing class is the default owner; a class= attribute replaces it below.
            field.class_idx = writer_.ClassIndexSlot(class_spec_.ref);
            if ((attrs.count("class") && !ClassIndex(attrs["class"], &field.class_idx)) ||
                (attrs.count("type") && !ClassIndex(attrs["type"], &field.type_idx))) {
                return false;
            }
            int64_t number = 0;
            // At most one initial value is taken: int= comes before value=, and value= before
            // ref=. With none of them the spec keeps its default kind.
            if (attrs.count("int")) {
                field.value_kind = qexo::FieldSpec::ValueKind::INT;
                if (!Integer(attrs, "int", 0, &number)) {
                    return false;
                }
                field.value = number;
            } else if (attrs.count("value")) {
                field.value_kind = qexo::FieldSpec::ValueKind::VALUE;
                if (!Integer(attrs, "value", 0, &number)) {
                    return false;
                }
                field.value = number;
            } else if (attrs.count("ref")) {
                field.value_kind = qexo::FieldSpec::ValueKind::VALUE_REF;
                field.value_ref = Named(attrs["ref"].text);
            }
            class_spec_.fields.push_back(field);
            return true;
        }
        qexo::MethodSpec method;
        if (words.size() < 2 || !StringRef(attrs["name"], &method.name)) {
            return error_.empty() ? Fail("method needs a label") : false;
        }
        // Going through Named gives the method the same reference as any @label operand that
        // mentioned it earlier.
        method.ref = Named(words[1].text);
        method.access_flags = static_cast<uint32_t>(flags);
        method.class_idx = writer_.ClassIndexSlot(class_spec_.ref);
        if (attrs.count("class") && !ClassIndex(attrs["class"], &method.class_idx)) {
            return false;
        }
        if (attrs.count("proto")) {
            method.proto_idx = writer_.ProtoIndexSlot(Named(attrs["proto"].text));
        }
        if (attrs.count("code")) {
            // The code block may stand before or after the class, because both sides look up the
            // same name.
            method.code = Named(attrs["code"].text);
        }
        class_spec_.methods.push_back(method);
        return true;
    }

    if (keyword == "version") {
        int a = 0, b = 0, c = 0, d = 0;
        if (words.size() != 2 || std::sscanf(words[1].text.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4) {
            return Fail("expected version a.b.c.d");
        }
        writer_.SetVersion({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                            static_cast<uint8_t>(d)});
        return true;
    }
    if (words.size() < 2) {
        return Fail("missing name after " + keyword);
    }
    const std::string& name = words[1].text;
    if (keyword == "string" || keyword == "foreign_class") {
        if (words.size() != 3 || !words[2].quoted) {
            return Fail(keyword + " NAME \"text\"");
        }
        // The writer's new reference replaces any entry for this name. A reference handed out
        // earlier by Named would stay with its users, so these directives belong above the first
        // use of the name.
        names_[name] = keyword == "string" ? writer_.AddString(words[2].text) : writer_.AddForeignClass(words[2].text);
        return true;
    }
    if (keyword == "proto" || keyword == "blob") {
        std::vector<uint8_t> bytes;
        for (size_t i = 2; i < words.size(); ++i) {
            int64_t byte = 0;
            // Bytes are hex without 0x, so "10" means 16; values above FF are refused.
            if (!ParseInteger("0x" + words[i].text, &byte) || byte > 0xFF) {
                return Fail("bad byte " + words[i].text);
            }
            bytes.push_back(static_cast<uint8_t>(byte));
        }
        Ref ref = writer_.AddBlob(bytes);
        names_[name] = ref;
        if (keyword == "proto") {
            // The returned slot is not needed here; the call is made for its effect on the writer,
            // and a plain blob goes without it.
            writer_.ProtoIndexSlot(ref);
        }
        return true;
    }
    if (keyword == "foreign_method") {
        std::map<std::string, Token> attrs;
        int64_t flags = 0;
        if (!Attributes(words, 2, &attrs) || !Integer(attrs, "flags", 0, &flags)) {
            return false;
        }
        // Without a class= attribute the index stays 0, and the same holds for a missing proto=
        // below.
        uint16_t class_idx = 0;
        Ref method_name;
        if ((attrs.count("class") && !ClassIndex(attrs["class"], &class_idx)) || attrs.count("name") == 0 ||
            !StringRef(attrs["name"], &method_name)) {
            return error_.empty() ? Fail("name= is required") : false;
        }
        uint16_t proto_idx = attrs.count("proto") ? writer_.ProtoIndexSlot(Named(attrs["proto"].text)) : 0;
        names_[name] = writer_.AddForeignMethod(class_idx, proto_idx, method_name, static_cast<uint32_t>(flags));
        return true;
    }
    if (keyword == "literals") {
        qexo::LiteralArraySpec spec;
        spec.ref = Named(name);
        for (size_t i = 2; i < words.size(); ++i) {
            // The count is set apart from the list of literals, so the two may differ. Without
            // count= the spec keeps its default.
            if (words[i].text.rfind("count=", 0) == 0) {
                int64_t count = 0;
                if (!ParseInteger(words[i].text.substr(6), &count)) {
                    return Fail("bad count");
                }
                spec.count = static_cast<uint32_t>(count);
                continue;
            }
            qexo::Literal literal;
            if (!Literal(words[i], &literal)) {
                return false;
            }
            spec.literals.push_back(literal);
        }
        writer_.AddLiteralArray(spec);
        return true;
    }
    if (keyword == "module_table") {
        // local="L" starts an export of L, named by a following export="E"
        // or "default".
        std::vector<qexo::Writer::ModuleExport> exports;
        for (size_t i = 2; i < words.size(); ++i) {
            const std::string& word = words[i].text;
            if (word.rfind("local=", 0) == 0) {
                exports.push_back({word.substr(6), "default"});
            } else if (word.rfind("export=", 0) == 0 && !exports.empty()) {
                // An export needs a preceding local to attach to; otherwise the line is refused.
                // It replaces the name "default" given when the local was added.
                exports.back().export_name = word.substr(7);
            } else {
                return Fail("module_table NAME [local=\"name\" [export=\"name\"]]...");
            }
        }
        // A line with no pairs still yields one entry, so the list passed to AddModuleTable is not
        // empty.
        if (exports.empty()) {
            exports.push_back({"*default*", "default"});
        }
        names_[name] = writer_.AddModuleTable(exports);
        return true;
    }
    if (keyword == "code") {
        std::map<std::string, Token> attrs;
        int64_t vregs = 0;
        int64_t args = 0;
        if (!Attributes(words, 2, &attrs) || !Integer(attrs, "vregs", 0, &vregs) || !Integer(attrs, "args", 0, &args)) {
            return false;
        }
        code_spec_ = qexo::CodeSpec {};
        code_spec_.ref = Named(name);
        code_spec_.num_vregs = static_cast<uint32_t>(vregs);
        code_spec_.num_args = static_cast<uint32_t>(args);
        // A new builder for each block keeps labels, bytes and pending jumps of one method body
        // out of the next.
        code_.emplace(&writer_);
        block_ = Block::CODE;
        return true;
    }
    if (keyword == "class") {
        if (words.size() < 3 || !words[2].quoted) {
            return Fail("class NAME \"text\" [source_file=...] [flags=N]");
        }
        std::map<std::string, Token> attrs;
        int64_t flags = 0;
        if (!Attributes(words, 3, &attrs) || !Integer(attrs, "flags", 0, &flags)) {
            return false;
        }
        // Starting from an empty spec drops the fields and methods gathered for the previous
        // class.
        class_spec_ = qexo::ClassSpec {};
        class_spec_.ref = Named(name);
        class_spec_.name = words[2].text;
        class_spec_.access_flags = static_cast<uint32_t>(flags);
        if (attrs.count("source_file") && !StringRef(attrs["source_file"], &class_spec_.source_file)) {
            return false;
        }
        // The block opens only after the whole header line has been accepted.
        block_ = Block::CLASS;
        return true;
    }
    return Fail("unknown directive " + keyword);
}

// Build comes after the last line, when names used before their definition have had the chance to
// be defined. The image is filled only through that call.
bool Assembler::Run(std::istream& in, qexo::Image* image)
{
    std::string line;
    while (std::getline(in, line)) {
        ++line_number_;
        std::vector<Token> words;
        if (!Tokenize(line, &words, &error_)) {
            // The argument is error_ itself. Fail builds the full text before assigning it, so the
            // old message is still intact when it is read.
            return Fail(error_);
        }
        // Blank and comment lines give no words and are skipped, but they have been counted, so
        // line numbers in messages match the input.
        if (!words.empty() && !Line(words)) {
            return false;
        }
    }
    if (block_ != Block::NONE) {
        return Fail("missing end");
    }
    // Errors found here carry the number of the last line read, not of the line that caused them,
    // and just the first one is shown.
    if (!writer_.Build(image)) {
        return Fail(writer_.Errors().empty() ? "layout failed" : writer_.Errors().front());
    }
    return true;
}

}  // namespace

// Exit status 2 means wrong usage, 1 a failure to read, assemble or write, and 0 success. The
// output path is used only after assembly has succeeded, so an input error does not touch an
// existing output file.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: qexo_asm <input.qasm> <output.qexo>" << std::endl;
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "qexo_asm: cannot read " << argv[1] << std::endl;
        return 1;
    }
    Assembler assembler;
    qexo::Image image;
    if (!assembler.Run(in, &image)) {
        std::cerr << "qexo_asm: " << argv[1] << ": " << assembler.Error() << std::endl;
        return 1;
    }
    if (!image.WriteTo(argv[2])) {
        std::cerr << "qexo_asm: cannot write " << argv[2] << std::endl;
        return 1;
    }
    return 0;
}
