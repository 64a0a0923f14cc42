// The names the binding looks a function up under, in order, and the calling convention each
// one's decoration claims on 32-bit x86.

#include "export_forms.h"

#include <doctest.h>

using namespace zavel_ox952;

namespace {

// Compares the forms ExportForms derives from a plain name and byte count with literal tables,
// then checks each form's convention and the text JoinedNames makes of them. Matching is by index,
// so a changed lookup order fails too.
struct TFormsCase
{
    TFunctionName Function;
    const char *Names[4];
};

// Gives a failed check readable words; Either leaves the switch for the last return.
const char *ConventionName(TConvention convention)
{
    switch (convention) {
    case TConvention::Either:
        break;
    case TConvention::Stdcall:
        return "stdcall";
    case TConvention::Cdecl:
        return "cdecl";
    }
    return "either";
}

} // namespace

TEST_CASE("each function's export forms: plain, _name@N, name@N, _name, with its byte count")
{
    const TFormsCase cases[] = {
        {{"OX952_CardsInSystem", 4},
         {"OX952_CardsInSystem", "_OX952_CardsInSystem@4", "OX952_CardsInSystem@4",
          "_OX952_CardsInSystem"}},
        {{"OX952_Open", 8}, {"OX952_Open", "_OX952_Open@8", "OX952_Open@8", "_OX952_Open"}},
        {{"OX952_MemWrite", 12},
         {"OX952_MemWrite", "_OX952_MemWrite@12", "OX952_MemWrite@12", "_OX952_MemWrite"}},
    };
    for (const TFormsCase &example : cases) {
        // doctest reruns the test case for each subcase, so these names must differ between rows.
        SUBCASE(example.Function.Plain)
        {
            const std::vector<TExportForm> forms = ExportForms(example.Function);
            // Stops here on another count, since the loop would index past the four expected
            // names.
            REQUIRE(forms.size() == 4);
            for (size_t i = 0; i < forms.size(); ++i)
                CHECK(forms[i].Name == example.Names[i]);
        }
    }
}

TEST_CASE(
    "a decorated name claims __stdcall, a bare leading underscore __cdecl, a plain name neither")
{
    const std::vector<TExportForm> forms = ExportForms({"OX952_Close", 4});
    REQUIRE(forms.size() == 4);
    const char *const conventions[] = {"either", "stdcall", "stdcall", "cdecl"};
    for (size_t i = 0; i < forms.size(); ++i) {
        SUBCASE(forms[i].Name.c_str())
        {
            // The std::string makes this compare text, not two pointers.
            CHECK(ConventionName(forms[i].Convention) == std::string(conventions[i]));
        }
    }
}

TEST_CASE("the forms tried, as an error line lists them")
{
    // A comma and a space separate the names, with nothing after the last.
    CHECK(JoinedNames(ExportForms({"OX952_MemRead", 8})) ==
          "OX952_MemRead, _OX952_MemRead@8, OX952_MemRead@8, _OX952_MemRead");
}
