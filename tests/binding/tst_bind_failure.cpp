// Why a library file did not bind, told apart from the file itself: missing, built for the other
// bitness, no library at all, or lacking a function. The executable formats' headers are read
// as the loader reads them, and the failure's texts come from the card host as they were.

#include "ScratchDirectory.h"
#include "bind_failure.h"
#include "failure_codec.h"
#include "test_paths.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <fstream>
#include <string>

using namespace zavel_ox952;

namespace {

// A DOS header whose e_lfanew points to a PE signature and the machine field after it.
std::string PeHead(uint16_t machine, uint32_t headerAt = 0x80)
{
    std::string head(headerAt + 24, '\0');
    head.replace(0, 2, "MZ");
    for (int i = 0; i < 4; ++i)
        head[0x3C + i] = static_cast<char>((headerAt >> (8 * i)) & 0xFF);
    head.replace(headerAt, 4, std::string("PE\0\0", 4));
    head[headerAt + 4] = static_cast<char>(machine & 0xFF);
    head[headerAt + 5] = static_cast<char>(machine >> 8);
    return head;
}

// An ELF header of the given class (1: 32-bit, 2: 64-bit) and little-endian machine.
std::string ElfHead(char elfClass, uint16_t machine)
{
    std::string head(64, '\0');
    head.replace(0, 4,
                 "\x7F"
                 "ELF");
    head[4] = elfClass;
    head[5] = 1;
    head[6] = 1;
    head[16] = 3;
    head[18] = static_cast<char>(machine & 0xFF);
    head[19] = static_cast<char>(machine >> 8);
    head[20] = 1;
    return head;
}

constexpr int ProgramBits = static_cast<int>(sizeof(void *) * 8);
constexpr int OtherBits = ProgramBits == 64 ? 32 : 64;

#ifdef _WIN32
std::string AnotherMachineHead()
{
    return PeHead(0xAA64); // ARM64
}

std::string OtherBitnessHead()
{
    return PeHead(OtherBits == 32 ? 0x014C : 0x8664);
}
#else
std::string AnotherMachineHead()
{
    return ElfHead(2, 183); // AArch64
}

std::string OtherBitnessHead()
{
    return OtherBits == 32 ? ElfHead(1, 3) : ElfHead(2, 62);
}
#endif

} // namespace

TEST_CASE("the headers say which bitness a library file was built for")
{
    struct TCase
    {
        const char *Name;
        std::string Head;
        TImageFormat Format;
        bool IsImage;
        int Bits;
    };
    const TCase cases[] = {
        {"PE, i386", PeHead(0x014C), TImageFormat::Pe, true, 32},
        {"PE, AMD64", PeHead(0x8664), TImageFormat::Pe, true, 64},
        {"PE, ARM64", PeHead(0xAA64), TImageFormat::Pe, true, 0},
        {"PE header far into the file", PeHead(0x014C, 0x1000), TImageFormat::Pe, true, 32},
        {"PE header beyond what was read", PeHead(0x014C).substr(0, 0x82), TImageFormat::Pe, false,
         0},
        {"MZ without PE signature", std::string("MZ") + std::string(0x100, '\0'), TImageFormat::Pe,
         false, 0},
        {"ELF where PE is expected", ElfHead(2, 62), TImageFormat::Pe, false, 0},
        {"ELF, 32-bit x86", ElfHead(1, 3), TImageFormat::Elf, true, 32},
        {"ELF, 64-bit x86", ElfHead(2, 62), TImageFormat::Elf, true, 64},
        {"ELF, AArch64", ElfHead(2, 183), TImageFormat::Elf, true, 0},
        {"PE where ELF is expected", PeHead(0x8664), TImageFormat::Elf, false, 0},
        {"empty", "", TImageFormat::Pe, false, 0},
        {"text", "ZAVEL_OX952 card library\r\n", TImageFormat::Pe, false, 0},
        {"text", "ZAVEL_OX952 card library\n", TImageFormat::Elf, false, 0},
    };
    for (const TCase &example : cases) {
        SUBCASE((std::string(example.Name) +
                 (example.Format == TImageFormat::Pe ? " where PE is read" : " where ELF is read"))
                    .c_str())
        {
            const TLibraryImage image = InspectLibraryImage(example.Head, example.Format);
            CHECK(image.IsImage == example.IsImage);
            CHECK(image.Bits == example.Bits);
        }
    }
}

TEST_CASE("a library file that does not bind says why")
{
    TScratchDirectory scratch;
    const std::string planted = (scratch.Path() / LibraryFileName).string();
    struct TCase
    {
        const char *Name;
        std::string Contents; // planted as the library file, unless it is a copy
        std::string CopyOf;
        TBindFailureKind Kind;
        int FileBits;
        std::string Function;
    };
    const std::string lacksMemRead = FormLibraryPath("lacks_memread");
    const TCase cases[] = {
        {"missing", "", "", TBindFailureKind::Missing, 0, ""},
        {"other bitness", OtherBitnessHead(), "", TBindFailureKind::OtherBitness, OtherBits, ""},
        {"zero bytes", "", "", TBindFailureKind::NotALibrary, 0, ""},
        {"text", "ZAVEL_OX952 card library\n", "", TBindFailureKind::NotALibrary, 0, ""},
        {"another machine", AnotherMachineHead(), "", TBindFailureKind::Other, 0, ""},
        {"missing function", "", lacksMemRead, TBindFailureKind::MissingFunction, 0,
         "OX952_MemRead"},
    };
    for (const TCase &example : cases) {
        SUBCASE(example.Name)
        {
            std::filesystem::remove(planted);
            if (!example.CopyOf.empty())
                std::filesystem::copy_file(example.CopyOf, planted);
            else if (example.Kind != TBindFailureKind::Missing)
                std::ofstream(planted, std::ios::binary) << example.Contents;

            TBindFailure failure;
            CHECK_FALSE(BindLibraryFile(planted, failure));

            INFO(failure.Error);
            CHECK_FALSE(IsBound());
            CHECK(failure.Kind == example.Kind);
            CHECK(failure.Library == LibraryFileName);
            CHECK(failure.Search == TLibrarySearch::GivenPath);
            CHECK(failure.FileBits == example.FileBits);
            CHECK(failure.ProgramBits == ProgramBits);
            CHECK(failure.Function == example.Function);
            if (!example.Function.empty())
                CHECK(failure.TriedNames == "OX952_MemRead, _OX952_MemRead@8, OX952_MemRead@8, "
                                            "_OX952_MemRead");
            if (example.Kind == TBindFailureKind::Missing)
                CHECK(failure.File == planted);
            else
                CHECK(std::filesystem::equivalent(failure.File, planted));
            // The one line for standard error is as it always was.
            std::string error;
            CHECK_FALSE(BindLibraryFile(planted, error));
            CHECK(error == failure.Error);
            CHECK(error.find("cannot bind the card library " + planted + ": ") == 0);
            // Windows' texts carry the file in place of "%1".
            CHECK(error.find("%1") == std::string::npos);
            // A reason of no kind of its own is told in the loader's words.
            if (example.Kind == TBindFailureKind::Other)
                CHECK_FALSE(failure.SystemText.empty());
        }
    }
}

// The card host tells its program why the library did not bind as text: each of the words the box
// is made of reaches the program as the host had it, backslashes, tabs, line ends and spaces too.
TEST_CASE("every text of a bind failure reaches the program from the card host as it was")
{
    std::string TBindFailure::*const texts[] = {
        &TBindFailure::Library,
        &TBindFailure::ProgramFolder,
        &TBindFailure::SystemFolder,
        &TBindFailure::Wow64Folder,
        &TBindFailure::File,
        &TBindFailure::Function,
        &TBindFailure::TriedNames,
        &TBindFailure::ExceptionName,
        &TBindFailure::ExceptionCodeText,
        &TBindFailure::FaultAddress,
        &TBindFailure::SystemText,
        &TBindFailure::Error,
        &TBindFailure::OtherProgram,
        &TBindFailure::HandoverError,
        &TBindFailure::EarlierInstallLibrary,
    };
    TBindFailure sent;
    int index = 0;
    for (std::string TBindFailure::*text : texts)
        sent.*text = "C:\\Program Files (x86)\\VLM\t" + std::to_string(index++) + "\n\\";
    const TBindFailure received = DecodeFailure(EncodeFailure(sent));
    index = 0;
    for (std::string TBindFailure::*text : texts) {
        INFO("text " << index++);
        CHECK(received.*text == sent.*text);
    }
}
