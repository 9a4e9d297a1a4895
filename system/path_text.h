#pragma once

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
// The extension of the file's long name, from its entry in its folder: a file whose name the
// ANSI code page cannot hold is named by its short name, whose extension is cut to three
// characters (".FLA" for ".flac"). The path's own extension when the file is not found or its
// long name's extension does not convert to the code page exactly.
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
