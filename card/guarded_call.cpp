#include "guarded_call.h"

#if defined(_WIN32) && defined(__x86_64__)
// In assembly, as the recovery point needs the registers saved where it can find them. The
// unwind directives describe the frame, so that an exception the guard leaves alone can still
// be dispatched through it.
asm(R"(
    .text
    .globl Ox952GuardedCall
    .globl Ox952GuardedCallRecovery
    .def Ox952GuardedCall; .scl 2; .type 32; .endef
    .seh_proc Ox952GuardedCall
Ox952GuardedCall:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rdi
    .seh_pushreg %rdi
    pushq %rsi
    .seh_pushreg %rsi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    subq $200, %rsp
    .seh_stackalloc 200
    movups %xmm6, 32(%rsp)
    .seh_savexmm %xmm6, 32
    movups %xmm7, 48(%rsp)
    .seh_savexmm %xmm7, 48
    movups %xmm8, 64(%rsp)
    .seh_savexmm %xmm8, 64
    movups %xmm9, 80(%rsp)
    .seh_savexmm %xmm9, 80
    movups %xmm10, 96(%rsp)
    .seh_savexmm %xmm10, 96
    movups %xmm11, 112(%rsp)
    .seh_savexmm %xmm11, 112
    movups %xmm12, 128(%rsp)
    .seh_savexmm %xmm12, 128
    movups %xmm13, 144(%rsp)
    .seh_savexmm %xmm13, 144
    movups %xmm14, 160(%rsp)
    .seh_savexmm %xmm14, 160
    movups %xmm15, 176(%rsp)
    .seh_savexmm %xmm15, 176
    .seh_endprologue
    stmxcsr 192(%rsp)
    movq %r8, %rbx
    movq %rsp, (%rbx)
    movq %rcx, %rax
    movq %rdx, %rcx
    cld
    call *%rax
    movq $0, (%rbx)
    movl $1, %eax
    jmp 1f
Ox952GuardedCallRecovery:
    ldmxcsr 192(%rsp)
    xorl %eax, %eax
1:  movups 32(%rsp), %xmm6
    movups 48(%rsp), %xmm7
    movups 64(%rsp), %xmm8
    movups 80(%rsp), %xmm9
    movups 96(%rsp), %xmm10
    movups 112(%rsp), %xmm11
    movups 128(%rsp), %xmm12
    movups 144(%rsp), %xmm13
    movups 160(%rsp), %xmm14
    movups 176(%rsp), %xmm15
    addq $200, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbx
    popq %rbp
    ret
    .seh_endproc
)");
#endif
