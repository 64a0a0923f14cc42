#pragma once

// The tests' own lock for the PC's cards, in test builds alone (the test copies of the programs,
// the card lock holder and every test): never the PC's, so that two clones of the project or
// tests run together never meet, and a test can make the lock impossible to have.
//
// The folder is VLM_TEST_CARD_LOCK where set (as each test's ctest entry sets it, and as a test
// sets it for the programs it starts), else the build's own, made if missing. Shipped programs
// neither link this nor read the variable.

#include <string>

namespace platform {

// On Linux, VLM_TEST_PAUSE_BEFORE_LOCK=FILE makes the process stop once between the lock file's
// open and its flock, saying "opened" on standard output, until FILE is there.
//
// Puts this process's lock in the tests' folder and names it in VLM_TEST_CARD_LOCK for the
// programs the process starts. Returns the folder.
std::string UseTestCardLock();

} // namespace platform
