#include "observed_call.h"

#if OX952_OBSERVED_CALLS
// In assembly, as no C++ call can leave the stack to the callee. ESI holds the stack pointer from
// before the arguments were pushed and EDI where the arguments start; both, and EBP, are kept by
// a callee of either convention.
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
    movl 16(%ebp), %ecx
    movl 12(%ebp), %edx
    jecxz 2f
1:  pushl -4(%edx,%ecx,4)
    loop 1b
2:  movl %esp, %edi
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
