#pragma once

#include <cstddef>

// Path texts are narrow, NUL-terminated and live in buffers of pathBufferSize bytes; folder texts
// end with a backslash. Every function writes at most pathBufferSize bytes into its out buffer,
// so an over-long input is cut rather than overrunning the caller.
const int pathBufferSize = 260;
using PathBuffer = char[pathBufferSize];

// The operations below keep the platform's bare out pointer, whose callers promise
// pathBufferSize bytes; inside the library that promise is made a type once, so that every copy
// into the buffer is bounded by its size.
inline PathBuffer& AsPathBuffer(char* out) {
    return *reinterpret_cast<PathBuffer*>(out);
}

// Appends "\" to a non-empty path whose last character is not a backslash, if it still fits.
void AddTrailingBackslash(char* path);

// The text after the last backslash; the whole path if it has none.
void GetFileNamePart(const char* path, char* out);
// The path cut at its last dot when that dot lies in the file name; otherwise unchanged.
void StripExtension(const char* path, char* out);
// The file name without its extension.
void GetBareFileName(const char* path, char* out);
// From the last dot of the file name to the end, dot included; "." when the name has no dot.
void GetExtension(const char* path, char* out);
// Room for a path in its long form: a short path of 259 characters may name folders whose long
// names are much longer.
const std::size_t longPathUnits = 1024;
// The full path of path in UTF-16 with each part in its long form (LongNames), into out
// (size units); a path that names nothing (yet) in its full form as spelled. A path without a
// '~' is taken as long already: the system's short names all hold one (a short name set by hand
// without one is not seen through). Its length, or 0 when it cannot be made full or does not
// fit.
std::size_t GetLongFullPath(const char* path, wchar_t* out, std::size_t size);
// The extension of the file's long name (GetLongFullPath): a file whose name the ANSI code page
// cannot hold is named by its short name, whose extension is cut to three characters (".FLA"
// for ".flac"). The path's own extension when the file has no long name or its long name's
// extension does not convert to the code page exactly.
void GetLongNameExtension(const char* path, char* out);
// The path cut after its last backslash, which stays; the whole path if it has none.
void GetFolderPart(const char* path, char* out);
// The last folder name of a folder path, with or without its trailing backslash; empty when the
// text has no backslash.
void GetLastFolderName(const char* path, char* out);

// True when the path's attributes can be read and carry the directory bit.
bool IsExistingFolder(const char* path);

// Copies at most pathBufferSize - 1 bytes of source and the terminator.
void CopyPath(PathBuffer& out, const char* source);
