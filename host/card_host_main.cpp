// The card host: the maker's card library runs here, in a process of its own, and makes the ten
// calls for the program that started it (card/card_host.h). It serves that one program, over the
// channel it was given, until the program ends it or ends.

#include "failure_codec.h"
#include "fault_record.h"
#include "host_channel.h"
#include "zavel_ox952.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace zavel_ox952;

template <typename TParameter> TParameter Argument(uint32_t &word)
{
    if constexpr (std::is_pointer_v<TParameter>)
        return &word;
    else
        return word;
}

template <typename... TParameters, size_t... Index>
uint32_t Invoke(uint32_t (*function)(TParameters...), uint32_t *words,
                std::index_sequence<Index...>)
{
    return function(Argument<TParameters>(words[Index])...);
}

template <typename... TParameters>
uint32_t Invoke(uint32_t (*function)(TParameters...), uint32_t *words)
{
    return Invoke(function, words, std::index_sequence_for<TParameters...>{});
}

// The call the program asked for, with the words it sent; each pointer argument points at its
// word, which goes back with the reply.
uint32_t Dispatch(uint32_t function, uint32_t *words)
{
    switch (static_cast<TFunctionId>(function)) {
#define OX952_DISPATCH(Name, Arguments, Parameters)                                                \
    case TFunctionId::Name:                                                                        \
        return Invoke(&OX952_##Name, words);
        OX952_FUNCTIONS(OX952_DISPATCH)
#undef OX952_DISPATCH
    }
    return NotBound;
}

void PutText(host::TChannelBlock &block, const std::string &text)
{
    const size_t bytes = text.size() < host::TextCapacity ? text.size() : host::TextCapacity;
    std::memcpy(block.Text, text.data(), bytes);
    block.TextBytes = static_cast<uint32_t>(bytes);
}

// A binding that stopped calling the library tells its program why, once, with the reply.
void TellWhetherStopped(host::TChannelBlock &block)
{
    TBindFailure failure;
    block.Stopped = CallsStopped(failure) ? 1 : 0;
    if (block.Stopped)
        PutText(block, EncodeFailure(failure));
}

void ReadRepeatedly(host::TChannelBlock &block)
{
    const uint32_t base = block.Words[0];
    const uint32_t offset = block.Words[1];
    const uint32_t count =
        block.Words[2] < host::MaxRepeatedReads ? block.Words[2] : host::MaxRepeatedReads;
    block.InFlight.store(static_cast<int32_t>(TFunctionId::MemRead));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = OX952_MemRead(base, offset);
        std::memcpy(block.Text + 4 * i, &value, 4);
        // Each read that returns moves the program's deadline on: the deadline is a call's.
        block.CallsReturned.fetch_add(1);
    }
    block.InFlight.store(host::NoFunction);
    block.TextBytes = 4 * count;
}

std::string Report()
{
    std::string text = "path\t" + BoundLibraryPath() + "\n";
    for (const TObservedFunction &function : ObservedConventions())
        text += "function\t" + function.ExportName + "\t" + function.Convention + "\n";
    for (const std::string &note : ConventionNotes())
        text += "note\t" + note + "\n";
    return text;
}

void NameProgramInEnvironment(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments)
        if (argument.rfind("--program-id=", 0) == 0) {
#ifdef _WIN32
            SetEnvironmentVariableA("VLM3307Q_CARD_HOST_PROGRAM", argument.substr(13).c_str());
#else
            setenv("VLM3307Q_CARD_HOST_PROGRAM", argument.substr(13).c_str(), 1);
#endif
        }
}

} // namespace

int main(int argc, char *argv[])
{
    host::THostChannel channel;
    std::string error;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!channel.Attach(arguments, error)) {
        std::fputs(("vlm3307q-card-host: " + error + "\n").c_str(), stderr);
        return 2;
    }
    host::TChannelBlock &block = channel.Block();
    card_host::RecordFaultsIn(block);
    // For a library that wants to know whose calls it serves (the simulated one, for its trace).
    NameProgramInEnvironment(arguments);
    for (uint32_t request = 1;; ++request) {
        channel.WaitForRequest(request);
        switch (static_cast<host::TRequestKind>(block.Kind)) {
        case host::TRequestKind::Bind: {
            TBindFailure failure;
            const bool bound = BindLibrary(failure);
            block.Result = bound ? 1 : 0;
            PutText(block, EncodeFailure(bound ? BoundLibrary() : failure));
            break;
        }
        case host::TRequestKind::Call:
            block.InFlight.store(static_cast<int32_t>(block.Function));
            block.Result = Dispatch(block.Function, block.Words);
            block.InFlight.store(host::NoFunction);
            block.CallsReturned.fetch_add(1);
            TellWhetherStopped(block);
            break;
        case host::TRequestKind::ReadRepeatedly:
            ReadRepeatedly(block);
            TellWhetherStopped(block);
            break;
        case host::TRequestKind::Report:
            PutText(block, Report());
            break;
        case host::TRequestKind::Quit:
            // The library's own shutdown code runs on the way out; the program waits for it only
            // a moment.
            return 0;
        }
        channel.Reply();
    }
}
