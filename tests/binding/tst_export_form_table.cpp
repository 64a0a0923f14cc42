// Test libraries that export the simulated card's ten functions under one form or another
// (export_form_libraries.cmake): each is bound under the first form it has, in the binding's
// order, and answers real calls.

#include "card_calls.h"
#include "test_paths.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <array>
#include <cstdio>

#if defined(_WIN32) && defined(__i386__)
#include <windows.h>
#endif

using namespace zavel_ox952;

namespace {

enum TForm
{
    Plain,               // OX952_Open
    UnderscoreDecorated, // _OX952_Open@8
    Decorated,           // OX952_Open@8
    Underscore,          // _OX952_Open
};

// The ten functions in the binding's order, with the bytes their arguments take on the 32-bit
// stack.
const std::pair<const char *, int> Functions[10] = {
    {"OX952_CardsInSystem", 4},  {"OX952_Card_DID", 8},       {"OX952_Card_BUS", 8},
    {"OX952_Card_SLOT", 8},      {"OX952_Open", 8},           {"OX952_Close", 4},
    {"OX952_BAR11_BaseAdr", 12}, {"OX952_BAR13_BaseAdr", 12}, {"OX952_MemWrite", 12},
    {"OX952_MemRead", 8},
};

std::string NameInForm(size_t function, TForm form)
{
    const std::string plain = Functions[function].first;
    const std::string bytes = std::to_string(Functions[function].second);
    switch (form) {
    case Plain:
        return plain;
    case UnderscoreDecorated:
        return "_" + plain + "@" + bytes;
    case Decorated:
        return plain + "@" + bytes;
    case Underscore:
        return "_" + plain;
    }
    return {};
}

struct TRow
{
    const char *Library;
    std::array<TForm, 10> Bound; // the form each function must be bound under
    // What each function is, whatever its name says: 's' __stdcall, 'c' __cdecl.
    const char *Conventions = "ssssssssss";
};

// On 32-bit Windows the convention each call showed, elsewhere the one there is.
std::string ExpectedConvention(char convention)
{
#if defined(_WIN32) && defined(__i386__)
    return convention == 'c' ? "cdecl or register" : "stdcall";
#else
    (void)convention;
    return "native";
#endif
}

std::array<TForm, 10> All(TForm form)
{
    std::array<TForm, 10> forms;
    forms.fill(form);
    return forms;
}

} // namespace

TEST_CASE("a library is bound whatever form its functions are exported in")
{
    const TRow rows[] = {
        // One form each.
        {"plain", All(Plain)},
        {"underscore_decorated", All(UnderscoreDecorated)},
        {"decorated", All(Decorated)},
        {"underscore", All(Underscore), "cccccccccc"},
        {"mixed",
         {Plain, UnderscoreDecorated, Decorated, Underscore, Plain, UnderscoreDecorated, Decorated,
          Underscore, Plain, UnderscoreDecorated},
         "sssc"
         "sssc"
         "ss"},
        // Plain names of __cdecl functions, and decorations that claim the other convention: each
        // is called as what it is.
        {"plain_cdecl", All(Plain), "cccccccccc"},
        {"contradicting",
         {UnderscoreDecorated, Underscore, UnderscoreDecorated, Underscore, UnderscoreDecorated,
          Underscore, UnderscoreDecorated, Underscore, UnderscoreDecorated, Underscore},
         "cscscscscs"},
        // Several forms of each function: the first in order is taken.
        {"every_form", All(Plain)},
        {"no_plain", All(UnderscoreDecorated)},
        {"decorated_and_underscore", All(Decorated)},
    };
    uint32_t code = 0;
    for (const TRow &row : rows) {
        // A routing code of 1 to 4 that differs from the previous row's.
        code = code % 4 + 1;
        SUBCASE(row.Library)
        {
            std::string error;
            REQUIRE_MESSAGE(BindLibraryFile(FormLibraryPath(row.Library), error), error);

            const std::vector<std::string> names = BoundExportNames();
            REQUIRE(names.size() == 10);
            for (size_t function = 0; function < names.size(); ++function)
                CHECK(names[function] == NameInForm(function, row.Bound[function]));

            const std::string notYetCalled =
                ExpectedConvention('s') == "native" ? "native" : "not yet called";
            for (const TObservedFunction &function : ObservedConventions())
                CHECK(function.Convention == notYetCalled);

            CheckRealCalls(code);

            const std::vector<TObservedFunction> observed = ObservedConventions();
            REQUIRE(observed.size() == 10);
            for (size_t function = 0; function < observed.size(); ++function) {
                INFO(observed[function].ExportName);
                CHECK(observed[function].Function == Functions[function].first);
                CHECK(observed[function].ExportName == names[function]);
                CHECK(observed[function].Convention ==
                      ExpectedConvention(row.Conventions[function]));
            }
            // The binding keeps its notes on contradicting decorations to itself; the emulated
            // stage reads them here (scripts/wine-steps.sh).
            for (const std::string &note : ConventionNotes())
                std::fprintf(stderr, "%s\n", note.c_str());
            Unbind();
            CHECK(ConventionNotes().empty());
            CHECK(ObservedConventions().empty());
        }
    }
}

#if defined(_WIN32) && defined(__i386__)
TEST_CASE("a function that moves the stack by a wrong amount ends every call into the library")
{
    // Its OX952_CardsInSystem pops 8 bytes where its argument takes 4.
    std::string error;
    REQUIRE_MESSAGE(BindLibraryFile(FormLibraryPath("wrong_stack"), error), error);
    uint32_t count = 0;
    CHECK(OX952_CardsInSystem(&count) == NotBound);
    CHECK_FALSE(IsBound());

    TBindFailure fault;
    REQUIRE(CallsStopped(fault));
    CHECK(fault.Kind == TBindFailureKind::UncallableConvention);
    CHECK(fault.Library == "ox952_wrong_stack.dll");
    CHECK(fault.Function == "OX952_CardsInSystem");
    CHECK(fault.StackMoved == 8);
    CHECK(fault.ArgumentBytes == 4);
    CHECK(fault.Error == "cannot call the card library " + fault.File +
                             ": OX952_CardsInSystem moved the stack by 8 bytes, neither 0 "
                             "(__cdecl or register) nor its arguments' 4 (__stdcall); no further "
                             "calls are made into it");

    // No function is called again, the one that moved the stack least of all.
    CHECK(FunctionsThatDidNotFail() == "");
    for (const TObservedFunction &function : ObservedConventions())
        CHECK(function.Convention == "not yet called");
    CHECK(CallsStopped(fault));
    Unbind();
    CHECK_FALSE(CallsStopped(fault));
}
#endif

#if defined(_WIN32) && defined(__i386__)
TEST_CASE(
    "a decoration that claims the other convention is noted once in the debugger's output too")
{
    // A monitor of the debugger's output, as DebugView is one: OutputDebugString copies its text
    // into this buffer once the monitor says it is ready, and says when it has.
    HANDLE bufferReady = CreateEventW(nullptr, FALSE, TRUE, L"DBWIN_BUFFER_READY");
    HANDLE dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    HANDLE buffer =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
    REQUIRE(bufferReady);
    REQUIRE(dataReady);
    REQUIRE(buffer);
    const char *view = static_cast<const char *>(MapViewOfFile(buffer, FILE_MAP_READ, 0, 0, 4096));
    REQUIRE(view);

    // Its _OX952_CardsInSystem@4 is a __cdecl function.
    std::string error;
    REQUIRE_MESSAGE(BindLibraryFile(FormLibraryPath("contradicting"), error), error);
    uint32_t count = 0;
    CHECK(OX952_CardsInSystem(&count) == 0);
    REQUIRE(WaitForSingleObject(dataReady, 10000) == WAIT_OBJECT_0);
    // The process id, then the text.
    const std::string note(view + sizeof(DWORD));
    CHECK(note.rfind("card library ", 0) == 0);
    CHECK(note.find("ox952_contradicting.dll: _OX952_CardsInSystem@4 is named as __stdcall but is "
                    "__cdecl; it is called as __cdecl\n") != std::string::npos);

    // Once: the next call writes nothing.
    SetEvent(bufferReady);
    CHECK(OX952_CardsInSystem(&count) == 0);
    CHECK(WaitForSingleObject(dataReady, 0) == WAIT_TIMEOUT);

    Unbind();
    UnmapViewOfFile(view);
    CloseHandle(buffer);
    CloseHandle(dataReady);
    CloseHandle(bufferReady);
}
#endif
