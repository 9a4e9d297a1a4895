#pragma once

// A reference codec DLL as the plug-in meets it: loaded, its entry points looked up, driven the
// way the tag job drives it, with the host's real settings key.
#include "codec/codec_interface.h"
#include "support/temporary_registry_value.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

struct CodecDll {
    explicit CodecDll(const char* path);

    HMODULE module;
    WhatFormatsProc whatFormats;
    GetTagsProc getTags;
    ClearTagsProc clearTags;
    SetTagsProc setTags;
    bool(__cdecl* deleteAllTags)(const char*);
    GetIDTagElementProc getElement;
    SetIDTagElementProc setElement;
    GetFileInfoShort1Proc fileInfo;
    GetTrackInfoProc trackInfo;
};

// The codec library NAME of the staged codec folder, or of the fault tree's hook-carrying builds,
// loaded on first use and kept for the rest of the test program.
CodecDll& StagedCodec(const char* name);
CodecDll& FaultTreeCodec(const char* name);

// Where the host keeps the codecs' settings, named here on its own so that a codec reading
// another key fails the tests.
extern const std::string codecSettingsKey;

// The named REG_DWORD values of the settings key, unset for the test and set as it wants them;
// the real ones are put back afterwards.
class CodecSettingValues {
public:
    explicit CodecSettingValues(std::initializer_list<const char*> names);
    void Set(const char* name, DWORD value);
    void Unset(const char* name);

private:
    std::vector<std::unique_ptr<TemporaryRegistryValue>> kept_;
};

// The two values that every reference codec's writes read, as a test wants them.
struct CodecWriteSettings : CodecSettingValues {
    CodecWriteSettings() : CodecSettingValues({"Padding", "KeepFileTime"}) {}
};

// A file's bytes as the text ScratchFolder::WriteFile and ReadWholeFile carry.
std::string Text(const std::vector<uint8_t>& bytes);

// One element of a list the codec handed out, copied into UTF-8.
struct CodecElement {
    std::string name, value;
    std::vector<uint8_t> payload;
    bool operator==(const CodecElement& o) const;
};
void PrintTo(const CodecElement& e, std::ostream* out);

// "<null>" for a null text.
std::string Utf8(const wchar_t* wide);

// "EXTENSION DESCRIPTION" for each format WhatFormats announces, from index 0 up to the first empty
// extension, each read into guarded buffers of the interface's sizes.
std::vector<std::string> AnnouncedFormats(CodecDll& codec);

// The five numbers GetFileInfoShort1 reports for a file.
std::vector<int32_t> FileNumbersOf(CodecDll& codec, const std::string& path);

// What GetTrackInfo reports for a file, its texts read into guarded buffers of the interface's
// sizes; the numbers start at -1.
struct CodecTrackInfo {
    std::vector<int32_t> numbers;
    std::string artist, title, album, genre;
    int32_t yearAndTrack = 0, extra = -1;
};
CodecTrackInfo TrackInfoOf(CodecDll& codec, const std::string& path);

// GetTags into a fresh list, copied out, handed back to ClearTags (which must empty it).
bool ReadTags(CodecDll& codec, const std::string& path, std::vector<CodecElement>& elements);

// The plug-in's update: read, delete everything, write the codec's own list back, clear it.
bool Update(CodecDll& codec, const std::string& path);

// A file the codec must refuse: GetTags, SetTags, DeleteAllTags and SetIDTagElement all answer
// false, and the file keeps its bytes.
void ExpectEveryCallRefused(CodecDll& codec, const std::string& path);

// A file whose tags the codec cannot read in full: GetTags and SetIDTagElement answer false and
// the file keeps its bytes; DeleteAllTags removes them, after which GetTags reads none.
void ExpectUnreadableTagsKeptButRemovable(CodecDll& codec, const std::string& path);

// A read-only file is read but not written: Update, DeleteAllTags and SetIDTagElement answer
// false, and the file keeps its bytes. It is writable again afterwards.
void ExpectReadOnlyFileReadButNotWritten(CodecDll& codec, const std::string& path);

// A file another program holds open without sharing it: DeleteAllTags and SetIDTagElement answer
// false, and the file keeps its bytes.
void ExpectBusyFileNotWritten(CodecDll& codec, const std::string& path);

// A missing file: GetTags, DeleteAllTags and SetIDTagElement answer false, and none creates it.
void ExpectMissingFileRefused(CodecDll& codec, const std::string& path);

// A file whose tag has room for a longer title: the new title goes in place, then a value of 3000
// bytes under bigName, which does not fit, comes with a new file moved into place. Both read back.
void ExpectInPlaceWriteThenRewrite(CodecDll& codec, const std::string& path, const char* bigName);

// Sets the file's creation and last write times to a day in 2001, handed back in old; false when
// they cannot be set.
bool SetOldFileTimes(const std::string& path, FILETIME& old);

// The elements GetIDTagElement hands out, from index 0 up to the first empty name (at most
// limit), each read into guarded buffers of the interface's sizes.
std::vector<std::pair<std::string, std::string>>
ElementsOneByOne(CodecDll& codec, const std::string& path, int32_t limit);
