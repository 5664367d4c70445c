// Kernel side of vuebpf: page faults, block IO, file-system calls and
// library loads of the target processes, submitted to one ring buffer.
#include "vmlinux.h"
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_tracing.h>
#include <bpf/bpf_core_read.h>

#include "vuebpf_types.h"

char LICENSE[] SEC("license") = "GPL";
__u32 VERSION SEC("version") = 0x050a00;

#ifndef VUEBPF_DLOPEN_LIB
#define VUEBPF_DLOPEN_LIB "/system/lib/ld-musl-aarch64.so.1"
#endif

#define VM_FAULT_ERROR 0x873
#define REQ_OP_MASK 0xff
#define REQ_OP_READ 0
#define REQ_OP_WRITE 1
#define KERNEL_5_10_137 330377
#define PF_KEY_BIT (1ULL << 63)
#define BPF_TRACE_ALL 1

enum { LOG_D = 0, LOG_I, LOG_W, LOG_E, LOG_F, LOG_NONE };

struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __type(key, __u32);
    __type(value, __u32);
    __uint(max_entries, 5);
} config_var_map SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __type(key, __u32);
    __type(value, __s32);
    __uint(max_entries, MAX_TARGET_PIDS + 1);
} target_pid_map SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __type(key, __u64);
    __type(value, union start_event_t);
    __uint(max_entries, 256);
} start_event_map SEC(".maps");

// Where the kernel gives tracing programs task storage (5.12), a task's
// start records live with the task: no hashing, no shared table to fill,
// and nothing left behind when the task ends. start_event_map keeps block
// requests, which belong to no task, and every start record elsewhere.
struct task_start_events {
    union start_event_t call;
    union start_event_t fault;
    __u32 call_stored;
    __u32 fault_stored;
};

struct {
    __uint(type, BPF_MAP_TYPE_TASK_STORAGE);
    __uint(map_flags, BPF_F_NO_PREALLOC);
    __type(key, int);
    __type(value, struct task_start_events);
} start_event_storage SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_RINGBUF);
    __uint(max_entries, 16777216);
} bpf_ringbuf_map SEC(".maps");

// A wake-up per record costs the traced task a self-interrupt (a VM exit
// under a hypervisor) and the tracer a context switch, and the kernel's own
// rule (wake when the consumer has caught up) wakes a fast consumer for
// nearly every record. The consumer drains on its poll time-out, and a
// record is submitted with a forced wake-up only when it takes the ring's
// fill past a multiple of a sixteenth of the ring: one wake-up a MiB for a
// single producer, and a crossing two producers both miss is caught at the
// next one.
#define RINGBUF_WAKEUP_STEP (16777216 / 16)

static __always_inline __u64 submit_flags(__u64 size)
{
    __u64 avail = bpf_ringbuf_query(&bpf_ringbuf_map, BPF_RB_AVAIL_DATA);
    if (avail < size) {
        return BPF_RB_NO_WAKEUP;
    }
    return avail / RINGBUF_WAKEUP_STEP != (avail - size) / RINGBUF_WAKEUP_STEP ? BPF_RB_FORCE_WAKEUP
                                                                                : BPF_RB_NO_WAKEUP;
}

const volatile __u32 g_stack_limit = MAX_STACK_DEPTH;
// File-system groups the syscall-tracepoint route reports (FS_GROUP_MASK_*).
const volatile __u32 g_fs_group_mask = 0xf;
// Set by the controller where start_event_storage can be had; the verifier
// drops the branch the value rules out, so older kernels never see the
// task-storage helpers.
const volatile __u32 g_task_storage = 0;
extern __u32 LINUX_KERNEL_VERSION __kconfig;

static __always_inline __u32 read_config(__u32 slot, __u32 fallback)
{
    __u32 *val = bpf_map_lookup_elem(&config_var_map, &slot);
    return val ? *val : fallback;
}

#define BPFLOG(level, fmt, ...)                                      \
    do {                                                             \
        __u32 lvl_slot__ = 1;                                        \
        __u32 *lvl__ = bpf_map_lookup_elem(&config_var_map, &lvl_slot__); \
        if (!lvl__) {                                                \
            bpf_printk("failed to get bpf log level");               \
        } else if (*lvl__ <= (level)) {                              \
            bpf_printk(fmt, ##__VA_ARGS__);                          \
        }                                                            \
    } while (0)

// Whether pid_tgid (the current task's) is one of the targets.
static __always_inline int check_pid(__u64 pid_tgid)
{
    __s32 tid = (__s32)pid_tgid;
    __s32 tgid = (__s32)(pid_tgid >> 32);
    __s32 tracer = (__s32)read_config(0, (__u32)-1);
    if (tracer == tid || tracer == tgid) {
        return 0;
    }
    __u32 slot = 0;
    __s32 *all = bpf_map_lookup_elem(&target_pid_map, &slot);
    if (!all) {
        BPFLOG(LOG_W, "failed to lookup target pid map, will trace all processes");
        return 1;
    }
    if (*all != 0) {
        return 1;
    }
    // Array slots are 8 bytes apart, so each pid is looked up by its own key.
    for (__u32 i = 1; i <= MAX_TARGET_PIDS; i++) {
        __u32 key = i;
        __s32 *pid = bpf_map_lookup_elem(&target_pid_map, &key);
        if (!pid) {
            BPFLOG(LOG_W, "failed to read target pids, will trace all processes");
            return 1;
        }
        // Slots after the list keep 0 and no task making calls has id 0:
        // stop there instead of reading all 32 for every other process.
        if (*pid <= 0) {
            return 0;
        }
        if (*pid == tid || *pid == tgid) {
            return 1;
        }
    }
    return 0;
}

static __always_inline int check_current_pid(void)
{
    return check_pid(bpf_get_current_pid_tgid());
}

// Whether records carry a stack: the configuration asks for it and allows
// at least one frame.
static __always_inline bool stacks_wanted(void)
{
    __u32 slot = UNWIND_FLAG_INDEX;
    __u32 *unwind = bpf_map_lookup_elem(&config_var_map, &slot);
    if (!unwind) {
        BPFLOG(LOG_W, "failed to read unwind configuration");
        return false;
    }
    return *unwind != 0 && g_stack_limit != 0;
}

// Writes the stack into ips and returns how many addresses it holds, for a
// caller that knows stacks are wanted. Every consumer reads only those nips
// addresses, so the rest of ips is left as the ring buffer had it: zeroing
// it cost each record eight cache lines.
static __always_inline __u32 read_stack(void *ctx, __u64 *ips, __u64 flags)
{
    __u32 limit = g_stack_limit;
    if (limit > MAX_STACK_DEPTH) {
        limit = MAX_STACK_DEPTH;
    }
    if (limit == 0) {
        return 0;
    }
    long bytes = bpf_get_stack(ctx, ips, limit * sizeof(__u64), flags);
    if (bytes <= 0) {
        return 0;
    }
    return (__u32)((__u64)bytes / sizeof(__u64));
}

static __always_inline __u32 unwind_stack(void *ctx, __u64 *ips, __u64 flags)
{
    return stacks_wanted() ? read_stack(ctx, ips, flags) : 0;
}

// ---- path strings ----------------------------------------------------------

// From kernel 6.2 a kernel address can be given its BTF type, after which
// its fields are plain loads instead of a helper call each. Only programs
// left unloaded on older kernels call it (typed is a constant at every
// call site, so the others hold no trace of it).
extern void *bpf_rdonly_cast(const void *obj, __u32 btf_id) __ksym __weak;

#define KERNEL_CAST(typed, type, addr) \
    ((typed) ? (type *)bpf_rdonly_cast((const void *)(addr), bpf_core_type_id_kernel(type)) : (type *)(addr))
// A field of a kernel object: a plain load where ptr is BTF-typed, a CO-RE
// probe read otherwise.
#define KERNEL_FIELD(typed, ptr, ...) ((typed) ? (ptr)->__VA_ARGS__ : BPF_CORE_READ(ptr, __VA_ARGS__))

static __always_inline __u32 dentry_type_mask(void)
{
    if (bpf_core_enum_value_exists(enum dentry_flags, DCACHE_ENTRY_TYPE)) {
        return bpf_core_enum_value(enum dentry_flags, DCACHE_ENTRY_TYPE);
    }
    return 0x00700000;
}

static __always_inline __u32 dentry_dir_type(void)
{
    if (bpf_core_enum_value_exists(enum dentry_flags, DCACHE_DIRECTORY_TYPE)) {
        return bpf_core_enum_value(enum dentry_flags, DCACHE_DIRECTORY_TYPE);
    }
    return 2u << 20;
}

static __always_inline __u32 dentry_reg_type(void)
{
    if (bpf_core_enum_value_exists(enum dentry_flags, DCACHE_REGULAR_TYPE)) {
        return bpf_core_enum_value(enum dentry_flags, DCACHE_REGULAR_TYPE);
    }
    return 4u << 20;
}

// Appends "name/" at pos; returns the new position or -1 to stop.
static __always_inline int append_name(char *buf, int pos, struct dentry *dentry, bool typed)
{
    __u32 len = KERNEL_FIELD(typed, dentry, d_name.len);
    if (len <= 1) {
        return -1;
    }
    if (pos < 0 || pos > MAX_FILENAME_LEN - MAX_DENTRY_NAME_LEN) {
        return -1;
    }
    const unsigned char *name = KERNEL_FIELD(typed, dentry, d_name.name);
    long ret = bpf_probe_read_kernel_str(buf + pos, MAX_DENTRY_NAME_LEN, name);
    if (ret <= 1) {
        BPFLOG(LOG_D, "failed to read dentry name from kernel stack buffer");
        return -1;
    }
    pos += ret;
    if (pos < 1 || pos > MAX_FILENAME_LEN) {
        return -1;
    }
    buf[(pos - 1) & (MAX_FILENAME_LEN - 1)] = '/';
    return pos;
}

struct mount___old {
    struct list_head mnt_instance;
} __attribute__((preserve_access_index));

struct super_block___old {
    struct list_head s_mounts;
} __attribute__((preserve_access_index));

// A dentry's alias link sits in the named union d_u in older kernels and in
// an anonymous union in newer ones: both flavours compile against either
// vmlinux.h, and the branch of the one the running kernel lacks is dead at
// load.
struct dentry___alias_in_union {
    union {
        struct hlist_node d_alias;
    } d_u;
} __attribute__((preserve_access_index));

struct dentry___alias_direct {
    struct hlist_node d_alias;
} __attribute__((preserve_access_index));

static __always_inline __u64 dentry_alias_offset(void)
{
    if (bpf_core_field_exists(struct dentry___alias_direct, d_alias)) {
        return bpf_core_field_offset(struct dentry___alias_direct, d_alias);
    }
    return bpf_core_field_offset(struct dentry___alias_in_union, d_u.d_alias);
}

static __always_inline struct mount *first_mount(struct super_block *sb)
{
    if (bpf_core_field_size(sb->s_mounts) == sizeof(void *)) {
        return BPF_CORE_READ(sb, s_mounts);
    }
    struct super_block___old *old = (void *)sb;
    struct list_head *first = BPF_CORE_READ(old, s_mounts.next);
    if (!first) {
        return NULL;
    }
    return (struct mount *)((char *)first - bpf_core_field_offset(struct mount___old, mnt_instance));
}

// Writes the path of an inode, leaf first ("name/" each): up its first alias
// dentry to the file system's root, then the mount points from mnt up.
static __always_inline int get_filename_by_inode_in(char *buf, struct inode *inode, struct mount *mnt, bool typed)
{
    struct hlist_node *node = KERNEL_FIELD(typed, inode, i_dentry.first);
    if (!node) {
        BPFLOG(LOG_D, "failed to get alias dentries of the inode");
        return 0;
    }
    __u64 alias_off = dentry_alias_offset();
    struct dentry *dentry = NULL;
    for (int i = 0; i < MAX_ALIAS_DENTRY; i++) {
        struct dentry *cur = KERNEL_CAST(typed, struct dentry, (char *)node - alias_off);
        struct inode *cur_inode = KERNEL_FIELD(typed, cur, d_inode);
        if (!cur_inode) {
            BPFLOG(LOG_D, "failed to get the current inode");
            return 0;
        }
        dentry = cur;
        if (cur_inode == inode) {
            break;
        }
        node = KERNEL_FIELD(typed, node, next);
        if (!node) {
            BPFLOG(LOG_D, "failed to get the next hlist_node");
            break;
        }
    }
    if (!dentry) {
        return 0;
    }
    __u32 type = KERNEL_FIELD(typed, dentry, d_flags) & dentry_type_mask();
    if (type != dentry_dir_type() && type != dentry_reg_type()) {
        return 0;
    }
    int pos = 0;
    for (int i = 0; i < MAX_BACKTRACE_DEPTH; i++) {
        int next = append_name(buf, pos, dentry, typed);
        if (next < 0) {
            break;
        }
        pos = next;
        struct dentry *parent = KERNEL_FIELD(typed, dentry, d_parent);
        if (!parent || parent == dentry) {
            break;
        }
        dentry = parent;
    }
    for (int i = 0; i < MAX_MOUNT_POINT && mnt; i++) {
        struct dentry *mp = KERNEL_FIELD(typed, mnt, mnt_mountpoint);
        if (!mp) {
            break;
        }
        int next = append_name(buf, pos, mp, typed);
        if (next < 0) {
            break;
        }
        pos = next;
        struct mount *parent = KERNEL_FIELD(typed, mnt, mnt_parent);
        if (parent == mnt) {
            break;
        }
        mnt = parent;
    }
    // The last name's terminator became a '/': the path ends here.
    buf[pos & (MAX_FILENAME_LEN - 1)] = '\0';
    return pos + 1;
}

// Without a file at hand (block IO) the mount is the file system's first,
// which is ambiguous when the file system is mounted more than once.
static __always_inline int get_filename_by_inode(char *buf, struct inode *inode)
{
    struct super_block *sb = BPF_CORE_READ(inode, i_sb);
    return get_filename_by_inode_in(buf, inode, sb ? first_mount(sb) : NULL, false);
}

static __always_inline struct file *get_file_by_fd(struct files_struct *files, __u32 fd, bool typed)
{
    if (!files) {
        BPFLOG(LOG_D, "get_file_by_fd() error: invalid argument");
        return NULL;
    }
    struct fdtable *fdt = KERNEL_FIELD(typed, files, fdt);
    if (!fdt || fd >= KERNEL_FIELD(typed, fdt, max_fds)) {
        BPFLOG(LOG_D, "get_file_by_fd() error: invalid argument");
        return NULL;
    }
    struct file **fds = KERNEL_FIELD(typed, fdt, fd);
    if (!fds) {
        BPFLOG(LOG_D, "failed to get fd array");
        return NULL;
    }
    // An array of pointers has no BTF type of its own: one read either way.
    struct file *file = NULL;
    if (bpf_probe_read_kernel(&file, sizeof(file), &fds[fd]) != 0 || !file) {
        BPFLOG(LOG_D, "failed to get file");
        return NULL;
    }
    return KERNEL_CAST(typed, struct file, file);
}

static __always_inline int get_filename_by_file(char *buf, struct file *file, bool typed)
{
    if (!file) {
        BPFLOG(LOG_D, "get_filename_by_file() error: invalid argument");
        return 0;
    }
    struct inode *inode = KERNEL_FIELD(typed, file, f_inode);
    if (!inode) {
        BPFLOG(LOG_D, "failed to get inode");
        return 0;
    }
    // The file's own mount: with bind mounts the same file system is mounted
    // more than once, and only this one gives the path the file was opened by.
    struct vfsmount *vfsmnt = KERNEL_FIELD(typed, file, f_path.mnt);
    struct mount *mnt =
        vfsmnt ? KERNEL_CAST(typed, struct mount, (char *)vfsmnt - bpf_core_field_offset(struct mount, mnt)) : NULL;
    return get_filename_by_inode_in(buf, inode, mnt, typed);
}

static __always_inline int get_filename_by_bio(char *buf, struct bio *bio)
{
    struct inode *host = BPF_CORE_READ(bio, bi_io_vec, bv_page, mapping, host);
    if (!host) {
        BPFLOG(LOG_D, "failed to get the bio associated inode");
        return 0;
    }
    return get_filename_by_inode(buf, host);
}

// typed: the close path is walked with plain loads (a program of its own,
// loaded only where the kernel can type kernel addresses).
static __always_inline void emit_strtrace_event(__u64 stime, __u32 type, __u64 addr, __u32 stracer,
                                                struct sys_close_args_t *close_args, bool typed)
{
    if (addr == 0) {
        BPFLOG(LOG_D, "strtrace event discarded: invalid argument");
        return;
    }
    struct strtrace_cmplt_event_t *e = bpf_ringbuf_reserve(&bpf_ringbuf_map, sizeof(*e), 0);
    if (!e) {
        BPFLOG(LOG_D, "failed to reserve space for strtrace event from BPF ringbuffer");
        return;
    }
    // Consumers read len bytes of filename, and each route ends its path with
    // a zero: only the fixed part is zeroed, not the 512 bytes of name.
    __builtin_memset(e, 0, __builtin_offsetof(struct strtrace_cmplt_event_t, filename));
    e->tracer = STRTRACE;
    e->start_event.type = type;
    e->start_event.stracer = stracer;
    e->start_event.stime = stime;
    e->start_event.addr = addr;
    __u64 pid_tgid = bpf_get_current_pid_tgid();
    e->pid = (__u32)pid_tgid;
    e->tgid = pid_tgid >> 32;
    long len = 0;
    if (stracer == FSTRACE && type == SYS_OPENAT2) {
        len = bpf_probe_read_user_str(e->filename, MAX_FILENAME_LEN, (const void *)addr);
    } else if (stracer == FSTRACE && type == SYS_CLOSE && close_args) {
        struct files_struct *files =
            typed ? bpf_get_current_task_btf()->files : (struct files_struct *)close_args->files;
        struct file *file = get_file_by_fd(files, close_args->fd, typed);
        len = get_filename_by_file(e->filename, file, typed);
    } else if (stracer == BIOTRACE) {
        len = get_filename_by_bio(e->filename, (struct bio *)addr);
    }
    if (len <= 0) {
        BPFLOG(LOG_D, "strtrace event discarded: failed to read path for tracer = %d", stracer);
        bpf_ringbuf_discard(e, BPF_RB_NO_WAKEUP);
        return;
    }
    e->len = len;
    bpf_ringbuf_submit(e, submit_flags(sizeof(*e)));
}

// ---- completion records ----------------------------------------------------

// Stores start as the current task's start record: the record of its call,
// or (fault) of a page fault, which may come inside a traced call and must
// not replace the call's record.
static __always_inline long store_task_start(const union start_event_t *start, bool fault)
{
    if (g_task_storage) {
        struct task_start_events *s = bpf_task_storage_get(&start_event_storage, bpf_get_current_task_btf(), NULL,
                                                           BPF_LOCAL_STORAGE_GET_F_CREATE);
        if (!s) {
            return -1;
        }
        if (fault) {
            s->fault = *start;
            s->fault_stored = 1;
        } else {
            s->call = *start;
            s->call_stored = 1;
        }
        return 0;
    }
    __u64 key = bpf_get_current_pid_tgid() | (fault ? PF_KEY_BIT : 0);
    return bpf_map_update_elem(&start_event_map, &key, start, BPF_ANY);
}

// Moves the current task's start record (fault: its page fault's) into dst
// and forgets it. Returns the record's type (0 when it has none), or -1 when
// there is none.
static __always_inline long take_task_start(bool fault, void *dst, __u32 size)
{
    if (g_task_storage) {
        struct task_start_events *s = bpf_task_storage_get(&start_event_storage, bpf_get_current_task_btf(), NULL, 0);
        if (!s) {
            return -1;
        }
        __u32 *stored = fault ? &s->fault_stored : &s->call_stored;
        if (*stored == 0) {
            return -1;
        }
        // size is a constant at every caller.
        __builtin_memcpy(dst, fault ? &s->fault : &s->call, size);
        *stored = 0;
        return *(__u32 *)dst;
    }
    __u64 key = bpf_get_current_pid_tgid() | (fault ? PF_KEY_BIT : 0);
    union start_event_t *start = bpf_map_lookup_elem(&start_event_map, &key);
    if (!start) {
        return -1;
    }
    // A map value is read directly; size is a constant at every caller.
    __builtin_memcpy(dst, start, size);
    bpf_map_delete_elem(&start_event_map, &key);
    return *(__u32 *)dst;
}

// Stamps a file-system or page-fault completion record e with its tracer,
// the completion time and the current task's ids; the caller reads the
// command, whose failure its own log line reports.
#define STAMP_TASK_RECORD(e, tracer_type, pid_tgid, ctime_ns) \
    do {                                                      \
        __u64 uid_gid__ = bpf_get_current_uid_gid();          \
        (e)->tracer = (tracer_type);                          \
        (e)->ctime = (ctime_ns);                              \
        (e)->pid = (__u32)(pid_tgid);                         \
        (e)->tgid = (pid_tgid) >> 32;                         \
        (e)->uid = (__u32)uid_gid__;                          \
        (e)->gid = uid_gid__ >> 32;                           \
    } while (0)

// ---- page faults -----------------------------------------------------------

static __always_inline int handle_pftrace_start_event(struct vm_fault *vmf, __u32 type)
{
    if (!check_current_pid()) {
        return 0;
    }
    union start_event_t start = {};
    start.pf_event.stime = bpf_ktime_get_ns();
    start.pf_event.type = type;
    if (bpf_core_read(&start.pf_event.addr, sizeof(start.pf_event.addr), &vmf->address) != 0) {
        BPFLOG(LOG_W, "failed read page fault address for pftrace start event");
        __builtin_memset(&start, 0, sizeof(start));
    }
    if (store_task_start(&start, true) < 0) {
        __u64 key = bpf_get_current_pid_tgid();
        BPFLOG(LOG_F, "failed to update pftrace_start_event for pid_tgid = %lld", key);
        return -1;
    }
    return 0;
}

static __always_inline int emit_pftrace_event(void *ctx, long retval)
{
    if (!check_current_pid()) {
        return 0;
    }
    __u64 ctime = bpf_ktime_get_ns();
    __u64 pid_tgid = bpf_get_current_pid_tgid();
    struct pftrace_cmplt_event_t *e = bpf_ringbuf_reserve(&bpf_ringbuf_map, sizeof(*e), 0);
    if (!e) {
        BPFLOG(LOG_D, "failed to reserve space for pftrace event from BPF ringbuffer");
        return 0;
    }
    // Only the first nips of ips are read: unwind_stack writes those.
    __builtin_memset(e, 0, __builtin_offsetof(struct pftrace_cmplt_event_t, ips));
    long type = take_task_start(true, &e->start_event, sizeof(e->start_event));
    if (type < 0) {
        BPFLOG(LOG_I, "pftrace event discarded: failed to read pftrace start event");
        goto discard;
    }
    if (type == 0) {
        BPFLOG(LOG_I, "pftrace event discarded: invalide pftrace start event");
        goto discard;
    }
    STAMP_TASK_RECORD(e, PFTRACE, pid_tgid, ctime);
    if (bpf_get_current_comm(e->comm, sizeof(e->comm)) != 0) {
        BPFLOG(LOG_D, "pftrace event discarded: failed to get process command");
        goto discard;
    }
    if (type == PF_PAGE_CACHE_HIT) {
        e->size = retval != 0 ? 1 : 0;
    } else if (type == PF_FILE_BACKED_IN || (type >= PF_SWAP_FROM_ZRAM && type <= PF_COPY_ON_WRITE)) {
        e->size = (retval & VM_FAULT_ERROR) ? 0 : 1;
    } else {
        BPFLOG(LOG_W, "pftrace event discarded: failed to handle pftrace return value");
        goto discard;
    }
    e->nips = unwind_stack(ctx, e->ips, BPF_F_USER_STACK);
    bpf_ringbuf_submit(e, submit_flags(sizeof(*e)));
    return 0;
discard:
    bpf_ringbuf_discard(e, BPF_RB_NO_WAKEUP);
    return 0;
}

// The fault handlers' entry stores the start record, their return the
// completion; type is the fault kind the handler serves.
#define PF_KPROBE_PAIR(sym, type)                         \
    SEC("kprobe/" #sym)                                   \
    int BPF_KPROBE(sym##_entry, struct vm_fault *vmf)     \
    {                                                     \
        return handle_pftrace_start_event(vmf, type);     \
    }                                                     \
    SEC("kretprobe/" #sym)                                \
    int BPF_KRETPROBE(sym##_exit, long ret)               \
    {                                                     \
        return emit_pftrace_event(ctx, ret);              \
    }

PF_KPROBE_PAIR(__do_fault, PF_FILE_BACKED_IN)
PF_KPROBE_PAIR(do_swap_page, PF_SWAP_FROM_DISK)
PF_KPROBE_PAIR(do_wp_page, PF_COPY_ON_WRITE)

// ---- block IO --------------------------------------------------------------

static __always_inline __u32 req_bit(int which)
{
    // which: 0 REQ_META, 1 REQ_SWAP
    if (which == 0) {
        if (bpf_core_enum_value_exists(enum req_flag_bits, __REQ_META)) {
            return 1u << bpf_core_enum_value(enum req_flag_bits, __REQ_META);
        }
        return 1u << 12;
    }
    if (bpf_core_enum_value_exists(enum req_flag_bits, __REQ_SWAP)) {
        return 1u << bpf_core_enum_value(enum req_flag_bits, __REQ_SWAP);
    }
    return 1u << 26;
}

static __always_inline __u32 get_biotrace_event_type_by_flags(__u32 flags)
{
    __u32 op = flags & REQ_OP_MASK;
    if (op != REQ_OP_READ && op != REQ_OP_WRITE) {
        return 0;
    }
    if (flags & req_bit(0)) {
        return op == REQ_OP_READ ? BIO_METADATA_READ : BIO_METADATA_WRITE;
    }
    if (flags & req_bit(1)) {
        return op == REQ_OP_READ ? BIO_PAGE_IN : BIO_PAGE_OUT;
    }
    return op == REQ_OP_READ ? BIO_DATA_READ : BIO_DATA_WRITE;
}

static __always_inline int handle_blk_issue(struct request *rq)
{
    if (!rq) {
        BPFLOG(LOG_D, "request is NULL");
        return 0;
    }
    if (!check_current_pid()) {
        return 0;
    }
    union start_event_t start = {};
    start.bio_event.stime = bpf_ktime_get_ns();
    start.bio_event.type = get_biotrace_event_type_by_flags(BPF_CORE_READ(rq, cmd_flags));
    if (start.bio_event.type == 0) {
        BPFLOG(LOG_D, "failed to get biotrace event type");
        return 0;
    }
    struct bio *bio = BPF_CORE_READ(rq, bio);
    emit_strtrace_event(start.bio_event.stime, start.bio_event.type, (__u64)bio, BIOTRACE, NULL, false);
    __u64 pid_tgid = bpf_get_current_pid_tgid();
    start.bio_event.pid = (__u32)pid_tgid;
    start.bio_event.tgid = pid_tgid >> 32;
    bpf_get_current_comm(start.bio_event.comm, sizeof(start.bio_event.comm));
    start.bio_event.size = BPF_CORE_READ(bio, bi_iter.bi_size);
    __u64 key = (__u64)rq;
    bpf_map_update_elem(&start_event_map, &key, &start, BPF_ANY);
    return 0;
}

// The completion runs in whatever task is current (often an interrupt), so
// it is not filtered: a start record means the issue passed the filter.
static __always_inline int emit_biotrace_event(void *ctx, struct request *rq)
{
    __u64 key = (__u64)rq;
    union start_event_t *start = bpf_map_lookup_elem(&start_event_map, &key);
    if (!start) {
        return 0;
    }
    __u64 ctime = bpf_ktime_get_ns();
    struct biotrace_cmplt_event_t *e = bpf_ringbuf_reserve(&bpf_ringbuf_map, sizeof(*e), 0);
    if (!e) {
        BPFLOG(LOG_D, "failed to reserve space for biotrace event from BPF ringbuffer");
        bpf_map_delete_elem(&start_event_map, &key);
        return 0;
    }
    // Only the first nips of ips are read: unwind_stack writes those.
    __builtin_memset(e, 0, __builtin_offsetof(struct biotrace_cmplt_event_t, ips));
    if (bpf_probe_read_kernel(&e->start_event, sizeof(e->start_event), start) != 0) {
        bpf_map_delete_elem(&start_event_map, &key);
        bpf_ringbuf_discard(e, BPF_RB_NO_WAKEUP);
        return 0;
    }
    bpf_map_delete_elem(&start_event_map, &key);
    if (e->start_event.type == 0) {
        BPFLOG(LOG_I, "biotrace event discarded: invalide biotrace start event");
        bpf_ringbuf_discard(e, BPF_RB_NO_WAKEUP);
        return 0;
    }
    e->tracer = BIOTRACE;
    e->ctime = ctime;
    struct bio *bio = BPF_CORE_READ(rq, bio);
    e->prio = BPF_CORE_READ(bio, bi_ioprio);
    e->blkcnt = BPF_CORE_READ(bio, bi_iter.bi_sector);
    e->nips = unwind_stack(ctx, e->ips, 0);
    bpf_ringbuf_submit(e, submit_flags(sizeof(*e)));
    return 0;
}

SEC("tp_btf/block_rq_issue")
int block_issue(__u64 *ctx)
{
    struct request *rq;
    if (LINUX_KERNEL_VERSION < KERNEL_5_10_137) {
        rq = (struct request *)ctx[1];
    } else {
        rq = (struct request *)ctx[0];
    }
    return handle_blk_issue(rq);
}

SEC("kprobe/blk_update_request")
int BPF_KPROBE(blk_update_request, struct request *rq)
{
    return emit_biotrace_event(ctx, rq);
}

// ---- library loads ---------------------------------------------------------

SEC("uretprobe/" VUEBPF_DLOPEN_LIB ":dlopen")
int BPF_KRETPROBE(uretprobe_dlopen)
{
    if (!check_current_pid()) {
        return 0;
    }
    struct dlopen_trace_start_event_t *e = bpf_ringbuf_reserve(&bpf_ringbuf_map, sizeof(*e), 0);
    if (!e) {
        return 0;
    }
    e->type = DLOPEN_TRACE;
    e->tgid = bpf_get_current_pid_tgid() >> 32;
    bpf_ringbuf_submit(e, submit_flags(sizeof(*e)));
    return 0;
}

#include "fstrace_progs.h"

// Block completion where no blk_update_request kprobe can be had.
SEC("tp_btf/block_rq_complete")
int block_complete(__u64 *ctx)
{
    return emit_biotrace_event(ctx, (struct request *)ctx[0]);
}
