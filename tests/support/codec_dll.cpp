/*
 * Loads codec DLLs, calls their exports through pointers looked up by name, and turns the raw
 * results into strings and vectors that tests can compare. StagedCodec and FaultTreeCodec share
 * one cache, so a path is loaded once and later calls get the same object. The Expect functions
 * build on ReadTags and Update, and compare a file's bytes or identity around the calls. A list
 * filled by getTags goes back through the same codec's clearTags, while one built here goes to
 * FreeTagList.
 */
#include "support/codec_dll.h"

#include "codec/tag_element.h"
#include "support/guarded_buffer.h"
#include "support/scratch.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

// Each lookup uses module, so the class must declare module ahead of the pointers: members are
// initialised in the order of declaration, not of this list.
CodecDll::CodecDll(const char* path)
    : module(LoadLibraryA(path)),
      whatFormats(LookUpEntryPoint<WhatFormatsProc>(module, "WhatFormats")),
      getTags(LookUpEntryPoint<GetTagsProc>(module, "GetTags")),
      clearTags(LookUpEntryPoint<ClearTagsProc>(module, "ClearTags")),
      setTags(LookUpEntryPoint<SetTagsProc>(module, "SetTags")),
      deleteAllTags(LookUpEntryPoint<bool(__cdecl*)(const char*)>(module, "DeleteAllTags")),
      getElement(LookUpEntryPoint<GetIDTagElementProc>(module, "GetIDTagElement")),
      setElement(LookUpEntryPoint<SetIDTagElementProc>(module, "SetIDTagElement")),
      fileInfo(LookUpEntryPoint<GetFileInfoShort1Proc>(module, "GetFileInfoShort1")),
      trackInfo(LookUpEntryPoint<GetTrackInfoProc>(module, "GetTrackInfo")) {}

namespace {
CodecDll& LoadedOnce(const std::string& path) {
    static std::map<std::string, std::unique_ptr<CodecDll>> loaded;
    // A new path gets an empty pointer here, which is then filled through the reference. The key
    // is the path as spelled, so another spelling of it would make a second entry.
    std::unique_ptr<CodecDll>& codec = loaded[path];
    if (!codec) {
        codec = std::make_unique<CodecDll>(path.c_str());
    }
    return *codec;
}
} // namespace

CodecDll& StagedCodec(const char* name) {
    return LoadedOnce(std::string(SWX_STAGE_DIR "\\Playdeck\\Input\\") + name);
}

// The same name under the two trees gives two keys, so a test can hold both codecs side by side.
CodecDll& FaultTreeCodec(const char* name) {
    return LoadedOnce(std::string(SWX_BUILD_DIR "\\faults\\Playdeck\\Input\\") + name);
}

const std::string codecSettingsKey = "Software\\Corvantis\\Sonarwell\\ID3";

CodecSettingValues::CodecSettingValues(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        kept_.push_back(std::make_unique<TemporaryRegistryValue>(codecSettingsKey, name, REG_DWORD,
                                                                 nullptr, 0));
        // Unset comes after the TemporaryRegistryValue is made, which therefore still meets the
        // value as it was before the test.
        Unset(name);
    }
}

void CodecSettingValues::Set(const char* name, DWORD value) {
    HKEY key;
    // A failed ASSERT_EQ leaves Set alone; the calling test runs on with the failure recorded.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, codecSettingsKey.c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void CodecSettingValues::Unset(const char* name) {
    HKEY key;
    // When the key can't be opened for lack of it, the value is absent already and nothing is left
    // to do.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, codecSettingsKey.c_str(), 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool CodecElement::operator==(const CodecElement& o) const {
    return std::tie(name, value, payload) == std::tie(o.name, o.value, o.payload);
}

// GoogleTest finds this by its name and prints elements with it when a comparison fails. Payloads
// show as a size, such as "TITLE=x +12 bytes".
void PrintTo(const CodecElement& e, std::ostream* out) {
    *out << e.name << "=" << e.value;
    if (!e.payload.empty()) {
        *out << " +" << e.payload.size() << " bytes";
    }
}

std::string Utf8(const wchar_t* wide) {
    if (!wide) {
        // Keeps a null string apart from an empty one in comparisons.
        return "<null>";
    }
    char out[20000];
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

// Asks for index 0, 1, 2 and on until the extension comes back empty, and joins each extension and
// description with a space.
std::vector<std::string> AnnouncedFormats(CodecDll& codec) {
    GuardedBuffer extension(formatExtensionBufferSize), description(formatDescriptionBufferSize);
    auto* e = static_cast<char*>(extension.data());
    auto* d = static_cast<char*>(description.data());
    std::vector<std::string> seen;
    // A bound, so that a codec that never answers with an empty extension fails the test.
    for (int32_t index = 0; index < 20; ++index) {
        codec.whatFormats(index, e, d);
        if (!*e) {
            break;
        }
        seen.push_back(std::string(e) + " " + d);
    }
    return seen;
}

std::vector<int32_t> FileNumbersOf(CodecDll& codec, const std::string& path) {
    // Starting at -1 shows which numbers the codec left untouched.
    std::vector<int32_t> n(5, -1);
    GuardedBuffer buffer(fileInfoBufferSize);
    codec.fileInfo(path.c_str(), &n[0], &n[1], &n[2], &n[3], &n[4],
                   static_cast<char*>(buffer.data()));
    return n;
}

CodecTrackInfo TrackInfoOf(CodecDll& codec, const std::string& path) {
    GuardedBuffer artist(trackTextBufferSize), title(trackTextBufferSize),
        album(trackTextBufferSize), genre(trackGenreBufferSize);
    auto text = [](const GuardedBuffer& b) { return static_cast<char*>(b.data()); };
    CodecTrackInfo info;
    info.numbers.assign(5, -1);
    // The codec writes straight into the vector's storage, so info.numbers must not be resized
    // before the call is over.
    int32_t* n = info.numbers.data();
    codec.trackInfo(path.c_str(), &n[0], &n[1], &n[2], &n[3], &n[4], text(artist), text(title),
                    text(album), &info.yearAndTrack, &info.extra, text(genre));
    info.artist = text(artist);
    info.title = text(title);
    info.album = text(album);
    info.genre = text(genre);
    return info;
}

// Copies the elements even when getTags returns false, so a caller can check what a failed read
// left behind. The copies are made before clearTags, since the list's pointers are not to be used
// after it. An empty list skips clearTags, and either way the count must end at 0.
bool ReadTags(CodecDll& codec, const std::string& path, std::vector<CodecElement>& elements) {
    TagList list;
    char scratch[260];
    const bool ok = codec.getTags(path.c_str(), &list, scratch);
    elements.clear();
    for (int32_t i = 0; i < list.count; ++i) {
        const auto* e = static_cast<const TagElement*>(list.items[i]);
        elements.push_back({Utf8(e->name->Wide()), Utf8(e->value->Wide()),
                            std::vector<uint8_t>(e->data, e->data + e->dataLength)});
    }
    if (list.count) {
        codec.clearTags(&list);
    }
    EXPECT_EQ(list.count, 0);
    return ok;
}

// Reads all tags, deletes them and writes the same list back, so the read has to come first. The
// result is that of setTags; with no tags to write it is true whatever deleteAllTags answered.
bool Update(CodecDll& codec, const std::string& path) {
    TagList list;
    char scratch[260];
    if (!codec.getTags(path.c_str(), &list, scratch)) {
        return false;
    }
    codec.deleteAllTags(path.c_str());
    const bool ok = list.count == 0 || codec.setTags(path.c_str(), &list);
    if (list.count) {
        codec.clearTags(&list);
    }
    return ok;
}

void ExpectEveryCallRefused(CodecDll& codec, const std::string& path) {
    // Taken before the first call, so the comparison at the end covers all three writing calls
    // together.
    const std::string before = ReadWholeFile(path);
    std::vector<CodecElement> elements;
    EXPECT_FALSE(ReadTags(codec, path, elements)) << path;
    TagList list;
    TagElement* element = NewTagElement();
    element->name->SetNarrow("TITLE");
    element->value->SetNarrow("x");
    list.Add(element);
    EXPECT_FALSE(codec.setTags(path.c_str(), &list)) << path;
    // The element came from NewTagElement in this program, so the list is freed here and not by
    // the codec.
    FreeTagList(&list);
    EXPECT_FALSE(codec.deleteAllTags(path.c_str())) << path;
    EXPECT_FALSE(codec.setElement(path.c_str(), "TITLE", "x")) << path;
    EXPECT_EQ(ReadWholeFile(path), before) << path;
}

void ExpectUnreadableTagsKeptButRemovable(CodecDll& codec, const std::string& path) {
    const std::string original = ReadWholeFile(path);
    std::vector<CodecElement> elements;
    EXPECT_FALSE(ReadTags(codec, path, elements)) << path;
    EXPECT_FALSE(codec.setElement(path.c_str(), "TITLE", "x")) << path;
    // Compared before deleteAllTags, which is meant to change the file. The file ends up without
    // its tags, so a test needs a copy of its own.
    EXPECT_EQ(ReadWholeFile(path), original) << path;
    EXPECT_TRUE(codec.deleteAllTags(path.c_str())) << path;
    EXPECT_TRUE(ReadTags(codec, path, elements)) << path;
    EXPECT_TRUE(elements.empty()) << path;
}

// The file must hold at least one tag that can be read: for an empty list Update returns true
// without calling setTags, and its check here would fail.
void ExpectReadOnlyFileReadButNotWritten(CodecDll& codec, const std::string& path) {
    const std::string original = ReadWholeFile(path);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) << path;
    std::vector<CodecElement> elements;
    EXPECT_TRUE(ReadTags(codec, path, elements)) << path;
    EXPECT_FALSE(Update(codec, path)) << path;
    EXPECT_FALSE(codec.deleteAllTags(path.c_str())) << path;
    EXPECT_FALSE(codec.setElement(path.c_str(), "TITLE", "x")) << path;
    EXPECT_EQ(ReadWholeFile(path), original) << path;
    // The checks above are EXPECTs, so this line is reached even when they fail, and the file can
    // be overwritten or deleted again.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

void ExpectBusyFileNotWritten(CodecDll& codec, const std::string& path) {
    const std::string original = ReadWholeFile(path);
    // Share mode 0 makes every other attempt to open the file for reading or writing fail while
    // this handle is open.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << path;
    EXPECT_FALSE(codec.deleteAllTags(path.c_str())) << path;
    EXPECT_FALSE(codec.setElement(path.c_str(), "TITLE", "x")) << path;
    // Closed before the comparison, as ReadWholeFile would be shut out too.
    CloseHandle(other);
    EXPECT_EQ(ReadWholeFile(path), original) << path;
}

void ExpectMissingFileRefused(CodecDll& codec, const std::string& path) {
    std::vector<CodecElement> elements;
    EXPECT_FALSE(ReadTags(codec, path, elements)) << path;
    EXPECT_FALSE(codec.deleteAllTags(path.c_str())) << path;
    EXPECT_FALSE(codec.setElement(path.c_str(), "TITLE", "x")) << path;
    // A refused call must not have created the file.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
}

// Tells the two ways of writing apart by the file's identity, which stays when bytes are changed
// in place and differs once another file has taken the path. The file needs spare room for the 18
// characters of the new title, but not for 3000 more. It may hold no elements besides these two,
// as the final list is compared whole.
void ExpectInPlaceWriteThenRewrite(CodecDll& codec, const std::string& path, const char* bigName) {
    const std::size_t size = ReadWholeFile(path).size();
    const std::string identity = FileIdentity(path);

    ASSERT_TRUE(codec.setElement(path.c_str(), "TITLE", "A longer new title"));
    EXPECT_EQ(FileIdentity(path), identity) << "written in place";
    EXPECT_EQ(ReadWholeFile(path).size(), size);

    ASSERT_TRUE(codec.setElement(path.c_str(), bigName, std::string(3000, 'b').c_str()));
    EXPECT_NE(FileIdentity(path), identity) << "moved into place";
    std::vector<CodecElement> elements;
    ASSERT_TRUE(ReadTags(codec, path, elements));
    EXPECT_EQ(elements, (std::vector<CodecElement>{{"TITLE", "A longer new title", {}},
                                                   {bigName, std::string(3000, 'b'), {}}}));
}

bool SetOldFileTimes(const std::string& path, FILETIME& old) {
    // The 0 is the day of the week, which SystemTimeToFileTime ignores; the 3 after it is the day
    // of the month.
    SYSTEMTIME when{2001, 2, 0, 3, 4, 5, 6, 0};
    SystemTimeToFileTime(&when, &old);
    HANDLE h =
        CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Sets the creation and last write times and leaves the access time alone. The caller gets the
    // value in old to compare with later.
    const bool set = SetFileTime(h, &old, nullptr, &old);
    CloseHandle(h);
    return set;
}

// Stops at the first empty name or after limit calls, so a result of limit entries doesn't show
// that the codec had reached its end.
std::vector<std::pair<std::string, std::string>>
ElementsOneByOne(CodecDll& codec, const std::string& path, int32_t limit) {
    GuardedBuffer name(tagNameBufferSize), value(tagValueBufferSize);
    auto* n = static_cast<char*>(name.data());
    auto* v = static_cast<char*>(value.data());
    std::vector<std::pair<std::string, std::string>> seen;
    for (int32_t index = 0; index < limit; ++index) {
        codec.getElement(path.c_str(), index, n, v);
        if (!*n) {
            break;
        }
        // The pair copies both texts, as the next call writes over the same buffers.
        seen.push_back({n, v});
    }
    return seen;
}
