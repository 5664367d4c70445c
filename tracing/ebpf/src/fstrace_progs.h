// File-system programs: kprobe pairs where kprobes exist, and one pair of
// syscall tracepoints that covers the same calls where they do not.
#ifndef FSTRACE_PROGS_H
#define FSTRACE_PROGS_H

#if defined(__TARGET_ARCH_x86)
// The kernel's wrapper names carry an architecture prefix and the call numbers differ as well, so
// both are chosen here at compile time; fs_group_of and the probe declarations can then be written
// once for both architectures.
#define PWRITEV_SYM "__x64_sys_pwritev"
#define PWRITEV2_SYM "__x64_sys_pwritev2"
#define COMPAT_PWRITEV_SYM "__ia32_compat_sys_pwritev"
#define COMPAT_PWRITEV2_SYM "__ia32_compat_sys_pwritev2"
#define NR_READ 0
#define NR_WRITE 1
#define NR_OPEN 2
#define NR_CLOSE 3
#define NR_PREAD64 17
#define NR_PWRITE64 18
#define NR_READV 19
#define NR_WRITEV 20
#define NR_CREAT 85
#define NR_OPENAT 257
#define NR_PREADV 295
#define NR_PWRITEV 296
#define NR_PREADV2 327
#define NR_PWRITEV2 328
#define NR_OPENAT2 437
#else
#define PWRITEV_SYM "__arm64_sys_pwritev"
#define PWRITEV2_SYM "__arm64_sys_pwritev2"
#define COMPAT_PWRITEV_SYM "__arm64_compat_sys_pwritev"
#define COMPAT_PWRITEV2_SYM "__arm64_compat_sys_pwritev2"
#define NR_READ 63
#define NR_WRITE 64
// arm64 has no open or creat system call. Giving them -1, a number no call has, lets the shared
// comparisons compile unchanged on both architectures.
#define NR_OPEN (-1)
#define NR_CLOSE 57
#define NR_PREAD64 67
#define NR_PWRITE64 68
#define NR_READV 65
#define NR_WRITEV 66
#define NR_CREAT (-1)
#define NR_OPENAT 56
#define NR_PREADV 69
#define NR_PWRITEV 70
#define NR_PREADV2 286
#define NR_PWRITEV2 287
#define NR_OPENAT2 437
#endif

#ifndef PT_REGS_PARM6_CORE_SYSCALL
#if defined(__TARGET_ARCH_x86)
// On x86-64 the sixth system call argument travels in r9. The guard above leaves the definition to
// libbpf when its headers already have one.
#define PT_REGS_PARM6_CORE_SYSCALL(x) BPF_CORE_READ((x), r9)
#else
// On arm64 the sixth argument is in x5, and the registers are reached through the user_pt_regs
// view, hence the cast.
#define PT_REGS_PARM6_CORE_SYSCALL(x) BPF_CORE_READ((struct user_pt_regs *)(x), regs[5])
#endif
#endif

// Set by the controller: whether the probed close function takes the table.
const volatile __u32 g_close_takes_files = 1;

// Leaves the start record for the current task, where emit_fstrace_record picks it up when the
// call returns. Each call is therefore two programs joined only by this stored record: if storing
// fails, the exit has no arguments to report.
static __always_inline int store_fstrace_start(union start_event_t *start)
{
    if (store_task_start(start, false) != 0) {
        BPFLOG(LOG_E, "failed to store fstrace start event");
        return -1;
    }
    return 0;
}

// With stacks the record is whole; without, it ends where the stack would
// begin: the receiver reads nips addresses and no more, and a short record
// is a fifth of the ring space and of the tracer's copies.
#define FSTRACE_RECORD_NO_STACK __builtin_offsetof(struct fstrace_cmplt_event_t, ips)

// Completes a call: reserves ring space, moves the stored start record into it, then adds return
// value, command name and, on request, the user stack. Every failure drops the event and still
// returns 0. Callers pass stacks as a literal, so that after inlining the reserved size is a
// constant.
static __always_inline int emit_fstrace_record(void *ctx, long retval, __u64 pid_tgid, bool stacks)
{
    // The clock is read before any other work, so that the time spent reserving and copying is not
    // counted as part of the traced call.
    __u64 ctime = bpf_ktime_get_ns();
    __u64 size = stacks ? sizeof(struct fstrace_cmplt_event_t) : FSTRACE_RECORD_NO_STACK;
    struct fstrace_cmplt_event_t *e = bpf_ringbuf_reserve(&bpf_ringbuf_map, size, 0);
    if (!e) {
        BPFLOG(LOG_D, "failed to reserve space for fstrace event from BPF ringbuffer");
        return 0;
    }
    // Only the first nips of ips are read: read_stack writes those.
    __builtin_memset(e, 0, FSTRACE_RECORD_NO_STACK);
    // The start record is read straight into the reserved ring space, which spares a second copy
    // on the small BPF stack. The result doubles as the record type, so both a negative value and
    // zero mean there is nothing to report.
    long type = take_task_start(false, &e->start_event, sizeof(e->start_event));
    if (type < 0) {
        BPFLOG(LOG_D, "fstrace event discarded: failed to read fstrace_start_event");
        goto discard;
    }
    if (type == 0) {
        BPFLOG(LOG_I, "fstrace event discarded: invalide fstrace start event");
        goto discard;
    }
    STAMP_TASK_RECORD(e, FSTRACE, pid_tgid, ctime);
    // Linux caps one read or write at 0x7ffff000 bytes, so byte counts, descriptors and negative
    // error codes all fit in 32 bits. The cast also gives the right sign for probed functions that
    // return int, whose upper register half is not defined.
    e->retval = (__s32)retval;
    if (g_task_storage) {
        // Kernels with task storage (5.12) type the current task (5.11): its
        // name, kept zero-padded by the kernel, is two plain loads, the bytes
        // the helper would copy.
        __builtin_memcpy(e->comm, bpf_get_current_task_btf()->comm, sizeof(e->comm));
    } else if (bpf_get_current_comm(e->comm, sizeof(e->comm)) != 0) {
        BPFLOG(LOG_D, "fstrace event discarded: failed to get process command");
        goto discard;
    }
    if (stacks) {
        // The stack can be taken here because the exit program still runs in the task that made
        // the call; ctx must be the program's own context for that.
        e->nips = read_stack(ctx, e->ips, BPF_F_USER_STACK);
    }
    bpf_ringbuf_submit(e, submit_flags(size));
    return 0;
discard:
    // A reserved record has to be submitted or discarded on every path, or the verifier rejects
    // the program. There is nothing for the reader to collect, so it is not woken.
    bpf_ringbuf_discard(e, BPF_RB_NO_WAKEUP);
    return 0;
}

// Takes pid_tgid from the caller because sys_exit_fs has already fetched it for its filter;
// emit_fstrace_event is the form for callers that have not.
static __always_inline int emit_fstrace_event_of(void *ctx, long retval, __u64 pid_tgid)
{
    // Each branch reserves a constant size, as the verifier wants.
    if (stacks_wanted()) {
        return emit_fstrace_record(ctx, retval, pid_tgid, true);
    }
    return emit_fstrace_record(ctx, retval, pid_tgid, false);
}

static __always_inline int emit_fstrace_event(void *ctx, long retval)
{
    return emit_fstrace_event_of(ctx, retval, bpf_get_current_pid_tgid());
}

// A file-system start record of type, stamped now; the caller adds the
// call's arguments.
static __always_inline union start_event_t fs_start(__u32 type)
{
    union start_event_t start = {};
    start.fs_event.stime = bpf_ktime_get_ns();
    start.fs_event.type = type;
    return start;
}

// Stores the start of any open-like call in the openat2 layout. The file name is only a user
// address in that record, so its text goes out as a separate string event, which carries the same
// stime as the start. The result of that event is ignored: the start is stored either way.
static __always_inline int openat2_entry(int dfd, __u64 filename, __u64 how)
{
    union start_event_t start = fs_start(SYS_OPENAT2);
    start.fs_event.args.openat2_args.dfd = dfd;
    start.fs_event.args.openat2_args.filename = filename;
    start.fs_event.args.openat2_args.how = how;
    emit_strtrace_event(start.fs_event.stime, SYS_OPENAT2, filename, FSTRACE, NULL, false);
    return store_fstrace_start(&start);
}

// Fills the pread64 layout for reads and writes alike; only type tells them apart, so the reader
// must look at type before it interprets the record.
static __always_inline int prw_entry(__u32 type, __u32 fd, __u64 buf, __u64 count, __s64 pos)
{
    union start_event_t start = fs_start(type);
    start.fs_event.args.pread64_args.fd = fd;
    start.fs_event.args.pread64_args.buf = buf;
    start.fs_event.args.pread64_args.count = count;
    start.fs_event.args.pread64_args.pos = pos;
    return store_fstrace_start(&start);
}

// Read and write records are the pread64 layout; their position stays zero.
static __always_inline int rw_entry(__u32 type, __u32 fd, __u64 buf, __u64 count)
{
    return prw_entry(type, fd, buf, count, 0);
}

// Serves readv and writev through the shared readv layout. There is no position, since these calls
// use the file's own offset.
static __always_inline int rwv_entry(__u32 type, __u64 fd, __u64 vec, __u64 vlen, __s32 flags)
{
    union start_event_t start = fs_start(type);
    start.fs_event.args.readv_args.fd = fd;
    start.fs_event.args.readv_args.vec = vec;
    start.fs_event.args.readv_args.vlen = vlen;
    start.fs_event.args.readv_args.flags = flags;
    return store_fstrace_start(&start);
}

// As rwv_entry, with an explicit position, for preadv and pwritev.
static __always_inline int prwv_entry(__u32 type, __u64 fd, __u64 vec, __u64 vlen, __s64 pos, __s32 flags)
{
    union start_event_t start = fs_start(type);
    start.fs_event.args.preadv_args.fd = fd;
    start.fs_event.args.preadv_args.vec = vec;
    start.fs_event.args.preadv_args.vlen = vlen;
    start.fs_event.args.preadv_args.pos = pos;
    start.fs_event.args.preadv_args.flags = flags;
    return store_fstrace_start(&start);
}

static __always_inline int pwritev_entry(__u64 fd, __u64 vec, __u64 vlen, __s64 pos, __s32 flags)
{
    // In Linux, pwritev2 with position -1 means the current file offset and is carried out by
    // do_writev, which has its own probe pair. Storing a start here too would describe the same
    // write twice on the kprobe route.
    if (pos == -1) {
        return 0;
    }
    return prwv_entry(SYS_PWRITEV, fd, vec, vlen, pos, flags);
}

static __always_inline int pwritev_exit(void *ctx, long ret)
{
    return emit_fstrace_event(ctx, ret);
}

// Records the close together with the address of the task's file table. The string event is sent
// on entry because the descriptor still leads to an open file then; once the call has returned,
// the table entry is gone and the path could no longer be looked up.
static __always_inline int close_entry(__u32 fd, bool typed)
{
    struct task_struct *task = (struct task_struct *)bpf_get_current_task();
    union start_event_t start = fs_start(SYS_CLOSE);
    start.fs_event.args.close_args.files = (__u64)BPF_CORE_READ(task, files);
    start.fs_event.args.close_args.fd = fd;
    emit_strtrace_event(start.fs_event.stime, SYS_CLOSE, start.fs_event.args.close_args.files, FSTRACE,
                        &start.fs_event.args.close_args, typed);
    return store_fstrace_start(&start);
}

// Expands to an entry and a return probe on one symbol, both behind the same process filter. The
// body is pasted into a function returning int, so it has to be a return statement, and its commas
// must sit inside parentheses or they would split the macro argument. The name is separate from
// sym because the symbol can vary by architecture while the program name stays fixed.
#define FS_KPROBE_PAIR(name, sym, body)                    \
    SEC("kprobe/" sym)                                     \
    int name##_entry(struct pt_regs *ctx)                  \
    {                                                      \
        if (!check_current_pid()) {                        \
            return 0;                                      \
        }                                                  \
        body;                                              \
    }                                                      \
    SEC("kretprobe/" sym)                                  \
    int name##_exit(struct pt_regs *ctx)                   \
    {                                                      \
        if (!check_current_pid()) {                        \
            return 0;                                      \
        }                                                  \
        return emit_fstrace_event(ctx, PT_REGS_RC(ctx));   \
    }

// Relies on a variable called ctx in the surrounding function, which the pasted bodies find in the
// entry probe's parameter.
#define ARG(n) PT_REGS_PARM##n(ctx)
// Syscall wrappers take the user registers as their only argument.
#define SYSARG(n) PT_REGS_PARM##n##_CORE_SYSCALL((struct pt_regs *)PT_REGS_PARM1(ctx))

FS_KPROBE_PAIR(do_sys_openat2, "do_sys_openat2",
               return openat2_entry((int)ARG(1), ARG(2), ARG(3)))
FS_KPROBE_PAIR(ksys_read, "ksys_read", return rw_entry(SYS_READ, ARG(1), ARG(2), ARG(3)))
FS_KPROBE_PAIR(ksys_write, "ksys_write", return rw_entry(SYS_WRITE, ARG(1), ARG(2), ARG(3)))
FS_KPROBE_PAIR(ksys_pread64, "ksys_pread64",
               return prw_entry(SYS_PREAD64, ARG(1), ARG(2), ARG(3), (__s64)ARG(4)))
FS_KPROBE_PAIR(ksys_pwrite64, "ksys_pwrite64",
               return prw_entry(SYS_PWRITE64, ARG(1), ARG(2), ARG(3), (__s64)ARG(4)))
FS_KPROBE_PAIR(do_readv, "do_readv", return rwv_entry(SYS_READV, ARG(1), ARG(2), ARG(3), (__s32)ARG(4)))
FS_KPROBE_PAIR(do_writev, "do_writev", return rwv_entry(SYS_WRITEV, ARG(1), ARG(2), ARG(3), (__s32)ARG(4)))
FS_KPROBE_PAIR(do_preadv, "do_preadv",
               return prwv_entry(SYS_PREADV, ARG(1), ARG(2), ARG(3), (__s64)ARG(4), (__s32)ARG(5)))
FS_KPROBE_PAIR(__arm64_sys_pwritev, PWRITEV_SYM,
               return pwritev_entry(SYSARG(1), SYSARG(2), SYSARG(3), (__s64)SYSARG(4), 0))
FS_KPROBE_PAIR(__arm64_sys_pwritev2, PWRITEV2_SYM,
               return pwritev_entry(SYSARG(1), SYSARG(2), SYSARG(3), (__s64)SYSARG(4), (__s32)SYSARG(6)))
FS_KPROBE_PAIR(__arm64_compat_sys_pwritev, COMPAT_PWRITEV_SYM,
               return pwritev_entry((__u32)SYSARG(1), (__u32)SYSARG(2), (__u32)SYSARG(3),
                                    (__s64)(((__u64)(__u32)SYSARG(5) << 32) | (__u32)SYSARG(4)), 0))
FS_KPROBE_PAIR(__arm64_compat_sys_pwritev2, COMPAT_PWRITEV2_SYM,
               return pwritev_entry((__u32)SYSARG(1), (__u32)SYSARG(2), (__u32)SYSARG(3),
                                    (__s64)(((__u64)(__u32)SYSARG(5) << 32) | (__u32)SYSARG(4)),
                                    (__s32)SYSARG(6)))
static __always_inline int close_fd_kprobe_entry(struct pt_regs *ctx)
{
    __u64 arg1 = PT_REGS_PARM1(ctx);
    __u64 arg2 = PT_REGS_PARM2(ctx);
    // Without the barriers the compiler may fold the choice below into one load from a computed
    // offset into ctx, and the verifier refuses context accesses at a variable offset. They force
    // both arguments into registers first.
    barrier_var(arg1);
    barrier_var(arg2);
    // With the table as first parameter the descriptor is the second argument; otherwise it is the
    // first.
    return close_entry(g_close_takes_files ? (__u32)arg2 : (__u32)arg1, false);
}

FS_KPROBE_PAIR(__close_fd, "__close_fd", return close_fd_kprobe_entry(ctx))

// ---- syscall tracepoint route ------------------------------------------------

static __always_inline __u32 fs_group_of(long id)
{
    if (id == NR_OPEN || id == NR_OPENAT || id == NR_OPENAT2 || id == NR_CREAT) {
        return FS_GROUP_MASK_OPEN;
    }
    if (id == NR_READ || id == NR_PREAD64 || id == NR_READV || id == NR_PREADV || id == NR_PREADV2) {
        return FS_GROUP_MASK_READ;
    }
    if (id == NR_WRITE || id == NR_PWRITE64 || id == NR_WRITEV || id == NR_PWRITEV || id == NR_PWRITEV2) {
        return FS_GROUP_MASK_WRITE;
    }
    if (id == NR_CLOSE) {
        return FS_GROUP_MASK_CLOSE;
    }
    // Zero shares no bit with any mask, so a call outside the four groups is always filtered out
    // by both tracepoint programs.
    return 0;
}

// The tracepoints' register pointer is typed by the kernel's BTF, so its
// fields are plain loads instead of a helper call each.
static __always_inline long syscall_nr(struct pt_regs *regs)
{
#if defined(__TARGET_ARCH_x86)
    // When the call exits, ax already holds the return value; orig_ax still has the call number.
    return regs->orig_ax;
#else
    // arm64 passes the call number in x8, apart from the return value in x0.
    return ((struct user_pt_regs *)regs)->regs[8];
#endif
}

// Needs a variable called regs in scope, as in sys_enter_fs_body.
#define UARG(n) PT_REGS_PARM##n##_SYSCALL(regs)
// No plain form of the sixth argument in libbpf; it is read only for the
// flags of preadv2 and pwritev2.
#define UARG6() PT_REGS_PARM6_CORE_SYSCALL(regs)

// The entry of both syscall programs; typed walks a closed file's path with
// plain loads.
static __always_inline int sys_enter_fs_body(struct pt_regs *regs, long id, bool typed)
{
    // This tracepoint fires for every system call on the machine, so the comparison of numbers
    // comes first and the process filter runs only for calls in an enabled group.
    if ((fs_group_of(id) & g_fs_group_mask) == 0) {
        return 0;
    }
    if (!check_current_pid()) {
        return 0;
    }
    if (id == NR_OPENAT || id == NR_OPENAT2) {
        // The third argument is an address only for openat2. For openat it holds the open flags,
        // which must not be stored as how, so zero is passed.
        return openat2_entry((int)UARG(1), UARG(2), id == NR_OPENAT2 ? UARG(3) : 0);
    }
    if (id == NR_OPEN || id == NR_CREAT) {
        // Neither call has a directory argument: the path comes first, and a fixed dfd fills the
        // field.
        return openat2_entry(-100, UARG(1), 0);
    }
    if (id == NR_READ || id == NR_WRITE) {
        return rw_entry(id == NR_READ ? SYS_READ : SYS_WRITE, UARG(1), UARG(2), UARG(3));
    }
    if (id == NR_PREAD64 || id == NR_PWRITE64) {
        return prw_entry(id == NR_PREAD64 ? SYS_PREAD64 : SYS_PWRITE64, UARG(1), UARG(2), UARG(3),
                         (__s64)UARG(4));
    }
    if (id == NR_READV || id == NR_WRITEV) {
        // These two system calls have no flags argument, so whatever the fourth register holds is
        // ignored.
        return rwv_entry(id == NR_READV ? SYS_READV : SYS_WRITEV, UARG(1), UARG(2), UARG(3), 0);
    }
    if (id == NR_PREADV || id == NR_PREADV2) {
        // preadv2 is reported as SYS_PREADV, with the flags as the only difference. They are the
        // sixth argument because the position takes up the fourth and fifth; on 64-bit kernels the
        // fourth alone holds all of it.
        return prwv_entry(SYS_PREADV, UARG(1), UARG(2), UARG(3), (__s64)UARG(4),
                          id == NR_PREADV2 ? (__s32)UARG6() : 0);
    }
    if (id == NR_PWRITEV || id == NR_PWRITEV2) {
        return pwritev_entry(UARG(1), UARG(2), UARG(3), (__s64)UARG(4), id == NR_PWRITEV2 ? (__s32)UARG6() : 0);
    }
    if (id == NR_CLOSE) {
        return close_entry((__u32)UARG(1), typed);
    }
    return 0;
}

SEC("tp_btf/sys_enter")
int BPF_PROG(sys_enter_fs, struct pt_regs *regs, long id)
{
    return sys_enter_fs_body(regs, id, false);
}

// The same entry for kernels that can type a kernel address (6.2): the
// controller loads one of the two.
SEC("tp_btf/sys_enter")
int BPF_PROG(sys_enter_fs_typed, struct pt_regs *regs, long id)
{
    return sys_enter_fs_body(regs, id, true);
}

SEC("tp_btf/sys_exit")
int BPF_PROG(sys_exit_fs, struct pt_regs *regs, long ret)
{
    // Applies the same group mask as the entry program, so exits whose entry was filtered out stop
    // here. The number has to come from the registers because this tracepoint passes only the
    // return value.
    if ((fs_group_of(syscall_nr(regs)) & g_fs_group_mask) == 0) {
        return 0;
    }
    __u64 pid_tgid = bpf_get_current_pid_tgid();
    if (!check_pid(pid_tgid)) {
        return 0;
    }
    return emit_fstrace_event_of(ctx, ret, pid_tgid);
}

#endif  // FSTRACE_PROGS_H
