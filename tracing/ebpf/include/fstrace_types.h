// File-system start records: call type, entry time and the call's arguments.
#ifndef FSTRACE_TYPES_H
#define FSTRACE_TYPES_H

#ifndef __bpf__
#include <linux/types.h>
#endif

// Defines one start record for all traced calls, usable from BPF and user-space code alike. The
// record's type says which union member holds the arguments, so it must be read before args.
enum FSTraceEventType {
    // Values double as indexes into gFSTraceTypeTable, whose entry 0 is empty: 10 gives "close".
    SYS_OPENAT2 = 1,
    SYS_READ = 2,
    SYS_WRITE = 3,
    SYS_PREAD64 = 4,
    SYS_PWRITE64 = 5,
    SYS_READV = 6,
    SYS_WRITEV = 7,
    SYS_PREADV = 8,
    SYS_PWRITEV = 9,
    SYS_CLOSE = 10,
};

// The explicit pad puts filename at offset 8 and leaves no hidden gap.
struct sys_openat2_args_t {
    __s32 dfd;
    __u32 pad;
    __u64 filename;
    __u64 how;
};

struct sys_read_args_t {
    __u32 fd;
    __u32 pad;
    __u64 buf;
    __u64 count;
};

struct sys_pread64_args_t {
    __u32 fd;
    __u32 pad;
    __u64 buf;
    __u64 count;
    __s64 pos;
};

struct sys_readv_args_t {
    __u64 fd;
    __u64 vec;
    __u64 vlen;
    __s32 flags;
    __u32 pad;
};

struct sys_preadv_args_t {
    __u64 fd;
    __u64 vec;
    __u64 vlen;
    __s64 pos;
    __s32 flags;
    __u32 pad;
};

struct sys_close_args_t {
    __u64 files;
    __u32 fd;
    __u32 pad;
};

// Write calls take the same arguments as their read counterparts, so they reuse those layouts.
#define sys_write_args_t sys_read_args_t
#define sys_pwrite64_args_t sys_pread64_args_t
#define sys_writev_args_t sys_readv_args_t
#define sys_pwritev_args_t sys_preadv_args_t

// The preadv layout is the largest at 40 bytes, which makes the whole start record 4 + 4 + 8 + 40
// = 56.
union fstrace_args_t {
    struct sys_openat2_args_t openat2_args;
    struct sys_read_args_t read_args;
    struct sys_read_args_t write_args;
    struct sys_pread64_args_t pread64_args;
    struct sys_pread64_args_t pwrite64_args;
    struct sys_readv_args_t readv_args;
    struct sys_readv_args_t writev_args;
    struct sys_preadv_args_t preadv_args;
    struct sys_preadv_args_t pwritev_args;
    struct sys_close_args_t close_args;
};

struct fstrace_start_event_t {
    __u32 type;
    __u32 pad;
    __u64 stime;
    union fstrace_args_t args;
};

#endif  // FSTRACE_TYPES_H
