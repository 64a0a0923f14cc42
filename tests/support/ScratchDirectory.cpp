/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it with the
 * object, the name being made of the process id and a running counter.
 */
#include "ScratchDirectory.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

unsigned long ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

} // namespace

TScratchDirectory::TScratchDirectory()
{
    static int made = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        path =
            base / ("vlm3307q-test-" + std::to_string(ProcessId()) + "-" + std::to_string(made++));
        // False means the name already exists, perhaps from an earlier process with the same id,
        // so the next number is tried; other errors throw and end the loop.
        if (std::filesystem::create_directory(path))
            break;
    }
    // The loader reports a library by its resolved path; so do the tests.
    path = std::filesystem::canonical(path);
}

TScratchDirectory::~TScratchDirectory()
{
    // The overload with an error code keeps a failed removal, such as a file still in use, from
    // throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
