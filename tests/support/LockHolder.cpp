/*
 * Starts a child process that takes the card lock and polls the child's output file until it
 * begins with "held". Held stays false if the child did not start or a minute passed, so a test
 * has to check it before relying on the lock. The destructor kills the child.
 */
#include "LockHolder.h"

#include "TestCardLock.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// A file that cannot be opened reads as empty text, so polling may begin before the child has
// written anything.
std::string FileText(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

TLockHolder::TLockHolder(bool inOperation)
    : TLockHolder(inOperation ? std::vector<std::string>{"W"} : std::vector<std::string>{})
{}

TLockHolder::TLockHolder(const std::vector<std::string> &operation)
{
    // The holder takes the lock this process takes.
    platform::UseTestCardLock();
    const std::filesystem::path stem = folder.Path() / "holder";
    // A plain holder gets just "600"; one in operation W gets "600 60 operation W".
    std::vector<std::string> arguments{"600"};
    if (!operation.empty()) {
        arguments.insert(arguments.end(), {"60", "operation"});
        arguments.insert(arguments.end(), operation.begin(), operation.end());
    }
    holder = std::make_unique<TRunningChild>(
        std::filesystem::absolute(std::filesystem::u8path(CARD_LOCK_HOLDER)).u8string(), arguments,
        stem.u8string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const std::filesystem::path out = std::filesystem::u8path(stem.u8string() + ".out");
    while (holder->Started() && std::chrono::steady_clock::now() < deadline) {
        if (FileText(out).rfind("held", 0) == 0) {
            held = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TLockHolder::~TLockHolder()
{
    Kill();
}

void TLockHolder::Kill()
{
    holder->Kill();
    // Waits for the process to end, so that the lock is no longer held by it when Kill returns.
    // The destructor runs this again after an explicit Kill.
    holder->Wait();
    held = false;
}
