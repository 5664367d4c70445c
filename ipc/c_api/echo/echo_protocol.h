// Requests of the echo test service (id 4242, descriptor "mivo.test.IEcho").
#ifndef MIVO_IPC_ECHO_PROTOCOL_H
#define MIVO_IPC_ECHO_PROTOCOL_H

#define ECHO_SERVICE_ID 4242
#define ECHO_DESCRIPTOR "mivo.test.IEcho"

enum EchoCode {
    // String16 -> String16 (the same), int32 caller uid, int32 caller pid.
    ECHO_TEXT = 1,
    // int32 milliseconds: sleeps, then answers nothing.
    ECHO_SLEEP = 2,
    // region -> int32 size, buffer of its bytes read through a read-only
    // mapping, bool whether a write through that mapping was refused.
    ECHO_ASHMEM = 3,
    // descriptor -> uint64 inode of it, then the same descriptor back.
    ECHO_FD = 4,
    // -> pid, uid, token (int64 each) of the caller, bool handling; then
    // the same after ResetCallingIdentity and after SetCallingIdentity.
    ECHO_IDENTITY = 5,
    // int32 n: waits up to 5 s until n requests run at once -> int32 the
    // highest number seen.
    ECHO_CONCURRENT = 6,
    // object, int32 code -> int32 what the object answered to code, called
    // from inside this request.
    ECHO_CALL_BACK = 7,
    // object: kept until the service dies.
    ECHO_KEEP = 8,
    // -> a new stub of this process (descriptor "mivo.test.IChild").
    ECHO_NEW_CHILD = 9,
    // -> the number of raw bytes read and their sum (int32 n, raw data).
    ECHO_RAW = 10,
};

#endif
