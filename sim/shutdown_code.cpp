#include "shutdown_code.h"

#include "misbehaviour.h"

#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sim {

namespace {

struct TArmed
{
    TMisbehaviourKind Kind;
    std::function<void(const std::string &line)> TraceSink;
};

// Never freed: the shutdown code runs among the library's static destructors, or before them,
// and must find this whatever order they run in.
const TArmed *armed = nullptr;

void RunShutdownCode()
{
    if (!armed)
        return;
    if (armed->TraceSink)
        armed->TraceSink(std::string("shutdown -> ") + MisbehaviourName(armed->Kind));
    DoMisbehave(armed->Kind);
}

#ifndef _WIN32
struct TShutdownCode
{
    ~TShutdownCode() { RunShutdownCode(); }
};
#endif

} // namespace

void ArmShutdownCode(const TMachine &machine)
{
    if (!machine.AtShutdown || armed)
        return;
    armed = new TArmed{*machine.AtShutdown, machine.TraceSink};
#ifndef _WIN32
    // Made here, not when the library is loaded, so that it does not even exist unarmed.
    static TShutdownCode code;
#endif
}

} // namespace sim

#ifdef _WIN32
// Both when the process ends and when the program frees the library, as the static destructor
// on Linux runs in both.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH)
        sim::RunShutdownCode();
    return TRUE;
}
#endif
