// The file operations that the standard library already does alike on every platform.

#include "file_system.h"

#include <filesystem>
#include <system_error>

namespace sim {

// Text stays empty. ReadRegularFile changes the outcome to Absent afterwards when the file is
// merely missing.
TFileText Refused(std::string reason)
{
    TFileText result;
    result.Outcome = TFileText::TOutcome::Refused;
    result.Reason = std::move(reason);
    return result;
}

std::string CreateParentFolders(const std::string &path)
{
    const std::filesystem::path parent = std::filesystem::u8path(path).parent_path();
    // A bare name such as "x" has no parent, so nothing needs creating.
    if (parent.empty())
        return {};
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    // create_directories also returns false for folders already there, so only the error code
    // tells.
    if (error)
        return "cannot create the folder " + parent.u8string() + ": " + error.message();
    return {};
}

bool IsAbsolutePath(const std::string &path)
{
    return std::filesystem::u8path(path).is_absolute();
}

} // namespace sim
