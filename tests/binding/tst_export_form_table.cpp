// Test libraries that export the simulated card's ten functions under one form or another
// (export_form_libraries.cmake): each is bound under the first form it has, in the binding's
// order, and answers real calls.

#include "card_calls.h"
#include "test_paths.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <array>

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
};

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
        {"underscore", All(Underscore)},
        {"mixed",
         {Plain, UnderscoreDecorated, Decorated, Underscore, Plain, UnderscoreDecorated, Decorated,
          Underscore, Plain, UnderscoreDecorated}},
        // Several forms of each function: the first in order is taken.
        {"every_form", All(Plain)},
        {"no_plain", All(UnderscoreDecorated)},
        {"decorated_and_underscore", All(Decorated)},
    };
    uint32_t code = 0;
    for (const TRow &row : rows) {
        INFO("library " << row.Library);
        std::string error;
        REQUIRE_MESSAGE(BindLibraryFile(FormLibraryPath(row.Library), error), error);

        const std::vector<std::string> names = BoundExportNames();
        REQUIRE(names.size() == 10);
        for (size_t function = 0; function < names.size(); ++function)
            CHECK(names[function] == NameInForm(function, row.Bound[function]));

        // A routing code of 1 to 4 that differs from the previous row's.
        code = code % 4 + 1;
        CheckRealCalls(code);
        Unbind();
    }
}
