// Which LD_LIBRARY_PATH values would take the dynamic loader's search into the current
// directory. The loader reads an empty entry and a relative one against it, splits at ':' and
// ';', and ignores an empty value (tst_search_linux.cpp shows the loader doing so).

#include "library_search.h"

#include <doctest.h>

using namespace zavel_ox952;

TEST_CASE("an LD_LIBRARY_PATH with an empty or relative entry reaches the current directory")
{
    struct TCase
    {
        const char *LibraryPath;
        bool ReachesCurrentDirectory;
    };
    const TCase cases[] = {
        {"", false},
        {"/usr/lib", false},
        {"/usr/lib:/opt/lib", false},
        {"/usr/lib;/opt/lib", false},
        {"/", false},
        {":", true},
        {"/usr/lib:", true},
        {":/usr/lib", true},
        {"/usr/lib::/opt/lib", true},
        {"/usr/lib;", true},
        {"/usr/lib;;/opt/lib", true},
        {".", true},
        {"./lib", true},
        {"lib", true},
        {"/usr/lib:lib", true},
        // Not expanded: only an entry that begins with '/' is taken as absolute.
        {"$ORIGIN/lib", true},
    };
    for (const TCase &example : cases) {
        SUBCASE((std::string("LD_LIBRARY_PATH=\"") + example.LibraryPath + "\"").c_str())
        {
            CHECK(SearchPathReachesCurrentDirectory(example.LibraryPath) ==
                  example.ReachesCurrentDirectory);
        }
    }
}
