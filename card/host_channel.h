#pragma once

// The private channel between a program and its card host (card_host.h): one block of memory
// that only the two share, unnamed, its handle inherited by the host and by nobody else. The
// program puts one request at a time into it and the host its reply. Each side spins a moment
// for the other before it sleeps, because the identification block alone is a thousand calls in
// a row, and a wake-up through the kernel (under Wine, through its server) costs far more than the
// call itself. The block's layout is the same for a 64-bit program and a 32-bit host.

#include "ox952_functions.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zavel_ox952::host {

enum class TRequestKind : uint32_t
{
    Bind = 1,   // bind the library; the reply's text is the bind's outcome (failure_codec.h)
    Call = 2,   // one of the ten functions
    Report = 3, // what the binding saw so far: the file, export names, conventions, notes
    Quit = 4,   // end the host, as a program ends
    // OX952_MemRead Words[2] times in a row at one register, each value into Text as a 32-bit
    // word: the identification block's thousand reads in one round trip. The library sees the
    // same calls, in the same order, as when they are sent one by one.
    ReadRepeatedly = 5,
};

constexpr uint32_t ChannelMagic = 0x31484F56;
constexpr uint32_t TextCapacity = 32768;
constexpr uint32_t MaxRepeatedReads = TextCapacity / 4;
constexpr int32_t NoFunction = -1;

struct TChannelBlock
{
    uint32_t Magic;
    uint32_t HostBits;
    std::atomic<uint32_t> Requests;      // requests put so far
    std::atomic<uint32_t> Replies;       // replies given so far
    std::atomic<uint32_t> HostSleeps;    // the host sleeps until woken for a request
    std::atomic<uint32_t> ProgramSleeps; // the program sleeps until woken for a reply
    std::atomic<int32_t> InFlight;       // the function the host is inside, or NoFunction
    std::atomic<uint32_t> CallsReturned; // calls into the library that returned so far
    std::atomic<uint32_t> FaultRecorded; // the host's last word, written as a fault ends it:
    uint32_t FaultCode;                  //   the exception code (Windows) or signal (Linux)
    char FaultLocation[128];             //   and where: ZAVEL_OX952.DLL+0x1A2B
    uint32_t Kind;                       // TRequestKind
    uint32_t Function;                   // Call: TFunctionId
    uint32_t Words[MaxArguments];        // Call: values; for 'o' arguments the word pointed to
    uint32_t Result;                     // Call: what the function returned; Bind: 1 if bound
    // Call, ReadRepeatedly: the binding in the host stopped calling the library (a 32-bit call
    // that moved the stack by a wrong amount); the reply's text is why (failure_codec.h).
    uint32_t Stopped;
    uint32_t TextBytes; // Bind, Report: the reply's text
    char Text[TextCapacity];
};

static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");
static_assert(std::atomic<int32_t>::is_always_lock_free, "shared between processes");

// How a host process ended.
// How long a killed host is waited for before the program goes on without it.
constexpr std::chrono::milliseconds KillWait{5000};

struct THostEnd
{
    bool Signalled = false; // Linux: by a signal (Status is its number)
    uint32_t Status = 0;    // the exit status; on Windows an exception code when it ends by one
};

// Whether a count of requests or replies has come to `wanted`, across its wrap at 2^32.
inline bool Reached(const std::atomic<uint32_t> &count, uint32_t wanted)
{
    return static_cast<int32_t>(count.load() - wanted) >= 0;
}

// The value of `--name=value` among the host's arguments; empty when it is not there.
inline std::string ArgumentValue(const std::vector<std::string> &arguments, const std::string &name)
{
    for (const std::string &argument : arguments)
        if (argument.rfind(name + "=", 0) == 0)
            return argument.substr(name.size() + 1);
    return {};
}

// Spins a short while, checking `done`; true as soon as it holds. It gives its processor away
// now and then, so that on a busy machine the other side, waiting for one, gets it.
template <typename TDone> bool SpinFor(std::chrono::microseconds span, TDone done)
{
    const auto until = std::chrono::steady_clock::now() + span;
    for (unsigned turn = 0;; ++turn) {
        if (done())
            return true;
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
        if ((turn & 63) == 63) {
            if (std::chrono::steady_clock::now() >= until)
                return done();
            std::this_thread::yield();
        }
    }
}

// The program's side: the block, the host process, and the waits for its replies.
class TProgramChannel
{
public:
    TProgramChannel() = default;
    ~TProgramChannel();
    TProgramChannel(const TProgramChannel &) = delete;
    TProgramChannel &operator=(const TProgramChannel &) = delete;

    // Makes the block and starts `hostFile` (a full path) on it; false with the system's reason.
    // The host ends with this process, however it ends.
    bool Start(const std::string &hostFile, std::string &error);
    TChannelBlock &Block() { return *block; }
    bool Started() const { return block != nullptr; }

    // Puts the request filled into the block and wakes the host.
    void Post();
    enum class TWait
    {
        Replied,
        HostEnded,
        TimeUp, // `slice` passed without either
    };
    // Waits up to `slice` for reply number `reply`.
    TWait WaitForReply(uint32_t reply, std::chrono::milliseconds slice);
    // After HostEnded.
    THostEnd HowHostEnded();
    // Ends the host at once and waits until it has ended.
    void Kill();
    // Asks the host to end, as at the program's end, gives it `grace` to run the library's own
    // shutdown code, then ends it.
    void Stop(std::chrono::milliseconds grace);

private:
    bool WakeHost();
    TChannelBlock *block = nullptr;
    bool ended = false;
    THostEnd end;
#ifdef _WIN32
    void *mapping = nullptr;
    void *requestEvent = nullptr;
    void *replyEvent = nullptr;
    void *process = nullptr;
    void *job = nullptr;
#else
    int memory = -1;
    int pid = -1;
#endif
};

// The host's side.
class THostChannel
{
public:
    // From the host's command line, as TProgramChannel::Start gave it; false with why.
    bool Attach(const std::vector<std::string> &arguments, std::string &error);
    TChannelBlock &Block() { return *block; }
    // Waits for request number `request`; ends the host when its program has ended.
    void WaitForRequest(uint32_t request);
    // The reply to the request in hand is in the block.
    void Reply();

private:
    TChannelBlock *block = nullptr;
#ifdef _WIN32
    void *requestEvent = nullptr;
    void *replyEvent = nullptr;
    void *program = nullptr;
#else
    int parent = 0;
#endif
};

} // namespace zavel_ox952::host
