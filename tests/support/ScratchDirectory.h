#pragma once

// A fresh folder of the test's own, removed with everything in it at the end.

#include <filesystem>

class TScratchDirectory
{
public:
    TScratchDirectory();
    ~TScratchDirectory();
    TScratchDirectory(const TScratchDirectory &) = delete;
    TScratchDirectory &operator=(const TScratchDirectory &) = delete;

    const std::filesystem::path &Path() const { return path; }

private:
    std::filesystem::path path;
};
