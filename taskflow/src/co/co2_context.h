// Machine-level context switch of the runtime's coroutines.
#ifndef QRUN_CO_CO2_CONTEXT_H
#define QRUN_CO_CO2_CONTEXT_H

#include <cstddef>
#include <cstdint>

extern "C" {

#if defined(__aarch64__)
// x19..x28, x29 (frame pointer), x30 (link register), one unused word, sp,
// d8..d15.
struct co2_context {
    uint64_t regs[22];
};
constexpr size_t CO2_FP_INDEX = 10;
constexpr size_t CO2_PC_INDEX = 11;
constexpr size_t CO2_SP_INDEX = 13;
static_assert(sizeof(co2_context) == 176, "aarch64 context record is 176 bytes");
#elif defined(__x86_64__)
// rbx, rbp, r12..r15, rsp, return address, then MXCSR (low 32 bits) and the
// x87 control word (next 16 bits).
struct co2_context {
    uint64_t regs[9];
};
constexpr size_t CO2_FP_INDEX = 1;
constexpr size_t CO2_SP_INDEX = 6;
constexpr size_t CO2_PC_INDEX = 7;
#else
#error "no coroutine context switch for this processor"
#endif

// Saves the callee-saved registers and the stack pointer into ctx and
// returns 0; a later co2_restore_context(ctx) returns here again with 1.
int co2_save_context(co2_context* ctx) __attribute__((returns_twice));
// Loads ctx and continues after its save (or in the entry trampoline).
void co2_restore_context(co2_context* ctx) __attribute__((noreturn));
// Prepares ctx to run func(arg) on [stack, stack + size). 22 for size < 32.
int co2_init_context(co2_context* ctx, void (*func)(void*), void* arg, void* stack, size_t size);
// Trampoline of a fresh context: takes arg and func from the stack.
void context_entry(void);
}

#endif
