/*
 * Carries requests and replies between two processes on Linux through a memfd mapped by both, with
 * two counters in it serving as futex words. The program's side makes the block, starts the host
 * with it on descriptor 3, then uses Post and WaitForReply; the host attaches first, then uses
 * WaitForRequest and Reply. A count must be raised after the data it announces is in the block.
 * The program learns of the host's end through waitpid, the host of the program's through its
 * parent process.
 */
#include "host_channel.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <new>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zavel_ox952::host {

namespace {

// The descriptor the host finds the block under.
constexpr int ChannelDescriptor = 3;

// Sleeps while the word still holds `seen`, for at most `span`: 1500 ms becomes 1 s and 500000000
// ns. The futex is not marked private, as the two sides are separate processes. It may also return
// early, on a signal, so callers test the count again.
void Sleep(std::atomic<uint32_t> &word, uint32_t seen, std::chrono::milliseconds span)
{
    timespec timeout{static_cast<time_t>(span.count() / 1000),
                     static_cast<long>((span.count() % 1000) * 1000000)};
    // Returns at once when the word has moved on: no wake-up is lost between the check and here.
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

void Wake(std::atomic<uint32_t> &word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

std::string Reason(const char *what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

THostEnd EndOf(int status)
{
    THostEnd end;
    if (WIFSIGNALED(status)) {
        end.Signalled = true;
        end.Status = static_cast<uint32_t>(WTERMSIG(status));
    } else {
        end.Status = static_cast<uint32_t>(WEXITSTATUS(status));
    }
    return end;
}

} // namespace

TProgramChannel::~TProgramChannel()
{
    if (pid > 0 && !ended)
        Kill();
    if (block)
        munmap(block, sizeof(TChannelBlock));
    if (memory >= 0)
        close(memory);
}

bool TProgramChannel::Start(const std::string &hostFile, std::string &error)
{
    memory = static_cast<int>(syscall(SYS_memfd_create, "vlm3307q-card-channel", MFD_CLOEXEC));
    if (memory < 0 || ftruncate(memory, sizeof(TChannelBlock)) != 0) {
        error = Reason("cannot make the channel to the card host", errno);
        return false;
    }
    // dup2 onto the descriptor itself would keep its close-on-exec.
    if (memory == ChannelDescriptor) {
        const int moved = fcntl(memory, F_DUPFD_CLOEXEC, ChannelDescriptor + 1);
        close(memory);
        memory = moved;
    }
    void *shared =
        mmap(nullptr, sizeof(TChannelBlock), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (shared == MAP_FAILED) {
        error = Reason("cannot map the channel to the card host", errno);
        return false;
    }
    // Zeroes the block, so both counts start at 0. It has to be complete before the host is
    // spawned, since Attach tests Magic.
    block = new (shared) TChannelBlock();
    block->Magic = ChannelMagic;
    block->InFlight = NoFunction;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy under 3 has no close-on-exec flag and so passes through exec; the program's own
    // descriptor does not.
    posix_spawn_file_actions_adddup2(&actions, memory, ChannelDescriptor);
    // What the library prints goes where the program's errors go, never into its results.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals are inherited through exec; the host starts with none of either,
    // whatever the program has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string channel = "--channel=" + std::to_string(ChannelDescriptor);
    const std::string parent = "--parent=" + std::to_string(getpid());
    const std::string programId = "--program-id=" + std::to_string(getpid());
    char *const arguments[] = {
        const_cast<char *>(hostFile.c_str()), const_cast<char *>(channel.c_str()),
        const_cast<char *>(parent.c_str()), const_cast<char *>(programId.c_str()), nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, hostFile.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = Reason(("cannot start " + hostFile).c_str(), spawned);
        return false;
    }
    pid = child;
    return true;
}

void TProgramChannel::Post()
{
    // The request must be in the block before this. Raising the count before reading the flag
    // closes the gap with a host that is about to sleep: either it sees the new count or its flag
    // is seen here.
    block->Requests.fetch_add(1);
    if (block->HostSleeps.exchange(0))
        Wake(block->Requests);
}

TProgramChannel::TWait TProgramChannel::WaitForReply(uint32_t reply,
                                                     std::chrono::milliseconds slice)
{
    if (SpinFor(std::chrono::microseconds(50), [&] { return Reached(block->Replies, reply); }))
        return TWait::Replied;
    const auto until = std::chrono::steady_clock::now() + slice;
    for (;;) {
        // Read before the flag and the test: if reply 7 arrives after Replies was read as 6, the
        // futex finds 7 and returns at once.
        const uint32_t seen = block->Replies.load();
        block->ProgramSleeps.store(1);
        // Ten milliseconds at most, because the host's death does not wake this futex: waitpid
        // below finds it.
        if (!Reached(block->Replies, reply))
            Sleep(block->Replies, seen, std::chrono::milliseconds(10));
        block->ProgramSleeps.store(0);
        if (Reached(block->Replies, reply))
            return TWait::Replied;
        int status = 0;
        // A successful waitpid reaps the host, after which its pid may belong to another process;
        // `ended` keeps later waits and kills away from it.
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            end = EndOf(status);
        }
        if (ended)
            return TWait::HostEnded;
        if (std::chrono::steady_clock::now() >= until)
            return TWait::TimeUp;
    }
}

THostEnd TProgramChannel::HowHostEnded()
{
    return end;
}

void TProgramChannel::Kill()
{
    // Before Start pid is -1, which kill would take as every process it may signal.
    if (pid <= 0 || ended)
        return;
    kill(pid, SIGKILL);
    // A host stuck in a driver's call (uninterruptible sleep) ends only when the driver lets the
    // call go, which may be never: the program goes on without it after a while.
    const auto deadline = std::chrono::steady_clock::now() + host::KillWait;
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set even when the wait ran out, so that nothing waits for this host again; `end` then keeps
    // its defaults.
    ended = true;
    if (reaped == pid)
        end = EndOf(status);
}

void TProgramChannel::Stop(std::chrono::milliseconds grace)
{
    if (pid <= 0 || ended)
        return;
    // No reply is waited for: the host's exit, polled about each millisecond, is the answer.
    block->Kind = static_cast<uint32_t>(TRequestKind::Quit);
    Post();
    const auto until = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            end = EndOf(status);
            return;
        }
        usleep(1000);
    }
    Kill();
}

bool THostChannel::Attach(const std::vector<std::string> &arguments, std::string &error)
{
    const int descriptor = std::atoi(ArgumentValue(arguments, "--channel").c_str());
    parent = std::atoi(ArgumentValue(arguments, "--parent").c_str());
    if (descriptor <= 0 || parent <= 0) {
        error = "the card host is started by the program only";
        return false;
    }
    // Ends with its program, whatever ends that; and not at all if it has already ended.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Tested after prctl, not before: a program that ended earlier sends no signal, but the host
    // then has another parent.
    if (getppid() != parent)
        _exit(0);
    void *shared =
        mmap(nullptr, sizeof(TChannelBlock), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    close(descriptor);
    if (shared == MAP_FAILED) {
        error = Reason("cannot map the channel", errno);
        return false;
    }
    block = static_cast<TChannelBlock *>(shared);
    if (block->Magic != ChannelMagic) {
        error = "the channel is not the program's";
        return false;
    }
    // Nothing else of the program's stays open here, such as the lock for the PC's cards.
    if (syscall(SYS_close_range, ChannelDescriptor, ~0u, 0) != 0)
        for (int other = ChannelDescriptor; other < 1024; ++other)
            close(other);
    block->HostBits = static_cast<uint32_t>(sizeof(void *) * 8);
    return true;
}

void THostChannel::WaitForRequest(uint32_t request)
{
    if (SpinFor(std::chrono::microseconds(200), [&] { return Reached(block->Requests, request); }))
        return;
    for (;;) {
        const uint32_t seen = block->Requests.load();
        block->HostSleeps.store(1);
        // Sleeps a second at most, so that the parent is looked at even when no request comes.
        if (!Reached(block->Requests, request))
            Sleep(block->Requests, seen, std::chrono::milliseconds(1000));
        block->HostSleeps.store(0);
        if (Reached(block->Requests, request))
            return;
        if (getppid() != parent)
            _exit(0);
    }
}

void THostChannel::Reply()
{
    // Mirrors Post: the count first, then the flag, with the reply already in the block.
    block->Replies.fetch_add(1);
    if (block->ProgramSleeps.exchange(0))
        Wake(block->Replies);
}

} // namespace zavel_ox952::host
