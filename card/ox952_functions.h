#pragma once

// The card library's ten functions, listed once. The binding, the card host's protocol, the
// simulated library and the tests are all made from this list, so that none of them can name a
// function, or an argument, that the others do not.
//
// X(Name, Arguments): Name without its OX952_ prefix; Arguments one letter per 32-bit argument,
// in order: 'v' a value, 'o' a pointer to a 32-bit word the function fills in. The order is the
// binding's (TEntryPoints) and the host's function numbers.

#define OX952_FUNCTIONS(X)                                                                         \
    X(CardsInSystem, "o")                                                                          \
    X(Card_DID, "vo")                                                                              \
    X(Card_BUS, "vo")                                                                              \
    X(Card_SLOT, "vo")                                                                             \
    X(Open, "vv")                                                                                  \
    X(Close, "v")                                                                                  \
    X(BAR11_BaseAdr, "voo")                                                                        \
    X(BAR13_BaseAdr, "voo")                                                                        \
    X(MemWrite, "vvv")                                                                             \
    X(MemRead, "vv")

namespace zavel_ox952 {

enum class TFunctionId : unsigned
{
#define OX952_FUNCTION_ID(Name, Arguments) Name,
    OX952_FUNCTIONS(OX952_FUNCTION_ID)
#undef OX952_FUNCTION_ID
};

constexpr unsigned FunctionCount = 0
#define OX952_FUNCTION_COUNT(Name, Arguments) +1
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
#define OX952_FUNCTION_SHAPE(Name, Arguments) {"OX952_" #Name, Arguments},
    OX952_FUNCTIONS(OX952_FUNCTION_SHAPE)
#undef OX952_FUNCTION_SHAPE
};

constexpr const TFunctionShape &ShapeOf(TFunctionId id)
{
    return FunctionShapes[static_cast<unsigned>(id)];
}

} // namespace zavel_ox952
