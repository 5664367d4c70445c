#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "qolma/verifier.h"

extern char** environ;

namespace qolma::testing {

namespace {
void ThrowFatal() { throw FatalReport {}; }
}  // namespace

CapturingLogger::CapturingLogger() : Logger(DEBUG, ALL_COMPONENTS, false)
{
    Logger::Install(this);
    SetFatalHandler(ThrowFatal);
}

CapturingLogger::~CapturingLogger()
{
    Logger::Install(nullptr);
    SetFatalHandler(nullptr);
}

void CapturingLogger::WriteLine(Level level, Component component, const std::string& line)
{
    lines_.push_back({level, component, line});
}

std::vector<LogLine> CapturingLogger::Take() { return std::move(lines_); }

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

RunResult VerifyInProcess(const std::string& path)
{
    RunResult result;
    CapturingLogger logger;
    try {
        result.passed = ::Verify(path);
    } catch (const FatalReport&) {
        result.fatal = true;
    }
    result.lines = logger.Take();
    return result;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env)
{
    ProcessResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> storage = args;
    storage.insert(storage.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_storage = extra_env;
    for (char** e = environ; *e != nullptr; ++e) {
        env_storage.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& entry : env_storage) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc == 0) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        int open_count = 2;
        char buffer[4096];
        while (open_count > 0) {
            if (::poll(fds, 2, -1) < 0) {
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                    ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
                    if (n <= 0) {
                        fds[i].fd = -1;
                        --open_count;
                    } else {
                        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
                    }
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
}

qexo::Image BuildMinimal(const MinimalOptions& options, MinimalRefs* out_refs)
{
    using namespace qexo;
    Writer w;
    MinimalRefs r;
    r.main_class = w.NewRef();
    r.module_class = w.NewRef();
    r.m0 = w.NewRef();
    r.m1 = w.NewRef();
    r.m2 = w.NewRef();

    Ref proto = w.AddBlob({0x01, 0x00, 0x00, 0x00});
    uint16_t proto_idx = w.ProtoIndexSlot(proto);
    uint16_t main_idx = w.ClassIndexSlot(r.main_class);
    r.foreign_class = w.AddForeignClass("L_Foreign;");
    r.foreign_method = w.AddForeignMethod(w.ClassIndexSlot(r.foreign_class), proto_idx, w.AddString("print"), 1);
    r.hello = w.AddString("hello");
    r.world = w.AddString("world");

    LiteralArraySpec stop;
    stop.literals = {LitU32(0x05, 42), LitU8(0x0A, 0), LitU8(0x1C, 0)};  // stops at 0x0A
    r.la_stop = w.AddLiteralArray(stop);

    // The first literal array comes after the methods it names are known.
    r.la1 = w.NewRef();

    // Method m0: ids, jumps, inline-cache slots, registers at the limit - 1.
    CodeBuilder code(&w);
    const uint32_t top = options.register_top;
    code.Label("start")
        .Emit(0x4D, {Imm(0)})                                     // jump by 0
        .Emit(0x4F, {Target("forward")})                          // forward jump
        .Emit(0x06, {Imm(0), Id(r.la1)})                          // literal id, 8-bit slot
        .Emit(0x41, {Imm(0x1234), Id(r.hello)})                   // string id, 16-bit slot
        .Emit(0x3E, {Id(r.world)})                                // string id
        .Emit(0xFC | (0x23 << 8), {Id(r.hello)})                  // prefixed 32-bit string id
        .Emit(0x33, {Imm(1), Id(r.m1), Imm(0)})                   // method id
        .Emit(0x33, {Imm(2), Id(r.foreign_method), Imm(0)})       // foreign method
        .Emit(0x35, {Imm(3), Id(r.m1), Id(r.la1), Imm(0), Reg(top)})
        .Emit(0x07FB, {Imm(4), Id(r.m1), Id(r.la_stop), Imm(0), Reg(0)})
        .Emit(0x99, {Imm(-128), Reg(top), Reg(0)})                // not a jump
        .Emit(0xA6, {Imm(-30000)})                                // not a jump
        .Label("forward")
        .Emit(0x5C, {Reg(top), Target("start")})                  // back to the first instruction
        .Emit(0x08, {Imm(7), Imm(-1), Reg(top)})                  // two slots
        .Emit(0x8F, {Reg(top), Reg(1)})                           // 16-bit registers
        .Emit(0x44, {Reg(top), Reg(2)})                           // 4-bit registers
        .Emit(0x64);
    if (options.append_code) {
        options.append_code(code, r);
    }
    CodeSpec spec0;
    spec0.num_vregs = 4;
    spec0.num_args = 2;
    spec0.instructions = code.Finish();
    r.code0 = w.AddCode(spec0);

    CodeBuilder code1(&w);
    code1.Emit(0x62, {Imm(-5)}).Emit(0x64);
    CodeSpec spec1;
    spec1.num_vregs = 1;
    spec1.instructions = code1.Finish();
    r.code1 = w.AddCode(spec1);

    // A module literal: exempt from the literal-array check, so its invalid
    // tag passes.
    std::vector<uint8_t> module_bytes;
    encode::U32(&module_bytes, 2);
    encode::U8(&module_bytes, 0x1C);
    r.module_literal = w.AddRawLiteralArray(module_bytes);

    ClassSpec main_class;
    main_class.ref = r.main_class;
    main_class.name = "L_Main;";
    main_class.source_lang = 0;
    main_class.source_file = w.AddString("main.js");
    FieldSpec counter;
    counter.class_idx = main_idx;
    counter.type_idx = w.TypeCodeSlot(2);
    counter.name = w.AddString("counter");
    counter.value_kind = FieldSpec::ValueKind::INT;
    counter.value = -1;
    main_class.fields.push_back(counter);
    MethodSpec m0 {r.m0, main_idx, proto_idx, w.AddString("func_main_0"), 0, r.code0, std::nullopt, {}, {}};
    MethodSpec m1 {r.m1, main_idx, proto_idx, w.AddString("helper"), 0, r.code1, 0, {}, {}};
    MethodSpec m2 {r.m2, main_idx, proto_idx, w.AddString("abstract_one"), 0, {}, std::nullopt, {}, {}};
    main_class.methods = {m0, m1, m2};
    w.AddClass(main_class);

    ClassSpec module_class;
    module_class.ref = r.module_class;
    module_class.name = "L_ESModuleRecord;";
    FieldSpec record;
    record.class_idx = w.ClassIndexSlot(r.module_class);
    record.type_idx = w.TypeCodeSlot(4);
    record.name = w.AddString("src/main.js");
    record.value_kind = FieldSpec::ValueKind::VALUE_REF;
    record.value_ref = r.module_literal;
    module_class.fields.push_back(record);
    w.AddClass(module_class);

    LiteralArraySpec la1;
    la1.literals = {LitU8(0x01, 1),  LitU8(0x00, 0),      LitU8(0x08, 2),         LitU8(0x19, 3),
                    LitU8(0xFF, 4),  LitU16(0x09, 0xBEEF), LitU32(0x02, 5),        LitU32(0x03, 6),
                    LitU32(0x05, 7), LitU32(0x07, 8),     LitU32(0x16, 9),        LitU32(0x17, 10),
                    LitU32(0x1A, 11), LitU32(0x1B, 12),   LitU64(0x04, ~0ULL),    LitRef(0x06, r.m1),
                    LitRef(0x06, r.m2), LitRef(0x18, r.la_stop)};
    if (options.extra_literals) {
        auto extra = options.extra_literals(r);
        la1.literals.insert(la1.literals.end(), extra.begin(), extra.end());
    }
    la1.ref = r.la1;
    w.AddLiteralArray(la1);

    LiteralArraySpec tail;
    tail.literals = {LitU8(0x01, 7), LitU16(0x09, 3)};
    tail.count = 3;  // an odd count reads both pairs
    if (options.tail_array) {
        tail = options.tail_array();
    }
    r.la_tail = w.AddLiteralArray(tail);

    Image image;
    if (!w.Build(&image)) {
        throw std::runtime_error("writer: " + (w.Errors().empty() ? std::string() : w.Errors().front()));
    }
    if (out_refs != nullptr) {
        *out_refs = r;
    }
    return image;
}

}  // namespace qolma::testing
