#pragma once

// Whole-folder operations on narrow paths of at most 259 characters. None reports a failure:
// each goes on with the next entry, so what can be done is done. An entry whose full path would
// not fit in 259 characters is left alone, because a cut path names a different entry.

// Creates every missing folder along path (with or without a trailing backslash), from the
// outermost inwards. The root part (drive, or server and share of a network path) is never
// created.
void CreateFolderPath(const char* path);

// Deletes the files and folders below folder; folder itself stays. A drive root (three
// characters or fewer) is refused.
void DeleteFolderContents(const char* folder);

// Deletes the files of one folder that match the file-name part of pathPattern (a folder path
// followed by a pattern such as "*.*"); subfolders are not entered.
void DeleteMatchingFiles(const char* pathPattern);

// Copies the tree below source into destination, creating destination and overwriting files
// that exist there.
void CopyFolderTree(const char* source, const char* destination);

// True when at least one entry matches path, whose last part may hold wildcards. isFolder, when
// given, tells whether the first match is a folder.
bool PathExists(const char* path, bool* isFolder = nullptr);
