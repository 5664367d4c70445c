// Records shared by the BPF programs and the tracer (little-endian, natural
// alignment). Sizes are fixed: 624, 592, 584, 560 and 8 bytes for the
// ring-buffer records, 56 for a start record; only a file-system record
// traced without stacks ends where its ips would begin (112 bytes).
#ifndef VUEBPF_TYPES_H
#define VUEBPF_TYPES_H

#ifndef __bpf__
#include <linux/types.h>
#endif

#include "fstrace_types.h"

// Shared with the comm_ fields of the data file's records, so a new length changes both layouts
// and breaks their size assertions.
#define MAX_COMM_LEN 16
#define MAX_FILENAME_LEN 512
#define MAX_STACK_DEPTH 64
// FillTargetPidMap stores the pids in slots 1 to 32, because slot 0 holds the flag for tracing
// without a pid list.
#define MAX_TARGET_PIDS 32
#define MAX_DENTRY_NAME_LEN 16
#define MAX_ALIAS_DENTRY 100
#define MAX_BACKTRACE_DEPTH 20
#define MAX_MOUNT_POINT 5
// Key in config_var_map under which InitUnwindFlag stores 0 or 1.
#define UNWIND_FLAG_INDEX 4
// PlanPrograms builds this mask by shifting one bit per group in the order open, read, write,
// close, so the values must keep that order: open plus write gives 1 + 4 = 5.
#define FS_GROUP_MASK_OPEN 1u
#define FS_GROUP_MASK_READ 2u
#define FS_GROUP_MASK_WRITE 4u
#define FS_GROUP_MASK_CLOSE 8u

// The values also serve as record types in the data file, so renumbering them changes its format.
enum TracerType {
    MAPSTRACE = 0,
    SYMBOLTRACE = 1,
    FSTRACE = 2,
    PFTRACE = 3,
    BIOTRACE = 4,
    STRTRACE = 5,
    DLOPEN_TRACE = 6,
    KERNEL_SYM = 65537,
    BADTRACE = 65538,
};

enum PFTraceEventType {
    PF_FILE_BACKED_IN = 1,
    PF_PAGE_CACHE_HIT = 2,
    PF_SWAP_FROM_ZRAM = 3,
    PF_SWAP_FROM_DISK = 4,
    PF_ZERO_FILL_PAGE = 5,
    PF_FAKE_ZERO_PAGE = 6,
    PF_COPY_ON_WRITE = 7,
    PF_MAX_EVENT_TYPE = 8,
};

enum BIOTraceEventType {
    BIO_DATA_READ = 1,
    BIO_DATA_WRITE = 2,
    BIO_METADATA_READ = 3,
    BIO_METADATA_WRITE = 4,
    BIO_PAGE_IN = 5,
    BIO_PAGE_OUT = 6,
};

struct pftrace_start_event_t {
    __u32 type;
    __u32 pad;
    __u64 stime;
    __u64 addr;
};

struct biotrace_start_event_t {
    __u32 type;
    __u32 pid;
    __u64 stime;
    __u32 tgid;
    __u32 size;
    char comm[MAX_COMM_LEN];
};

struct strtrace_start_event_t {
    __u32 type;
    __u32 stracer;
    __u64 stime;
    __u64 addr;
};

// fs_event is the largest member at 56 bytes and sets the union's size; the others take 24, 40 and
// 24.
union start_event_t {
    struct fstrace_start_event_t fs_event;
    struct pftrace_start_event_t pf_event;
    struct biotrace_start_event_t bio_event;
    struct strtrace_start_event_t str_event;
};

struct fstrace_cmplt_event_t {
    __u32 tracer;
    __u32 pad;
    struct fstrace_start_event_t start_event;
    __u64 ctime;
    __u32 pid;
    __u32 tgid;
    __u32 uid;
    __u32 gid;
    char comm[MAX_COMM_LEN];
    __s32 retval;
    __u32 nips;
    // Must stay the last field, because a record without stacks is cut off here: 624 - 64 * 8 =
    // 112.
    __u64 ips[MAX_STACK_DEPTH];
};

struct pftrace_cmplt_event_t {
    __u32 tracer;
    __u32 pad;
    struct pftrace_start_event_t start_event;
    __u64 ctime;
    __u32 pid;
    __u32 tgid;
    __u32 uid;
    __u32 gid;
    char comm[MAX_COMM_LEN];
    __u32 size;
    __u32 nips;
    __u64 ips[MAX_STACK_DEPTH];
};

struct biotrace_cmplt_event_t {
    __u32 tracer;
    __u32 pad;
    struct biotrace_start_event_t start_event;
    __u64 ctime;
    __u64 blkcnt;
    __u32 prio;
    __u32 nips;
    __u64 ips[MAX_STACK_DEPTH];
};

struct strtrace_cmplt_event_t {
    __u32 tracer;
    __u32 pad;
    struct strtrace_start_event_t start_event;
    __u32 pid;
    __u32 tgid;
    __u32 len;
    char filename[MAX_FILENAME_LEN];
    // Spelled-out tail padding: the fields before it end at 556, and the 8-byte alignment of
    // start_event rounds the size up to 560.
    __u32 pad2;
};

struct dlopen_trace_start_event_t {
    __u32 type;
    __u32 tgid;
};

#ifdef __cplusplus
static_assert(sizeof(union start_event_t) == 56, "start record");
static_assert(sizeof(struct fstrace_cmplt_event_t) == 624, "fstrace record");
static_assert(sizeof(struct pftrace_cmplt_event_t) == 592, "pftrace record");
static_assert(sizeof(struct biotrace_cmplt_event_t) == 584, "biotrace record");
static_assert(sizeof(struct strtrace_cmplt_event_t) == 560, "strtrace record");
static_assert(sizeof(struct dlopen_trace_start_event_t) == 8, "dlopen record");
#endif

#endif  // VUEBPF_TYPES_H
