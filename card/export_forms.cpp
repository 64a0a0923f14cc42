/*
 * Builds the candidate export names of a function, each with the convention its decoration claims,
 * and joins them for messages.
 */
#include "export_forms.h"

namespace zavel_ox952 {

// OX952_Open with 8 bytes gives OX952_Open, _OX952_Open@8, OX952_Open@8 and _OX952_Open.
std::vector<TExportForm> ExportForms(const TFunctionName &function)
{
    const std::string plain = function.Plain;
    const std::string decoration = "@" + std::to_string(function.ArgumentBytes);
    return {
        {plain, TConvention::Either},
        {"_" + plain + decoration, TConvention::Stdcall},
        {plain + decoration, TConvention::Stdcall},
        {"_" + plain, TConvention::Cdecl},
    };
}

std::string JoinedNames(const std::vector<TExportForm> &forms)
{
    std::string names;
    for (const TExportForm &form : forms)
        names += (names.empty() ? "" : ", ") + form.Name;
    return names;
}

} // namespace zavel_ox952
