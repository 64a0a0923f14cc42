// Stands in for a card host whose own start fails before it reaches the program's channel, as
// one does whose runtime Windows cannot load: it ends at once with the status Windows gives such a
// process, STATUS_DLL_NOT_FOUND (tests/e2e/wow64_host.sh puts it in the 32-bit host's place).

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return static_cast<int>(0xC0000135u);
}
