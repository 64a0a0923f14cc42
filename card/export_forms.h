#pragma once

// The names under which a card library may export one of its functions, and the 32-bit x86
// calling convention each name's decoration claims. The maker's library says neither, so the
// binding tries every form its compiler might have produced; the convention is not taken from the
// name but observed on each call (observed_call.h).

#include <string>
#include <vector>

namespace zavel_ox952 {

enum class TConvention
{
    Either, // a plain name: __stdcall from a .def file, __cdecl from MSVC's dllexport
    Stdcall,
    Cdecl,
};

struct TExportForm
{
    std::string Name;
    TConvention Convention;
};

// A function by its plain name and the bytes its arguments take on the 32-bit stack, which
// __stdcall decoration appends (OX952_Open@8).
struct TFunctionName
{
    const char *Plain;
    unsigned ArgumentBytes;
};

// In the order tried: the plain name (either convention), _name@N and name@N (__stdcall), and
// _name (__cdecl).
std::vector<TExportForm> ExportForms(const TFunctionName &function);

// "OX952_Open, _OX952_Open@8, ...": the forms' names for an error line.
std::string JoinedNames(const std::vector<TExportForm> &forms);

} // namespace zavel_ox952
