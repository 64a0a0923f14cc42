/*
 * Turns a TBindFailure into lines of text and back. EncodeFailure writes fields through Put, which
 * escapes the value; DecodeFailure splits the text with TabbedLines, unescapes each value and
 * assigns it by name. A field therefore needs the same name in both functions: an unknown name is
 * skipped, and a missing one leaves the field at its default. Enumerations travel as numbers, so
 * both ends must number their enumerators alike.
 */
#include "failure_codec.h"

#include <cstdlib>
#include <vector>

namespace zavel_ox952 {

namespace {

// One field a line: its name, a tab, the value with backslash, tab and newline escaped.
std::string Escaped(const std::string &value)
{
    // With no raw tab or newline left in a value, a newline can only end a field. Backslashes are
    // doubled so that C:\new travels as C:\\new; left single, its \n would be read back as a
    // newline.
    std::string escaped;
    for (const char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return escaped;
}

std::string Unescaped(const std::string &value)
{
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept, which also keeps the
        // read of the next character within the string.
        if (value[i] != '\\' || i + 1 == value.size()) {
            plain += value[i];
            continue;
        }
        const char next = value[++i];
        // Any character other than n or t stands for itself, which is how a doubled backslash
        // becomes one again.
        plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return plain;
}

// The name is written unescaped, so it must hold no tab or newline.
void Put(std::string &text, const char *name, const std::string &value)
{
    text += name;
    text += '\t';
    text += Escaped(value);
    text += '\n';
}

// Takes the integers, the enumerations cast to int, and the flags, which are written as 0 or 1.
void Put(std::string &text, const char *name, long long value)
{
    Put(text, name, std::to_string(value));
}

// Reads long long because long has 32 bits on Windows: the code 0xC0000005 is written as
// 3221225477, more than such a long holds. Text that does not start with a number gives 0.
long long Number(const std::string &value)
{
    return std::strtoll(value.c_str(), nullptr, 10);
}

} // namespace

// Values are returned still escaped; unescaping is left to the caller. Lines keep their order, and
// repeated names are all kept.
std::vector<std::pair<std::string, std::string>> TabbedLines(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // A last line without its newline still counts and runs to the end of the text.
        if (end == std::string::npos)
            end = text.size();
        const size_t tab = text.find('\t', start);
        // The search for the tab may run into a later line or find none, which gives npos; either
        // way it is not below `end`, and the line is dropped. Only the first tab splits, so an
        // empty value is valid.
        if (tab < end)
            lines.emplace_back(text.substr(start, tab - start),
                               text.substr(tab + 1, end - tab - 1));
        start = end + 1;
    }
    return lines;
}

std::string EncodeFailure(const TBindFailure &failure)
{
    std::string text;
    Put(text, "kind", static_cast<int>(failure.Kind));
    Put(text, "search", static_cast<int>(failure.Search));
    Put(text, "library", failure.Library);
    Put(text, "program-folder", failure.ProgramFolder);
    Put(text, "system-folder", failure.SystemFolder);
    Put(text, "wow64-folder", failure.Wow64Folder);
    Put(text, "file", failure.File);
    Put(text, "file-bits", failure.FileBits);
    Put(text, "program-bits", failure.ProgramBits);
    Put(text, "function", failure.Function);
    Put(text, "tried-names", failure.TriedNames);
    Put(text, "stack-moved", failure.StackMoved);
    Put(text, "argument-bytes", failure.ArgumentBytes);
    Put(text, "exception-code", failure.ExceptionCode);
    Put(text, "exception-name", failure.ExceptionName);
    Put(text, "exception-code-text", failure.ExceptionCodeText);
    Put(text, "fault-address", failure.FaultAddress);
    Put(text, "ended-process", failure.LibraryEndedProcess);
    Put(text, "exit-status", failure.ProcessExitStatus);
    Put(text, "timeout", failure.TimeoutMilliseconds);
    Put(text, "system-text", failure.SystemText);
    Put(text, "error", failure.Error);
    // One line for each place, in search order. A 32-bit image found by the 64-bit build reads "64
    // 1 1 32 " and then its path.
    for (const TLibraryPlace &place : failure.Places)
        Put(text, "place",
            std::to_string(place.LookerBits) + " " + std::to_string(place.Exists) + " " +
                std::to_string(place.Image.IsImage) + " " + std::to_string(place.Image.Bits) + " " +
                place.File);
    Put(text, "other-program", failure.OtherProgram);
    Put(text, "handover-error", failure.HandoverError);
    Put(text, "earlier-install-library", failure.EarlierInstallLibrary);
    return text;
}

TBindFailure DecodeFailure(const std::string &text)
{
    TBindFailure failure;
    // When a name other than "place" comes twice, the later value wins; each "place" line adds an
    // entry instead.
    for (const auto &[name, escaped] : TabbedLines(text)) {
        const std::string value = Unescaped(escaped);
        if (name == "kind")
            failure.Kind = static_cast<TBindFailureKind>(Number(value));
        else if (name == "search")
            failure.Search = static_cast<TLibrarySearch>(Number(value));
        else if (name == "library")
            failure.Library = value;
        else if (name == "program-folder")
            failure.ProgramFolder = value;
        else if (name == "system-folder")
            failure.SystemFolder = value;
        else if (name == "wow64-folder")
            failure.Wow64Folder = value;
        else if (name == "file")
            failure.File = value;
        else if (name == "file-bits")
            failure.FileBits = static_cast<int>(Number(value));
        else if (name == "program-bits")
            failure.ProgramBits = static_cast<int>(Number(value));
        else if (name == "function")
            failure.Function = value;
        else if (name == "tried-names")
            failure.TriedNames = value;
        else if (name == "stack-moved")
            failure.StackMoved = static_cast<int>(Number(value));
        else if (name == "argument-bytes")
            failure.ArgumentBytes = static_cast<int>(Number(value));
        else if (name == "exception-code")
            failure.ExceptionCode = static_cast<uint32_t>(Number(value));
        else if (name == "exception-name")
            failure.ExceptionName = value;
        else if (name == "exception-code-text")
            failure.ExceptionCodeText = value;
        else if (name == "fault-address")
            failure.FaultAddress = value;
        else if (name == "ended-process")
            failure.LibraryEndedProcess = Number(value) != 0;
        else if (name == "exit-status")
            failure.ProcessExitStatus = static_cast<uint32_t>(Number(value));
        else if (name == "timeout")
            failure.TimeoutMilliseconds = static_cast<uint32_t>(Number(value));
        else if (name == "system-text")
            failure.SystemText = value;
        else if (name == "error")
            failure.Error = value;
        else if (name == "other-program")
            failure.OtherProgram = value;
        else if (name == "handover-error")
            failure.HandoverError = value;
        else if (name == "earlier-install-library")
            failure.EarlierInstallLibrary = value;
        else if (name == "place") {
            // Four numbers, then the file, which may hold spaces.
            TLibraryPlace place;
            // Points into `value`, which lives to the end of this pass; the file is copied into
            // the place before that.
            const char *at = value.c_str();
            char *next = nullptr;
            place.LookerBits = static_cast<int>(std::strtol(at, &next, 10));
            // Each strtol starts where the one before stopped and skips the space in between.
            // Where no digits follow, it yields 0 and does not advance.
            place.Exists = std::strtol(next, &next, 10) != 0;
            place.Image.IsImage = std::strtol(next, &next, 10) != 0;
            place.Image.Bits = static_cast<int>(std::strtol(next, &next, 10));
            // Skips just the one separating space, so that a file name that itself begins with
            // spaces comes back unchanged.
            if (*next == ' ')
                ++next;
            place.File = next;
            failure.Places.push_back(place);
        }
    }
    return failure;
}

} // namespace zavel_ox952
