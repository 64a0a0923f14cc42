/*
 * Copies the system's process list from a snapshot into a vector, which ChildNamed searches in
 * order for the first entry with the given parent and beginning of name.
 */
#include "ProcessList.h"

#include "Utf16.h"

#include <tlhelp32.h>

#include <cstring>

std::vector<TProcessEntry> Processes()
{
    std::vector<TProcessEntry> processes;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Without a snapshot the list is empty, and ChildNamed then returns 0.
    if (snapshot == INVALID_HANDLE_VALUE)
        return processes;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        processes.push_back(
            {entry.th32ProcessID, entry.th32ParentProcessID, Narrow(entry.szExeFile)});
    CloseHandle(snapshot);
    return processes;
}

unsigned long ChildNamed(unsigned long parent, const std::string &name)
{
    for (const TProcessEntry &entry : Processes())
        if (entry.Parent == parent && _strnicmp(entry.Name.c_str(), name.c_str(), name.size()) == 0)
            return entry.Id;
    return 0;
}
