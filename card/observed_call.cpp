#include "observed_call.h"

#if OX952_OBSERVED_CALLS
// In assembly, as no C++ call can leave the stack to the callee. ESI holds the stack pointer from
// before the arguments were pushed and EDI where the arguments start; both, and EBX and EBP, are
// kept by a callee of any convention.
asm(R"(
    .text
    .globl _Ox952ObservedCall
    .def _Ox952ObservedCall; .scl 2; .type 32; .endef
_Ox952ObservedCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %esi
    pushl $0
    pushl $0
    pushl $0
    pushl $0
    movl 16(%ebp), %ecx
    movl 12(%ebp), %edx
    jecxz 2f
1:  pushl -4(%edx,%ecx,4)
    loop 1b
2:  movl %esp, %edi
    movl 12(%ebp), %ebx
    movl 16(%ebp), %ecx
    xorl %eax, %eax
    xorl %edx, %edx
    testl %ecx, %ecx
    jz 4f
    movl (%ebx), %eax
    cmpl $2, %ecx
    jb 3f
    movl 4(%ebx), %edx
    je 3f
    movl 8(%ebx), %ecx
    jmp 4f
3:  movl %eax, %ecx
4:  cld
    call *8(%ebp)
    movl %esp, %ecx
    subl %edi, %ecx
    movl %esi, %esp
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif
