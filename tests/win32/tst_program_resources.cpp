// The program's own resources, read from the built executable named by VLM_PROGRAM: the manifest
// and the version.

#include "Utf16.h"

#include <doctest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Checks the manifest and version data stored in an executable on disk, without running that
// program. Program gets the path from the environment and ends the test case when the variable is
// missing; Manifest maps the file and copies the manifest out as text. The two manifest cases
// search that text for substrings, so the spelling and quoting of the XML count. The version case
// goes through the version API instead, and the pointers it gets back lead into a single buffer.
std::wstring Program()
{
    const char *path = std::getenv("VLM_PROGRAM");
    REQUIRE_MESSAGE(path != nullptr, "VLM_PROGRAM is not set");
    return Widen(path);
}

std::string Manifest(const std::wstring &program)
{
    // The two flags map the file as data: its entry point does not run and its imports are not
    // loaded.
    HMODULE image = LoadLibraryExW(program.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    REQUIRE(image != nullptr);
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string text;
    // Without such a resource the text stays empty and the image is still freed; the callers'
    // REQUIRE_FALSE turns the empty text into a failure.
    if (resource) {
        const auto *bytes = static_cast<const char *>(LockResource(LoadResource(image, resource)));
        // The bytes lie in the mapped image, so they are copied before FreeLibrary, with the
        // length taken from the resource and not from a terminator.
        text.assign(bytes, SizeofResource(image, resource));
    }
    FreeLibrary(image);
    return text;
}
} // namespace

TEST_CASE("the program's manifest asks for Common Controls 6, asInvoker and DPI awareness")
{
    const std::string manifest = Manifest(Program());
    REQUIRE_FALSE(manifest.empty());
    // The opening tag and the value are looked for separately, so an attribute such as xmlns may
    // stand between them.
    for (const char *part :
         {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
          "level=\"asInvoker\"", "<dpiAware", ">true</dpiAware>", ">system</dpiAwareness>"}) {
        SUBCASE(part)
        {
            CHECK(manifest.find(part) != std::string::npos);
        }
    }
}

TEST_CASE("the program's manifest names every Windows from Vista to 10 as supported")
{
    const std::string manifest = Manifest(Program());
    REQUIRE_FALSE(manifest.empty());
    const std::string::size_type list =
        manifest.find("<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">");
    REQUIRE(list != std::string::npos);
    // Windows' own identifiers of Vista, 7, 8, 8.1 and 10.
    for (const char *windows :
         {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
          "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        SUBCASE(windows)
        {
            // The search starts at the compatibility element, so an identifier standing before it
            // does not count.
            CHECK(manifest.find(std::string("<supportedOS Id=\"") + windows + "\"/>", list) !=
                  std::string::npos);
        }
    }
}

TEST_CASE("the program's version resource says 1.02, the product's name and its maker")
{
    const std::wstring program = Program();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    REQUIRE(size > 0);
    std::vector<char> block(size);
    REQUIRE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The root path yields the fixed, language-independent part; the pointer leads into block,
    // which must outlive it.
    REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // Major and minor share one 32-bit value: 1.02 is 0x00010002, high word 1 and low word 2.
    CHECK(HIWORD(fixed->dwFileVersionMS) == 1);
    CHECK(LOWORD(fixed->dwFileVersionMS) == 2);
    CHECK(fixed->dwFileType == VFT_APP);

    // The installer's Programs and Features entry shows the same three.
    const struct
    {
        const wchar_t *field;
        const char *value;
    } strings[] = {
        {L"\\StringFileInfo\\040504B0\\FileVersion", "1.02"},
        {L"\\StringFileInfo\\040504B0\\ProductVersion", "1.02"},
        {L"\\StringFileInfo\\040504B0\\ProductName", "VLM-3307Q - UART config"},
        {L"\\StringFileInfo\\040504B0\\CompanyName", "Zavel"},
    };
    for (const auto &expected : strings) {
        SUBCASE(Narrow(expected.field).c_str())
        {
            wchar_t *value = nullptr;
            REQUIRE(VerQueryValueW(block.data(), expected.field, reinterpret_cast<void **>(&value),
                                   &length));
            CHECK(Narrow(value) == expected.value);
        }
    }
}
