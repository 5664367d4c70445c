// The bundle-manager service for sa_host (id 401). Its table is the file
// named by MIVO_BUNDLE_TABLE, read afresh for every request, one bundle per
// line:
//   <uid> <bundle name> <target version> [<app id>]
// Lines "ability <bundle> <ability>" and "extension <bundle> <ability>
// <type>" are what the ability queries find, for every user. A line "fail"
// makes every query answer "not found". '#' starts a comment.
//
// It also hands out the app-control service, which keeps install-control
// rules per (rule type, user), and the bundle installer. Both follow the
// script named by MIVO_BUNDLE_SCRIPT, read for every request (README.md).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "bundle_mgr_interface.h"
#include "call_journal.h"
#include "ipc_object_stub.h"
#include "message_option.h"
#include "system_ability.h"

namespace MIVO {
namespace Ravelkit {
namespace {

// One bundle line of the table. The uid has no default, so whoever builds an entry must set it, as
// LoadTable does; appId stays empty when the line ends after the version.
struct Bundle {
    int32_t uid;
    std::string name;
    uint32_t targetVersion;
    std::string appId;
};

struct Ability {
    std::string bundle;
    std::string name;
    // QueryAbilities tells the two kinds apart by this sign: below zero matches ability queries,
    // while extension queries compare the exact type.
    int32_t extensionType = -1;  // -1: an ability, not an extension
};

// A snapshot that serves a single request. The fail flag does not clear the lists, so each lookup
// has to test it before it accepts a match.
struct BundleTable {
    bool fail = false;
    std::vector<Bundle> bundles;
    std::vector<Ability> abilities;
};

BundleTable LoadTable()
{
    BundleTable table;
    const char* path = getenv("MIVO_BUNDLE_TABLE");
    std::ifstream in(path != nullptr ? path : "/run/mivo/bundles.table");
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and substr keeps the whole line. A line that is blank or
        // only a comment yields no first word and is skipped.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first == "fail") {
            table.fail = true;
            continue;
        }
        if (first == "ability" || first == "extension") {
            Ability ability;
            // An extension line needs its type as well: "extension b a 3" is kept, "extension b a"
            // is dropped. An ability line leaves extensionType at -1.
            if ((words >> ability.bundle >> ability.name) &&
                (first == "ability" || (words >> ability.extensionType))) {
                table.abilities.push_back(ability);
            }
            continue;
        }
        Bundle bundle;
        char* end = nullptr;
        bundle.uid = static_cast<int32_t>(strtol(first.c_str(), &end, 10));
        // The first word must be a number to its last character, so "12x" is skipped, as is a line
        // without a name or a numeric version. The app id is read afterwards, outside the
        // condition, because it is optional.
        if (*end == '\0' && (words >> bundle.name >> bundle.targetVersion)) {
            words >> bundle.appId;
            table.bundles.push_back(bundle);
        }
    }
    return table;
}

// What the script says about one operation ("appcontrol", "install" or
// "uninstall"): refuse with a code, finish with a code and message, or
// never call back.
struct Behaviour {
    enum Kind { NORMAL, REFUSE, FINISH, SILENT } kind = NORMAL;
    int32_t code = 0;
    std::string message;
};

// Reads the script afresh, so an edit takes effect with the next request. Without the variable, or
// with a file that cannot be opened, the result is NORMAL. The loop does not stop at a match, so
// the last valid line for an operation decides the kind.
Behaviour ScriptFor(const std::string& operation)
{
    Behaviour behaviour;
    const char* path = getenv("MIVO_BUNDLE_SCRIPT");
    if (path == nullptr) {
        return behaviour;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        std::string verb;
        if (!(words >> name >> verb) || name != operation) {
            continue;
        }
        if (verb == "silent") {
            behaviour.kind = Behaviour::SILENT;
        } else if ((verb == "refuse" || verb == "finish") && (words >> behaviour.code)) {
            behaviour.kind = verb == "refuse" ? Behaviour::REFUSE : Behaviour::FINISH;
            // The message is the rest of the line after the blanks that follow the code: "install
            // finish 5 no space" gives FINISH, code 5 and "no space".
            std::getline(words >> std::ws, behaviour.message);
        }
    }
    return behaviour;
}

// 64-bit FNV-1a of the bytes, as 16 hex digits.
std::string Checksum(const std::string& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        // The byte is mixed in before the multiplication, which is what makes this the 1a variant,
        // and the product wraps modulo 2^64 by design. Empty input returns the start value,
        // cbf29ce484222325.
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    // Sixteen digits and the terminating null; the zero padding keeps the width constant for small
    // hashes.
    char text[17];
    snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

// The state the app-control service and the installer share with the dump.
class BundleState {
public:
    static BundleState& Get()
    {
        static BundleState state;
        return state;
    }

    // Guards every member below. It is not recursive, so code that already holds it must not call
    // RemoveTree, which locks it itself.
    std::mutex mutex;
    std::map<std::pair<int32_t, int32_t>, std::set<std::string>> rules;  // (type, user) -> entries
    std::map<int32_t, std::set<std::string>> runningRules;              // user -> entries
    // The name is the one Install derives from the package's file name, and Uninstall must be
    // given that same name to find the entry.
    std::map<std::pair<std::string, int32_t>, std::string> installed;   // (name, user) -> copy
    std::vector<std::string> journal;
    std::string tree;  // where installed copies go

    // The installer's temp tree, made on first use.
    std::string Tree()
    {
        // Takes no lock: the caller must hold the mutex, as Install does, or two first uses could
        // each make a directory. If mkdtemp fails, tree stays empty and the next call tries again.
        if (tree.empty()) {
            const char* base = getenv("MIVO_IPC_DIR");
            std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/bundle_install_XXXXXX";
            // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
            // buffer rather than the string's c_str().
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            if (mkdtemp(buffer.data()) != nullptr) {
                tree = buffer.data();
            }
        }
        return tree;
    }

    // The copies go with the service: the host leaves without destructors,
    // so nothing else would remove them.
    void RemoveTree()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!tree.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(tree, ignored);
            // Path and entries are cleared together, so no entry points to a deleted copy, and a
            // later Tree() makes a new directory.
            tree.clear();
            installed.clear();
        }
    }
};

// A line of the dump's journal that also goes to the platform fakes' call
// journal, where tests of the policies read it. Caller holds state.mutex.
void Note(BundleState& state, const std::string& line)
{
    state.journal.push_back(line);
    CallJournal::Record("bundle_mgr", line);
}

// Keeps the two kinds of rule in BundleState, where BundleMgrStub's dump reads them. The return
// value of a request tells only whether it was understood and answered; the service's own verdict,
// 0 or a scripted code, travels in the reply.
class AppControlStub : public IPCObjectStub {
public:
    AppControlStub() : IPCObjectStub(IAppControlMgr::GetDescriptor()) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        // The range test relies on the four codes being consecutive. A new code outside it would
        // go to the base class and never reach the handling below.
        if (code < IAppControlMgr::ADD_APP_INSTALL_CONTROL_RULE ||
            code > IAppControlMgr::DELETE_APP_RUNNING_CONTROL_RULE) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        // The token comes first in the parcel, so this read also moves the position on to the
        // arguments.
        if (data.ReadInterfaceToken() != IAppControlMgr::GetDescriptor()) {
            return ERR_INVALID_DATA;
        }
        if (code == IAppControlMgr::ADD_APP_RUNNING_CONTROL_RULE ||
            code == IAppControlMgr::DELETE_APP_RUNNING_CONTROL_RULE) {
            return RunningRules(code == IAppControlMgr::ADD_APP_RUNNING_CONTROL_RULE, data, reply);
        }
        std::vector<std::string> entries;
        int32_t type = 0;
        int32_t user = 0;
        // The two requests carry their arguments in opposite order: add sends the entries and then
        // the type, delete the type and then the entries. The user comes last in both.
        bool read = code == IAppControlMgr::ADD_APP_INSTALL_CONTROL_RULE
                        ? data.ReadStringVector(&entries) && data.ReadInt32(type)
                        : data.ReadInt32(type) && data.ReadStringVector(&entries);
        if (!read || !data.ReadInt32(user)) {
            return ERR_INVALID_DATA;
        }
        Behaviour behaviour = ScriptFor("appcontrol");
        // A refusal is still a successful transaction with the scripted code in its reply, and it
        // leaves the stored rules untouched.
        if (behaviour.kind == Behaviour::REFUSE) {
            return reply.WriteInt32(behaviour.code) ? 0 : ERR_INVALID_DATA;
        }
        BundleState& state = BundleState::Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        // The subscript creates an empty set for a new (type, user), even for a delete. That is
        // why empty sets are erased below; otherwise the dump would print rule lines without
        // entries. The reference must not be used after that erase.
        std::set<std::string>& rule = state.rules[{type, user}];
        for (const std::string& entry : entries) {
            if (code == IAppControlMgr::ADD_APP_INSTALL_CONTROL_RULE) {
                rule.insert(entry);
            } else {
                rule.erase(entry);
            }
        }
        if (rule.empty()) {
            state.rules.erase({type, user});
        }
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

private:
    // Journal line "running add|delete user U: entry[|message] ...", also
    // for a refused call, whose answer follows as " -> N".
    static int RunningRules(bool add, MessageParcel& data, MessageParcel& reply)
    {
        int32_t count = 0;
        // The count sizes the vector before any rule is read, so it is first held against the
        // bytes left: a count of 1000 with 40 bytes remaining is rejected without the allocation.
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        if (!data.ReadInt32(count) || count < 0 || static_cast<size_t>(count) > data.GetReadableBytes()) {
            return ERR_INVALID_DATA;
        }
        std::vector<AppRunningControlRule> rules(static_cast<size_t>(count));
        for (AppRunningControlRule& rule : rules) {
            if (!data.ReadString(rule.appId) || !data.ReadString(rule.controlMessage)) {
                return ERR_INVALID_DATA;
            }
        }
        int32_t user = 0;
        if (!data.ReadInt32(user)) {
            return ERR_INVALID_DATA;
        }
        // Running rules have a script name of their own, so an "appcontrol" line does not affect
        // them.
        Behaviour behaviour = ScriptFor("running");
        BundleState& state = BundleState::Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        std::string line = std::string("running ") + (add ? "add" : "delete") + " user " + std::to_string(user) + ":";
        for (const AppRunningControlRule& rule : rules) {
            // For user 100, adding ("a", "stop") and ("b", "") gives "running add user 100: a|stop
            // b". A refusal with code 7 appends " -> 7".
            line += " " + rule.appId + (rule.controlMessage.empty() ? "" : "|" + rule.controlMessage);
        }
        if (behaviour.kind == Behaviour::REFUSE) {
            Note(state, line + " -> " + std::to_string(behaviour.code));
            return reply.WriteInt32(behaviour.code) ? 0 : ERR_INVALID_DATA;
        }
        Note(state, line);
        // Only the app id is held; the message appears in the journal alone. Adding an id twice
        // therefore keeps one entry, and a delete matches whatever message it carries.
        std::set<std::string>& held = state.runningRules[user];
        for (const AppRunningControlRule& rule : rules) {
            if (add) {
                held.insert(rule.appId);
            } else {
                held.erase(rule.appId);
            }
        }
        if (held.empty()) {
            state.runningRules.erase(user);
        }
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }
};

// Calls the receiver from a thread of its own, as the platform's installer
// reports from its worker.
void FinishLater(const sptr<IStatusReceiver>& receiver, int32_t code, const std::string& message)
{
    // The captures are copies, because the thread outlives the call, and the copied sptr keeps the
    // receiver alive until it has reported. The thread does not wait for the reply, so the outcome
    // can reach the caller before its install or uninstall call returns.
    std::thread([receiver, code, message]() { receiver->OnFinished(code, message); }).detach();
}

// Answers at once whether the operation was started and leaves the outcome to the receiver. The
// actual work, copying or deleting files, is done within the request under the state mutex; only
// the callback runs elsewhere.
class InstallerStub : public IPCObjectStub {
public:
    InstallerStub() : IPCObjectStub(IBundleInstaller::GetDescriptor()) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != IBundleInstaller::STREAM_INSTALL && code != IBundleInstaller::UNINSTALL) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != IBundleInstaller::GetDescriptor()) {
            return ERR_INVALID_DATA;
        }
        std::vector<std::string> paths;
        std::string name;
        // Only the first argument differs between the two requests; parameters and receiver follow
        // in the same order for both.
        bool read = code == IBundleInstaller::STREAM_INSTALL ? data.ReadStringVector(&paths)
                                                             : data.ReadString(name);
        InstallParam param;
        if (!read || !ReadInstallParam(data, param)) {
            return ERR_INVALID_DATA;
        }
        sptr<IStatusReceiver> receiver = iface_cast<IStatusReceiver>(data.ReadRemoteObject());
        // Checked before any work, since without a receiver the outcome could not be delivered.
        if (receiver == nullptr) {
            return ERR_INVALID_DATA;
        }
        int32_t answer = code == IBundleInstaller::STREAM_INSTALL ? Install(paths, param, receiver)
                                                                  : Uninstall(name, param, receiver);
        return reply.WriteInt32(answer) ? 0 : ERR_INVALID_DATA;
    }

private:
    static int32_t Install(const std::vector<std::string>& paths, const InstallParam& param,
                           const sptr<IStatusReceiver>& receiver)
    {
        Behaviour behaviour = ScriptFor("install");
        BundleState& state = BundleState::Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        // A refused install copies nothing and never calls the receiver; the returned code is all
        // the caller gets.
        if (behaviour.kind == Behaviour::REFUSE) {
            state.journal.push_back("install refused " + std::to_string(behaviour.code));
            return behaviour.code;
        }
        int32_t result = 0;
        std::string message = "success";
        // The packages are copied before the call returns: the caller may
        // remove its files as soon as it has the outcome.
        for (const std::string& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A file that could not be opened leaves the stream failed but not at its end, so it
            // is caught here. An empty file passes and is installed with size 0. Packages copied
            // earlier in the loop stay installed.
            if (!in.good() && !in.eof()) {
                result = 1;
                message = "cannot read " + path;
                break;
            }
            std::string bundle = path.substr(path.find_last_of('/') + 1);
            // "/data/com.x.vexa" becomes "com.x". A path without a slash is used whole, since npos
            // + 1 is 0, and a name without the suffix stays unchanged.
            bundle = bundle.substr(0, bundle.rfind(".vexa"));
            // The user id in the file name keeps the copies of one bundle for several users apart:
            // "100_com.x" and "101_com.x". Installing again for the same user overwrites the copy.
            std::string copy = state.Tree() + "/" + std::to_string(param.userId) + "_" + bundle;
            std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
            state.installed[{bundle, param.userId}] = copy;
            state.journal.push_back("install " + path + " user " + std::to_string(param.userId) + " flag " +
                                    std::to_string(param.installFlag) + " size " + std::to_string(bytes.size()) +
                                    " checksum " + Checksum(bytes));
        }
        // The copies and journal lines are already made at this point: a silent install takes
        // place, but its receiver never hears of it.
        if (behaviour.kind == Behaviour::SILENT) {
            return 0;
        }
        // The script replaces only the reported outcome, including a read failure from the loop;
        // what was copied stays.
        if (behaviour.kind == Behaviour::FINISH) {
            result = behaviour.code;
            message = behaviour.message;
        }
        FinishLater(receiver, result, message);
        return 0;
    }

    static int32_t Uninstall(const std::string& name, const InstallParam& param,
                             const sptr<IStatusReceiver>& receiver)
    {
        Behaviour behaviour = ScriptFor("uninstall");
        BundleState& state = BundleState::Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Written before the script is consulted, so refused and silent calls appear in the
        // journal too. The keep-data flag has no other effect here.
        state.journal.push_back("uninstall " + name + " user " + std::to_string(param.userId) + " keepData " +
                                std::to_string(param.isKeepData ? 1 : 0));
        if (behaviour.kind == Behaviour::REFUSE) {
            return behaviour.code;
        }
        if (behaviour.kind == Behaviour::SILENT) {
            return 0;
        }
        // A scripted finish reports its code without looking at the installed copies, so the
        // bundle remains listed even when the code is 0.
        if (behaviour.kind == Behaviour::FINISH) {
            FinishLater(receiver, behaviour.code, behaviour.message);
            return 0;
        }
        auto found = state.installed.find({name, param.userId});
        if (found == state.installed.end()) {
            FinishLater(receiver, 1, "bundle " + name + " is not installed");
            return 0;
        }
        // The path lives in the map entry, so the file is removed before the entry is erased.
        unlink(found->second.c_str());
        state.installed.erase(found);
        FinishLater(receiver, 0, "success");
        return 0;
    }
};

// The entry point of the service. It answers lookups from a freshly loaded table and hands out the
// app-control and installer objects, which work on the same BundleState that Dump prints.
class BundleMgrStub : public IPCObjectStub {
public:
    BundleMgrStub()
        : IPCObjectStub(IBundleMgr::GetDescriptor()), appControl_(new AppControlStub()), installer_(new InstallerStub())
    {
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if ((code < IBundleMgr::GET_BUNDLE_NAME_FOR_UID || code > IBundleMgr::QUERY_EXTENSION_ABILITY_INFOS) &&
            code != IBundleMgr::GET_REQUEST_COUNT) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != IBundleMgr::GetDescriptor()) {
            return ERR_INVALID_DATA;
        }
        // Answered before the increment, so reading the counter does not change it. Requests with
        // a foreign token or an unknown code are not counted either.
        if (code == IBundleMgr::GET_REQUEST_COUNT) {
            return reply.WriteInt32(requests_.load()) ? 0 : ERR_INVALID_DATA;
        }
        ++requests_;
        if (code == IBundleMgr::GET_APP_CONTROL_PROXY) {
            return reply.WriteRemoteObject(appControl_) ? 0 : ERR_INVALID_DATA;
        }
        if (code == IBundleMgr::GET_BUNDLE_INSTALLER) {
            return reply.WriteRemoteObject(installer_) ? 0 : ERR_INVALID_DATA;
        }
        // Loaded only after the object requests have been answered, as those do not need the
        // table.
        BundleTable table = LoadTable();
        if (code == IBundleMgr::QUERY_ABILITY_INFOS || code == IBundleMgr::QUERY_EXTENSION_ABILITY_INFOS) {
            return QueryAbilities(code == IBundleMgr::QUERY_EXTENSION_ABILITY_INFOS, table, data, reply);
        }
        if (code == IBundleMgr::GET_BUNDLE_NAME_FOR_UID) {
            int32_t uid = 0;
            if (!data.ReadInt32(uid)) {
                return ERR_INVALID_DATA;
            }
            for (const Bundle& bundle : table.bundles) {
                // The first matching line wins when a uid occurs twice. With the fail flag set
                // nothing matches, and the answer is the ordinary "not found".
                if (!table.fail && bundle.uid == uid) {
                    return reply.WriteBool(true) && reply.WriteString(bundle.name) ? 0 : ERR_INVALID_DATA;
                }
            }
            return reply.WriteBool(false) ? 0 : ERR_INVALID_DATA;
        }
        std::string name;
        int32_t flags = 0;
        int32_t user = 0;
        // The flags do not influence the lookup, but they must be read to get to the user behind
        // them.
        if (!data.ReadString(name) || !data.ReadInt32(flags) || !data.ReadInt32(user)) {
            return ERR_INVALID_DATA;
        }
        for (const Bundle& bundle : table.bundles) {
            if (!table.fail && bundle.name == name) {
                bool ok = reply.WriteBool(true) && reply.WriteString(bundle.name) &&
                          reply.WriteUint32(bundle.targetVersion) && reply.WriteInt32(bundle.uid) &&
                          reply.WriteInt32(user) && reply.WriteString(bundle.appId);
                return ok ? 0 : ERR_INVALID_DATA;
            }
        }
        return reply.WriteBool(false) ? 0 : ERR_INVALID_DATA;
    }

    // Journal line "query ability|extension B/A [type T] flags F user U ->
    // found|missing".
    static int QueryAbilities(bool extension, const BundleTable& table, MessageParcel& data, MessageParcel& reply)
    {
        std::string bundle;
        std::string name;
        int32_t type = -1;
        int32_t flags = 0;
        int32_t user = 0;
        // The type is on the wire only for extension queries; reading it for an ability query
        // would consume the flags instead.
        if (!data.ReadString(bundle) || !data.ReadString(name) || (extension && !data.ReadInt32(type)) ||
            !data.ReadInt32(flags) || !data.ReadInt32(user)) {
            return ERR_INVALID_DATA;
        }
        std::vector<Ability> found;
        for (const Ability& ability : table.abilities) {
            if (!table.fail && ability.bundle == bundle && ability.name == name &&
                (extension ? ability.extensionType == type : ability.extensionType < 0)) {
                found.push_back(ability);
            }
        }
        BundleState& state = BundleState::Get();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            // An extension query for b/a with type 3, flags 0 and user 100 is noted as "query
            // extension b/a type 3 flags 0 user 100 -> found".
            Note(state, std::string("query ") + (extension ? "extension " : "ability ") + bundle + "/" +
                                    name + (extension ? " type " + std::to_string(type) : "") + " flags " +
                                    std::to_string(flags) + " user " + std::to_string(user) + " -> " +
                                    (found.empty() ? "missing" : "found"));
        }
        if (found.empty()) {
            return reply.WriteBool(false) ? 0 : ERR_INVALID_DATA;
        }
        // The count precedes the entries so that the reader knows how many follow. A "not found"
        // reply ends after its bool and carries no count.
        bool ok = reply.WriteBool(true) && reply.WriteInt32(static_cast<int32_t>(found.size()));
        for (const Ability& ability : found) {
            ok = ok && reply.WriteString(ability.bundle) && reply.WriteString(ability.name) &&
                 (!extension || reply.WriteInt32(ability.extensionType));
        }
        return ok ? 0 : ERR_INVALID_DATA;
    }

    // The rules, the installed bundles and the journal, one per line.
    int Dump(int fd, const std::vector<std::u16string>& args) override
    {
        (void)args;
        std::string text;
        BundleState& state = BundleState::Get();
        {
            // The text is built under the lock but written after its release, so a slow reader of
            // fd does not hold up other requests. Rules and bundles come out sorted by key,
            // journal lines in the order they were added.
            std::lock_guard<std::mutex> lock(state.mutex);
            for (const auto& [key, entries] : state.rules) {
                text += "rule type " + std::to_string(key.first) + " user " + std::to_string(key.second) + ":";
                for (const std::string& entry : entries) {
                    text += " " + entry;
                }
                text += "\n";
            }
            for (const auto& [user, entries] : state.runningRules) {
                text += "running user " + std::to_string(user) + ":";
                for (const std::string& entry : entries) {
                    text += " " + entry;
                }
                text += "\n";
            }
            for (const auto& [key, copy] : state.installed) {
                text += "installed " + key.first + " user " + std::to_string(key.second) + "\n";
            }
            for (const std::string& line : state.journal) {
                text += "journal " + line + "\n";
            }
        }
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) {
                return -1;
            }
            // write may take only part of the text, so the loop goes on from the first unwritten
            // byte until all is out.
            done += static_cast<size_t>(n);
        }
        return 0;
    }

private:
    // Atomic because it is changed without the state mutex, and requests may run on several
    // threads at once.
    std::atomic<int32_t> requests_{0};
    sptr<IRemoteObject> appControl_;
    sptr<IRemoteObject> installer_;
};

class BundleMgrService : public SystemAbility {
public:
    BundleMgrService() : SystemAbility(BUNDLE_MGR_SERVICE_SYS_ABILITY_ID, true) {}
    void OnStart() override { Publish(sptr<IRemoteObject>(new BundleMgrStub())); }
    void OnStop() override { BundleState::Get().RemoveTree(); }
};

BundleMgrService g_service;
// The constant exists for its initializer, which registers the service while static objects are
// set up. It must stay below g_service: objects within one source file are initialized in order,
// and the ability has to be constructed before its address is registered.
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace Ravelkit
}  // namespace MIVO
