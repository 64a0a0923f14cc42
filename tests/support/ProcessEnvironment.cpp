/*
 * Changes this process's environment through the C runtime, so a child process must be started
 * after the change to inherit it.
 */
#include "ProcessEnvironment.h"

#include <cstdlib>

#ifdef _WIN32
#include "Utf16.h"
#endif

void SetVariable(const std::string &name, const std::string &value)
{
#ifdef _WIN32
    _wputenv_s(Widen(name).c_str(), Widen(value).c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void UnsetVariable(const std::string &name)
{
#ifdef _WIN32
    // The Windows runtime removes a variable that is given an empty value.
    _wputenv_s(Widen(name).c_str(), L"");
#else
    unsetenv(name.c_str());
#endif
}
