/* Context switch for AArch64. Record layout (176 bytes): x19..x28 at 0,
 * x29 at 80, x30 at 88, unused at 96, sp at 104, d8..d15 at 112. */
#if defined(__aarch64__)
    .text

    .globl co2_save_context
    .type co2_save_context, %function
    .p2align 2
co2_save_context:
    .cfi_startproc
    stp x19, x20, [x0, #0]
    stp x21, x22, [x0, #16]
    stp x23, x24, [x0, #32]
    stp x25, x26, [x0, #48]
    stp x27, x28, [x0, #64]
    stp x29, x30, [x0, #80]
    mov x2, sp
    str x2, [x0, #104]
    stp d8, d9, [x0, #112]
    stp d10, d11, [x0, #128]
    stp d12, d13, [x0, #144]
    stp d14, d15, [x0, #160]
    mov x0, #0
    ret
    .cfi_endproc
    .size co2_save_context, .-co2_save_context

    .globl co2_restore_context
    .type co2_restore_context, %function
    .p2align 2
co2_restore_context:
    .cfi_startproc
    ldp x19, x20, [x0, #0]
    ldp x21, x22, [x0, #16]
    ldp x23, x24, [x0, #32]
    ldp x25, x26, [x0, #48]
    ldp x27, x28, [x0, #64]
    ldp x29, x30, [x0, #80]
    ldr x2, [x0, #104]
    mov sp, x2
    ldp d8, d9, [x0, #112]
    ldp d10, d11, [x0, #128]
    ldp d12, d13, [x0, #144]
    ldp d14, d15, [x0, #160]
    mov x0, #1
    ret
    .cfi_endproc
    .size co2_restore_context, .-co2_restore_context

    /* x0 ctx, x1 func, x2 arg, x3 stack, x4 size */
    .globl co2_init_context
    .type co2_init_context, %function
    .p2align 2
co2_init_context:
    .cfi_startproc
    cmp x4, #32
    b.lo 1f
    add x5, x3, x4
    sub x5, x5, #16
    and x5, x5, #~15
    stp x2, x1, [x5]
    str x5, [x0, #104]
    adr x6, .Lcontext_entry
    str x6, [x0, #88]
    str xzr, [x0, #80]
    mov x0, #0
    ret
1:
    mov x0, #22
    ret
    .cfi_endproc
    .size co2_init_context, .-co2_init_context

    .globl context_entry
    .type context_entry, %function
    .p2align 2
context_entry:
.Lcontext_entry:
    .cfi_startproc
    .cfi_undefined x30
    ldp x0, x1, [sp], #16
    mov x29, #0
    mov x30, #0
    br x1
    .cfi_endproc
    .size context_entry, .-context_entry
#endif
    .section .note.GNU-stack,"",%progbits
