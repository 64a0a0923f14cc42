#pragma once

// Where the binding test finds its libraries, and whether one is loaded in this process.

#include <string>

// The simulated card library the program ships with.
std::string SimulatedLibraryPath();

// The test library of one row of the export form table (export_form_libraries.cmake).
std::string FormLibraryPath(const std::string &row);

// The running test program's own file.
std::string TestProgramPath();

// Whether the library file at `path` is mapped in this process, asked without loading it.
bool IsLoaded(const std::string &path);
