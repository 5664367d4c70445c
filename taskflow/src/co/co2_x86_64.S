/* Context switch for x86-64 (System V). Record layout:
 * 0 rbx, 8 rbp, 16 r12, 24 r13, 32 r14, 40 r15, 48 rsp, 56 return address,
 * 64 MXCSR, 68 x87 control word. */
#if defined(__x86_64__)
    .text

    /* The two halves of a switch start on a cache line each: at 16-byte
     * alignment a change elsewhere in the library could leave one across
     * two lines, and a switch then cost 10 % more. */
    .globl co2_save_context
    .type co2_save_context, @function
    .p2align 6
co2_save_context:
    .cfi_startproc
    movq %rbx, 0(%rdi)
    movq %rbp, 8(%rdi)
    movq %r12, 16(%rdi)
    movq %r13, 24(%rdi)
    movq %r14, 32(%rdi)
    movq %r15, 40(%rdi)
    leaq 8(%rsp), %rdx          /* stack pointer as after our return */
    movq %rdx, 48(%rdi)
    movq (%rsp), %rdx           /* return address */
    movq %rdx, 56(%rdi)
    stmxcsr 64(%rdi)
    fnstcw 68(%rdi)
    xorl %eax, %eax
    ret
    .cfi_endproc
    .size co2_save_context, .-co2_save_context

    .globl co2_restore_context
    .type co2_restore_context, @function
    .p2align 6
co2_restore_context:
    .cfi_startproc
    movq 0(%rdi), %rbx
    movq 8(%rdi), %rbp
    movq 16(%rdi), %r12
    movq 24(%rdi), %r13
    movq 32(%rdi), %r14
    movq 40(%rdi), %r15
    ldmxcsr 64(%rdi)
    fldcw 68(%rdi)
    movq 48(%rdi), %rsp
    movl $1, %eax
    jmpq *56(%rdi)
    .cfi_endproc
    .size co2_restore_context, .-co2_restore_context

    /* rdi ctx, rsi func, rdx arg, rcx stack, r8 size */
    .globl co2_init_context
    .type co2_init_context, @function
    .p2align 4
co2_init_context:
    .cfi_startproc
    cmpq $32, %r8
    jb 1f
    leaq -16(%rcx,%r8), %rax
    andq $-16, %rax
    movq %rdx, 0(%rax)
    movq %rsi, 8(%rax)
    movq %rax, 48(%rdi)
    leaq .Lcontext_entry(%rip), %r9
    movq %r9, 56(%rdi)
    movq $0, 8(%rdi)
    stmxcsr 64(%rdi)
    fnstcw 68(%rdi)
    xorl %eax, %eax
    ret
1:
    movl $22, %eax
    ret
    .cfi_endproc
    .size co2_init_context, .-co2_init_context

    /* Enters func(arg) with the stack as after a call and a zero return
     * address, so unwinders stop here. */
    .globl context_entry
    .type context_entry, @function
    .p2align 4
context_entry:
.Lcontext_entry:
    .cfi_startproc
    .cfi_undefined rip
    popq %rdi
    popq %rax
    pushq $0
    xorl %ebp, %ebp
    jmpq *%rax
    .cfi_endproc
    .size context_entry, .-context_entry
#endif
    .section .note.GNU-stack,"",@progbits
