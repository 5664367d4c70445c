// policy_cli: a client of policy_host.
//   policy_cli [--user N] set|remove ADMIN CODE [VALUE] [--reply FORMS]
//   policy_cli [--user N] set|remove CODE --admin ADMIN [VALUE] [--reply FORMS]
//   policy_cli [--user N] get CODE [--admin ADMIN] [VALUE] [--reply FORMS]
//   policy_cli [--user N] remove-admin ADMIN
//   policy_cli list
//   policy_cli [--user N] stage NAME --from FILE
// VALUE: --bool true|false, --int N, --long N, --string S, --strings A,B,..,
// --map K=V,.., --raw FILE (the value bytes as they are), --install PATH..
// [--flag N] (an install request for the user) or --uninstall NAME
// [--keep-data] (an uninstall request for the user). stage sends the get of
// the install policy with NAME, copies FILE through the descriptor it
// answers and prints the staged path. FORMS: a comma
// list of bool, int, long, string, strings, map, fd and raw read from the
// reply in turn (default raw). Prints "result: N" and the decoded reply; exits
// 0 when the result is 0, 1 for another result, 2 for a usage error and 3
// when the host cannot be reached.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "func_code_utils.h"
#include "iservice_registry.h"
#include "policy_host_protocol.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;

// Returns the usage exit status, so main can report the reason and leave in one return statement.
int Usage(const std::string& why)
{
    fprintf(stderr, "policy_cli: %s\n", why.c_str());
    fprintf(stderr,
            "usage: policy_cli [--user N] set|remove ADMIN CODE [VALUE] [--reply FORMS]\n"
            "       policy_cli [--user N] set|remove CODE --admin ADMIN [VALUE] [--reply FORMS]\n"
            "       policy_cli [--user N] get CODE [--admin ADMIN] [VALUE] [--reply FORMS]\n"
            "       policy_cli [--user N] remove-admin ADMIN\n"
            "       policy_cli list\n"
            "       policy_cli [--user N] stage NAME --from FILE\n"
            "VALUE: --bool B | --int N | --long N | --string S | --strings A,B | --map K=V,K=V | --raw FILE\n"
            "       | --install PATH... [--flag N] | --uninstall NAME [--keep-data]\n");
    return 2;
}

// Parses the whole text as one number and leaves value untouched on failure. Base 0 picks the base
// from the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
bool ParseInt64(const std::string& text, int64_t& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an older error
    // would otherwise reject a good number.
    errno = 0;
    long long parsed = strtoll(text.c_str(), &end, 0);
    // A leftover character means the text was not all number: "12x" stops at 'x', and "abc" stops
    // at its start.
    if (errno != 0 || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    // getline yields no last empty part after a final separator, so it is added here: "a,b," gives
    // "a", "b" and "", while an empty text gives no parts at all.
    if (text.back() == separator) {
        parts.push_back("");
    }
    return parts;
}

// Appends the value of one VALUE option; false with why for a bad one.
bool WriteValue(MessageParcel& data, const std::string& form, const std::string& text, std::string& why)
{
    int64_t number = 0;
    if (form == "--bool") {
        if (text != "true" && text != "false") {
            why = "--bool takes true or false";
            return false;
        }
        return data.WriteBool(text == "true");
    }
    if (form == "--int" || form == "--long") {
        // The 64-bit parse comes first, so 3000000000 is read correctly and then refused for --int
        // but accepted for --long.
        if (!ParseInt64(text, number) || (form == "--int" && (number < INT32_MIN || number > INT32_MAX))) {
            why = form + " takes a number in range";
            return false;
        }
        return form == "--int" ? data.WriteInt32(static_cast<int32_t>(number)) : data.WriteInt64(number);
    }
    if (form == "--string") {
        return data.WriteString(text);
    }
    if (form == "--strings") {
        return data.WriteStringVector(Split(text, ','));
    }
    if (form == "--map") {
        // A map goes out as two lists, all keys and then all values, paired by position;
        // PrintReply reads one back in the same order.
        std::vector<std::string> keys;
        std::vector<std::string> values;
        for (const std::string& pair : Split(text, ',')) {
            // Only the first '=' separates, so "a=1,b=2=3" gives the keys "a" and "b" with the
            // values "1" and "2=3". A comma cannot be part of a value, since it has already split
            // the pairs.
            size_t equals = pair.find('=');
            if (equals == std::string::npos) {
                why = "--map takes KEY=VALUE pairs";
                return false;
            }
            keys.push_back(pair.substr(0, equals));
            values.push_back(pair.substr(equals + 1));
        }
        return data.WriteStringVector(keys) && data.WriteStringVector(values);
    }
    if (form == "--raw") {
        std::ifstream file(text, std::ios::binary);
        if (!file) {
            why = "cannot read " + text;
            return false;
        }
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // An empty file adds nothing to the request and still counts as written.
        return bytes.empty() || data.WriteUnpadBuffer(bytes.data(), bytes.size());
    }
    why = "unknown value form " + form;
    return false;
}

// Puts text in quotes on a single line: quotes and backslashes get a backslash, and control bytes
// become hex, so a tab prints as \x09.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare as negative and pass
    // through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Prints one reply item of the form; false when the reply does not hold it.
bool PrintReply(MessageParcel& reply, const std::string& form)
{
    if (form == "bool") {
        bool value = false;
        // The read comes first in the condition, so nothing is printed when the reply lacks the
        // item; the later scalar forms work the same way.
        return reply.ReadBool(value) && printf("bool: %s\n", value ? "true" : "false") > 0;
    }
    if (form == "int") {
        int32_t value = 0;
        return reply.ReadInt32(value) && printf("int: %d\n", value) > 0;
    }
    if (form == "long") {
        int64_t value = 0;
        return reply.ReadInt64(value) && printf("long: %" PRId64 "\n", value) > 0;
    }
    if (form == "string") {
        std::string value;
        return reply.ReadString(value) && printf("string: %s\n", Quote(value).c_str()) > 0;
    }
    if (form == "strings" || form == "map") {
        std::vector<std::string> keys;
        // Fewer bytes left than an int32 takes counts as a reply without the list, and no read is
        // tried.
        if (reply.GetReadableBytes() < sizeof(int32_t) || !reply.ReadStringVector(&keys)) {
            return false;
        }
        std::vector<std::string> values = keys;
        // Lists of unequal length are refused here, which is what lets the loop below index values
        // by a position in keys.
        if (form == "map" && (reply.GetReadableBytes() < sizeof(int32_t) || !reply.ReadStringVector(&values) ||
                              values.size() != keys.size())) {
            return false;
        }
        printf("%s: %zu\n", form.c_str(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            if (form == "map") {
                printf("  %s=%s\n", Quote(keys[i]).c_str(), Quote(values[i]).c_str());
            } else {
                printf("  %s\n", Quote(keys[i]).c_str());
            }
        }
        return true;
    }
    if (form == "fd") {
        int fd = reply.ReadFileDescriptor();
        if (fd < 0) {
            return false;
        }
        std::string content;
        char buffer[4096];
        ssize_t n;
        // The file offset may be shared with the sender, which can have left it at the end after
        // writing, so reading starts again from zero.
        lseek(fd, 0, SEEK_SET);
        // The limit is tested before each read, so the content can pass 65536 by up to one buffer
        // less a byte when reads come back short. Longer files are shown cut.
        while (content.size() < 65536 && (n = read(fd, buffer, sizeof(buffer))) > 0) {
            content.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        printf("fd: %s\n", Quote(content).c_str());
        return true;
    }
    if (form == "raw") {
        // Asks for all the remaining bytes, so raw belongs last in a list of forms.
        size_t size = reply.GetReadableBytes();
        const uint8_t* bytes = reply.ReadBuffer(size);
        printf("raw: %zu bytes", size);
        // A space goes before each fourth byte, so eight bytes print as two groups of eight hex
        // digits. The null test skips the loop when no buffer came back.
        for (size_t i = 0; bytes != nullptr && i < size; ++i) {
            printf("%s%02x", i % 4 == 0 ? " " : "", bytes[i]);
        }
        printf("\n");
        if (reply.ContainFileDescriptors()) {
            printf("raw: holds file descriptors\n");
        }
        return true;
    }
    fprintf(stderr, "policy_cli: unknown reply form %s\n", form.c_str());
    return false;
}

// The stage command takes no CODE word; main puts this one into its GET request.
constexpr uint32_t INSTALL_POLICY_CODE = 1028;

// Copies the file into the staged descriptor and cuts it to that size; false
// with a message on stderr when a read or write fails.
bool CopyInto(const std::string& from, int fd)
{
    // The source is opened before the descriptor is touched, so an unreadable source leaves the
    // staged file as it was.
    std::ifstream file(from, std::ios::binary);
    if (!file) {
        fprintf(stderr, "policy_cli: cannot read %s\n", from.c_str());
        return false;
    }
    std::vector<char> buffer(1 << 20);
    off_t total = 0;
    // The last read usually comes up short and sets the end-of-file and fail flags, yet gcount
    // still gives the bytes to write. A file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB.
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        size_t n = static_cast<size_t>(file.gcount());
        size_t done = 0;
        while (done < n) {
            // Writes at an explicit offset, so the descriptor's current position does not matter.
            // After a short write, done and total advance together and the rest follows on.
            ssize_t written = pwrite(fd, buffer.data() + done, n - done, total);
            if (written <= 0) {
                fprintf(stderr, "policy_cli: cannot write the staged file\n");
                return false;
            }
            done += static_cast<size_t>(written);
            total += written;
        }
    }
    // The loop also ends on a read error, and only eof tells a full copy from a broken one.
    // Cutting to total drops an old tail: 4 bytes copied over 10 leave a file of 4.
    if (!file.eof() || ftruncate(fd, total) != 0) {
        fprintf(stderr, "policy_cli: cannot copy %s\n", from.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> words;
    std::string valueForm;
    std::string valueText;
    std::string replyForms = "raw";
    std::string stageFrom;
    std::vector<std::string> installPaths;
    int32_t installFlag = 0;
    bool keepData = false;
    PolicyRequestHeader header;
    // Sent as the user unless --user replaces it.
    header.userId = 100;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--install") {
            if (!valueForm.empty()) {
                return Usage("one value only");
            }
            valueForm = arg;
            // Takes words as paths up to the next one beginning with "--", so the command and its
            // words must come before --install. With no path the value form is still set and an
            // empty list is sent.
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                installPaths.push_back(argv[++i]);
            }
            continue;
        }
        if (arg == "--keep-data") {
            keepData = true;
            continue;
        }
        bool takesValue = arg == "--user" || arg == "--admin" || arg == "--reply" || arg == "--bool" ||
                          arg == "--int" || arg == "--long" || arg == "--string" || arg == "--strings" ||
                          arg == "--map" || arg == "--raw" || arg == "--uninstall" ||
                          arg == "--flag" || arg == "--from";
        // An unknown option is kept as a word too, and so shifts the word count that the command
        // checks go by.
        if (!takesValue) {
            words.push_back(arg);
            continue;
        }
        if (i + 1 >= argc) {
            return Usage(arg + " needs a value");
        }
        // The next word is taken as it stands, even with leading dashes, so "--int -5" and
        // "--string --x" both work.
        std::string value = argv[++i];
        int64_t number = 0;
        if (arg == "--user") {
            if (!ParseInt64(value, number) || number < 0 || number > INT32_MAX) {
                return Usage("--user takes a user id");
            }
            header.userId = static_cast<int32_t>(number);
        } else if (arg == "--admin") {
            header.adminName = value;
        } else if (arg == "--flag") {
            if (!ParseInt64(value, number) || number < INT32_MIN || number > INT32_MAX) {
                return Usage("--flag takes a number in range");
            }
            installFlag = static_cast<int32_t>(number);
        } else if (arg == "--from") {
            stageFrom = value;
        } else if (arg == "--reply") {
            replyForms = value;
        } else if (!valueForm.empty()) {
            return Usage("one value only");
        } else {
            valueForm = arg;
            valueText = value;
        }
    }
    if (words.empty()) {
        return Usage("no command");
    }
    const std::string command = words[0];
    uint32_t code = 0;
    // Accepts 1 up to the mask and stores the number in code as a side effect, so the conditions
    // below both check the word and fill code.
    auto policyCode = [&](const std::string& text) {
        int64_t number = 0;
        if (!ParseInt64(text, number) || number <= 0 || number > FuncCodeUtils::POLICY_CODE_MASK) {
            return false;
        }
        code = static_cast<uint32_t>(number);
        return true;
    };
    bool changes = command == "set" || command == "remove";
    // The word count picks the form: three words hold the admin and the code, two need --admin.
    // With three, the admin word replaces any --admin value.
    if (changes && ((words.size() == 3 && policyCode(words[2])) ||
                    (words.size() == 2 && !header.adminName.empty() && policyCode(words[1])))) {
        if (words.size() == 3) {
            header.adminName = words[1];
        }
        // From here code holds the combined operation and policy code rather than the bare number
        // typed.
        code = FuncCodeUtils::CreateFuncCode(command == "set" ? FuncOperateType::SET : FuncOperateType::REMOVE, code);
    } else if (command == "get" && words.size() == 2 && policyCode(words[1])) {
        code = FuncCodeUtils::CreateFuncCode(FuncOperateType::GET, code);
    } else if (command == "remove-admin" && words.size() == 2) {
        header.adminName = words[1];
        code = POLICY_HOST_REMOVE_ADMIN;
    } else if (command == "stage" && words.size() == 2 && !stageFrom.empty() && valueForm.empty()) {
        code = FuncCodeUtils::CreateFuncCode(FuncOperateType::GET, INSTALL_POLICY_CODE);
    } else if (command == "list" && words.size() == 1) {
        code = POLICY_HOST_LIST;
    } else {
        return Usage("bad command line");
    }

    MIVO::MessageParcel data;
    std::string why;
    // The header goes first for every command, and the value must follow it. Once one write fails,
    // the && chains skip the later ones.
    bool written = WritePolicyRequestHeader(data, header);
    if (command == "stage") {
        written = written && data.WriteString(words[1]);
    } else if (valueForm == "--install") {
        // The user id goes out twice for an install or uninstall, once in the header and again
        // inside the request value.
        written = written && data.WriteStringVector(installPaths) && data.WriteInt32(header.userId) &&
                  data.WriteInt32(installFlag);
    } else if (valueForm == "--uninstall") {
        written = written && data.WriteString(valueText) && data.WriteInt32(header.userId) &&
                  data.WriteBool(keepData);
    } else if (!valueForm.empty()) {
        written = written && WriteValue(data, valueForm, valueText, why);
    }
    // Nothing has been sent yet, so a bad value ends as a usage error. The reason is empty when a
    // parcel write failed rather than the text being wrong.
    if (!written) {
        return Usage(why.empty() ? "cannot build the request" : why);
    }
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    MIVO::sptr<MIVO::IRemoteObject> host =
        registry == nullptr ? nullptr : registry->GetSystemAbility(POLICY_HOST_SERVICE_ID);
    if (host == nullptr) {
        fprintf(stderr, "policy_cli: policy_host (%d) is not running\n", POLICY_HOST_SERVICE_ID);
        return 3;
    }
    MIVO::MessageParcel reply;
    MIVO::MessageOption option;
    int32_t sent = host->SendRequest(code, data, reply, option);
    int32_t result = 0;
    // sent tells whether the call got through, while result is the host's own answer at the head
    // of the reply. A reply without that number counts as an unreachable host, exit 3, even when
    // sent is 0.
    if (sent != 0 || !reply.ReadInt32(result)) {
        fprintf(stderr, "policy_cli: request failed: %d\n", sent);
        return 3;
    }
    printf("result: %d\n", result);
    if (command == "list") {
        std::vector<PolicyRow> rows;
        if (result == 0 && !ReadPolicyRows(reply, rows)) {
            fprintf(stderr, "policy_cli: malformed list\n");
            return 1;
        }
        for (const PolicyRow& row : rows) {
            printf("%s\n", FormatPolicyRow(row).c_str());
        }
    } else if (command == "stage") {
        int32_t inner = -1;
        std::string path;
        int fd = -1;
        // Reads in reply order: a second status that must be 0, the descriptor, then the path.
        // Because fd starts at -1, the failure branch can tell whether a descriptor had already
        // arrived and needs closing.
        if (result == 0 && (!reply.ReadInt32(inner) || inner != 0 || (fd = reply.ReadFileDescriptor()) < 0 ||
                            !reply.ReadString(path))) {
            fprintf(stderr, "policy_cli: malformed staging reply\n");
            if (fd >= 0) {
                close(fd);
            }
            return 1;
        }
        if (result == 0) {
            bool copied = CopyInto(stageFrom, fd);
            close(fd);
            if (!copied) {
                return 1;
            }
            // Printed only after a complete copy, so a script that sees a path can rely on the
            // copy having succeeded.
            printf("path: %s\n", path.c_str());
        }
    } else if (result == 0 && command != "remove-admin") {
        // Each form reads on from where the last one stopped, so "int,string" needs the reply to
        // hold them in that order. An empty list prints only the result.
        for (const std::string& form : Split(replyForms, ',')) {
            if (!PrintReply(reply, form)) {
                fprintf(stderr, "policy_cli: reply holds no %s\n", form.c_str());
                return 1;
            }
        }
    }
    return result == 0 ? 0 : 1;
}
