#pragma once

// What each system gives the card lock (CardLock.cpp): the lock itself and the files of the marks.
// One file per system implements it: CardLock_posix.cpp, CardLock_win32.cpp.

#include "CardLock.h"

#include <chrono>
#include <string>
#include <vector>

namespace platform::card_lock {

// Set by the tests alone (TCardLock::UseTestFolder); empty in every program.
extern std::string testFolder;

TCardLock::TOutcome Take(std::chrono::milliseconds wait, std::string &error);
void Release();
std::string LockName();
std::string MarksName();
void TestFolderChanged();
void SetTestHookBeforeLock(TCardLock::TTestHook hook);

// The texts of the marks' files, read while the lock is held.
struct TMarkTexts
{
    std::string Own;                 // the file this process writes
    std::vector<std::string> Others; // files it may only read
    bool OwnWritable = false;
};

// Reads the marks' files. False, with `error`, where this process cannot write its own: the
// others are read all the same.
bool ReadMarks(TMarkTexts &texts, std::string &error);
// Replaces the own file's text; false, with `error`, where it cannot.
bool WriteOwnMarks(const std::string &text, std::string &error);
// Lets the files go with the lock.
void CloseMarks();
// Names this process in its marks, so that it never warns itself of its own.
unsigned long ProcessId();

} // namespace platform::card_lock
