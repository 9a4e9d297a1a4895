#pragma once

#include <cstddef>

#include "system/path_text.h"

// The long form of paths: every part by the name its folder entry holds (a short 8.3 name by its
// long one). GetLongPathNameW looks into every folder of a path (about a millisecond for a path
// of a few parts under Wine); here the folder's own long form is learnt once for the paths in
// the folder asked for last, and each path's last part costs one look into that folder.
// Nothing is allocated: the plug-in asks this where the process may have no memory left.
class LongNames {
public:
    LongNames();
    LongNames(const LongNames&) = delete;
    LongNames& operator=(const LongNames&) = delete;

    // The long form of path (full or relative, '\\' or '/' between its parts) into out, size
    // units; its length, or 0 when a part of it names nothing, it holds a wildcard (which would
    // find other files), or its long form does not fit.
    std::size_t Find(const wchar_t* path, wchar_t* out, std::size_t size);

private:
    // The folder of the last path asked for, as asked and in its long form, each with its last
    // separator; empty before the first.
    wchar_t folder_[longPathUnits];
    wchar_t folderLong_[longPathUnits];
    std::size_t folderLongLength_;
};
