#pragma once

// The card library's ten functions, listed once. The binding, the card host's protocol, the
// simulated library and the tests are all made from this list, so that none of them can name a
// function, or an argument, that the others do not.
//
// X(Name, Arguments, Parameters): Name without its OX952_ prefix; Arguments one letter per 32-bit
// argument, in order: 'v' a value, 'o' a pointer to a 32-bit word the function fills in; and the
// C parameter list they stand for. The order is the binding's (TEntryPoints) and the host's
// function numbers.

#include <cstdint>

#define OX952_FUNCTIONS(X)                                                                         \
    X(CardsInSystem, "o", (uint32_t * count))                                                      \
    X(Card_DID, "vo", (uint32_t card, uint32_t * id))                                              \
    X(Card_BUS, "vo", (uint32_t card, uint32_t * bus))                                             \
    X(Card_SLOT, "vo", (uint32_t card, uint32_t * slot))                                           \
    X(Open, "vv", (uint32_t card, uint32_t mode))                                                  \
    X(Close, "v", (uint32_t card))                                                                 \
    X(BAR11_BaseAdr, "voo", (uint32_t card, uint32_t * base, uint32_t * second))                   \
    X(BAR13_BaseAdr, "voo", (uint32_t card, uint32_t * base, uint32_t * second))                   \
    X(MemWrite, "vvv", (uint32_t base, uint32_t offset, uint32_t value))                           \
    X(MemRead, "vv", (uint32_t base, uint32_t offset))

// On 32-bit Windows a library's functions are __stdcall, __cdecl or Delphi's `register`, and the
// binding calls each so that any of them works, observing which it is (observed_call.h). Functions
// bound in-process, and the simulated library's, are __stdcall there. Elsewhere there is one
// calling convention.
#if defined(_WIN32) && !defined(_WIN64)
#define OX952_CALL __stdcall
#define OX952_CDECL __cdecl
#else
#define OX952_CALL
#define OX952_CDECL
#endif

extern "C" {
#define OX952_FUNCTION_TYPE(Name, Arguments, Parameters)                                           \
    typedef uint32_t(OX952_CALL *TOX952_##Name) Parameters;
OX952_FUNCTIONS(OX952_FUNCTION_TYPE)
#undef OX952_FUNCTION_TYPE
}

namespace zavel_ox952 {

// The ten functions of a library that lives in this process (the tests' simulated card).
struct TEntryPoints
{
#define OX952_ENTRY_POINT(Name, Arguments, Parameters) TOX952_##Name Name;
    OX952_FUNCTIONS(OX952_ENTRY_POINT)
#undef OX952_ENTRY_POINT
};

enum class TFunctionId : unsigned
{
#define OX952_FUNCTION_ID(Name, Arguments, Parameters) Name,
    OX952_FUNCTIONS(OX952_FUNCTION_ID)
#undef OX952_FUNCTION_ID
};

constexpr unsigned FunctionCount = 0
#define OX952_FUNCTION_COUNT(Name, Arguments, Parameters) +1
    OX952_FUNCTIONS(OX952_FUNCTION_COUNT)
#undef OX952_FUNCTION_COUNT
    ;

// No function takes more.
constexpr unsigned MaxArguments = 3;

struct TFunctionShape
{
    const char *Plain;     // "OX952_Open"
    const char *Arguments; // "vv"
    // The bytes its arguments take on the 32-bit stack, which __stdcall decoration appends
    // (OX952_Open@8) and a __stdcall callee pops.
    constexpr unsigned ArgumentBytes() const
    {
        unsigned count = 0;
        while (Arguments[count])
            ++count;
        return 4 * count;
    }
    constexpr unsigned ArgumentCount() const { return ArgumentBytes() / 4; }
};

constexpr TFunctionShape FunctionShapes[FunctionCount] = {
#define OX952_FUNCTION_SHAPE(Name, Arguments, Parameters) {"OX952_" #Name, Arguments},
    OX952_FUNCTIONS(OX952_FUNCTION_SHAPE)
#undef OX952_FUNCTION_SHAPE
};

constexpr const TFunctionShape &ShapeOf(TFunctionId id)
{
    return FunctionShapes[static_cast<unsigned>(id)];
}

} // namespace zavel_ox952
