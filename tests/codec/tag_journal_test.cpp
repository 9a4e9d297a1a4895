// The tag journal on its own: what a codec's list holds comes back form for form, a journal that
// does not check out is refused with its reason, and a list or a folder the journal cannot be
// made for leaves nothing behind.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "codec/tag_element.h"
#include "codec/tag_journal.h"
#include "support/scratch.h"
#include "system/owned_handle.h"

namespace {

wchar_t* Wide(const wchar_t* text) {
    const std::size_t size = (std::wcslen(text) + 1) * sizeof(wchar_t);
    return static_cast<wchar_t*>(std::memcpy(std::malloc(size), text, size));
}

char* Narrow(const char* text) {
    return static_cast<char*>(
        std::memcpy(std::malloc(std::strlen(text) + 1), text, std::strlen(text) + 1));
}

// A text with only the forms given, as a codec may fill it.
DualText* Text(const wchar_t* wide, const char* narrow, const char* utf8 = nullptr) {
    DualText* text = NewTagText();
    text->Clear();
    text->wide = wide ? Wide(wide) : nullptr;
    text->narrow = narrow ? Narrow(narrow) : nullptr;
    text->utf8 = utf8 ? Narrow(utf8) : nullptr;
    return text;
}

TagElement* Element(DualText* name, DualText* value, std::vector<uint8_t> data = {},
                    int32_t dataLength = -1) {
    TagElement* element = static_cast<TagElement*>(std::calloc(1, sizeof(TagElement)));
    element->name = name;
    element->value = value;
    if (!data.empty()) {
        element->data = static_cast<uint8_t*>(std::malloc(data.size()));
        std::memcpy(element->data, data.data(), data.size());
    }
    element->dataLength = dataLength >= 0 ? dataLength : int32_t(data.size());
    return element;
}

std::string Forms(const DualText* text) {
    if (text == nullptr) {
        return "null";
    }
    std::string out;
    if (text->wide) {
        out += "w:" + std::to_string(std::wcslen(text->wide)) + ":";
        for (const wchar_t* c = text->wide; *c; ++c) {
            out += std::to_string(unsigned(*c)) + ",";
        }
    }
    out += text->narrow ? std::string(" n:") + text->narrow : " -";
    out += text->utf8 ? std::string(" u:") + text->utf8 : " -";
    return out;
}

std::string Describe(const TagList& list) {
    std::string out;
    for (int32_t k = 0; k < list.count; ++k) {
        const TagElement* e = static_cast<const TagElement*>(list.items[k]);
        out += Forms(e->name) + " = " + Forms(e->value) + " [" + std::to_string(e->dataLength) +
               (e->data ? " data " : " null ");
        if (e->data && e->dataLength > 0) {
            out += std::to_string(std::hash<std::string>()(
                std::string(reinterpret_cast<char*>(e->data), std::size_t(e->dataLength))));
        }
        out += "]\n";
    }
    return out;
}

// Every kind of element a codec may hand over: texts with some forms only, no name or no value,
// a payload crossing the journal's gathering buffer, a length without a payload.
void FillCodecList(TagList& list) {
    std::vector<uint8_t> cover(300000);
    for (std::size_t k = 0; k < cover.size(); ++k) {
        cover[k] = uint8_t(k * 7 + (k >> 9));
    }
    list.Add(Element(Text(L"TITLE", "TITLE", "TITLE"),
                     Text(L"\x041f\x0435\x0441\x043d\x044f", "?????")));
    list.Add(Element(Text(L"APIC:3:", nullptr), Text(nullptr, "image/png"), cover));
    list.Add(Element(nullptr, Text(L"", "")));
    list.Add(Element(Text(L"EMPTY", "EMPTY"), nullptr, {}, 12));
    list.Add(Element(Text(L"ALL", "ALL"), Text(L"v", "v"), std::vector<uint8_t>{0, 255, 0}));
}

// A file and the list a codec handed over for it.
class TagJournalOfAList : public testing::Test {
protected:
    TagJournalOfAList() { FillCodecList(list); }
    ~TagJournalOfAList() override { FreeTagList(&list); }

    ScratchFolder folder;
    const std::string path = folder.WriteFile("song.mp3", "audio");
    TagList list;
    TagJournal journal{path.c_str()};
};

TEST_F(TagJournalOfAList, WhatACodecHandedOverComesBackFormForForm) {
    ASSERT_EQ(JournalWrite::written, journal.Write(list));
    EXPECT_EQ((std::vector<std::string>{"song.mp3",
                                        std::string(journal.Path()).substr(folder.path().size())}),
              FolderEntries(folder.path()));
    TagList back;
    ASSERT_EQ(JournalCheck::valid, TagJournal(path.c_str()).Read(back));
    EXPECT_EQ(Describe(list), Describe(back));
    // A second journal for the file waits until the caller has decided about the first.
    ASSERT_EQ(JournalWrite::exists, journal.Write(back));
    EXPECT_EQ(JournalWrite::written, journal.PutInPlace(true));
    EXPECT_TRUE(journal.NamesThisFile());
    EXPECT_TRUE(journal.Remove());
    EXPECT_EQ(std::vector<std::string>{"song.mp3"}, FolderEntries(folder.path()));
    TagList none;
    EXPECT_EQ(JournalCheck::none, journal.Read(none));
    EXPECT_EQ(0, none.count);
    FreeTagList(&back);
}

TEST_F(TagJournalOfAList, AJournalThatDoesNotCheckOutIsRefusedWithItsReason) {
    ASSERT_EQ(JournalWrite::written, journal.Write(list));
    const std::string whole = ReadWholeFile(journal.Path());
    std::string version = whole;
    version[8] = 9;
    std::string flipped = whole;
    flipped[whole.size() - 20] ^= 1;
    const struct {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {whole.substr(0, whole.size() - 1), "it is damaged or was cut short"},
        {flipped, "it is damaged or was cut short"},
        {whole + "x", "it is damaged or was cut short"},
        {version, "it is of a version this plug-in does not know"},
        {"ID3 not a journal at all, but long enough", "it is damaged or no tag journal"},
    };
    for (const auto& c : cases) {
        folder.WriteFile(std::string(journal.Path()).substr(folder.path().size()), c.bytes);
        TagList back;
        EXPECT_EQ(JournalCheck::doesNotPass, journal.Read(back)) << c.reason;
        EXPECT_STREQ(c.reason, journal.FailureReason());
        EXPECT_EQ(0, back.count);
    }
    folder.WriteFile(std::string(journal.Path()).substr(folder.path().size()), whole);
    // Another file's journal under this file's name: a file renamed after its update was cut
    // short, or another whose name hashes the same.
    const std::string other = folder.WriteFile("other.mp3", "audio");
    TagJournal otherJournal(other.c_str());
    folder.WriteFile(std::string(otherJournal.Path()).substr(folder.path().size()), whole);
    TagList back;
    EXPECT_EQ(JournalCheck::doesNotPass, otherJournal.Read(back));
    EXPECT_STREQ("it was made for another file", otherJournal.FailureReason());
    EXPECT_FALSE(otherJournal.NamesThisFile());
    EXPECT_TRUE(journal.NamesThisFile());
}

// The fingerprint tells a list from every other that differs in an element, a form, a payload
// byte, the order or the count, and is the same for the journal's tags read back.
TEST_F(TagJournalOfAList, AFingerprintNamesExactlyTheElementsAndTheirForms) {
    uint64_t original = 0;
    ASSERT_TRUE(TagListFingerprint(list, original));
    ASSERT_EQ(JournalWrite::written, journal.Write(list));
    EXPECT_EQ(original, journal.TagsFingerprint());
    TagList back;
    ASSERT_EQ(JournalCheck::valid, TagJournal(path.c_str()).Read(back));
    uint64_t same = 0;
    ASSERT_TRUE(TagListFingerprint(back, same));
    EXPECT_EQ(original, same);
    const struct {
        const char* what;
        void (*change)(TagList&);
    } changes[] = {
        {"a value", [](TagList& l) { static_cast<TagElement*>(l.items[0])->value->wide[0] ^= 1; }},
        {"a form dropped",
         [](TagList& l) {
             DualText* name = static_cast<TagElement*>(l.items[0])->name;
             std::free(name->utf8);
             name->utf8 = nullptr;
         }},
        {"a payload byte",
         [](TagList& l) { static_cast<TagElement*>(l.items[1])->data[99999] ^= 1; }},
        {"the order", [](TagList& l) { std::swap(l.items[0], l.items[4]); }},
        {"the count", [](TagList& l) { --l.count; }},
    };
    for (const auto& c : changes) {
        TagList changed;
        FillCodecList(changed);
        c.change(changed);
        uint64_t fingerprint = 0;
        EXPECT_TRUE(TagListFingerprint(changed, fingerprint));
        EXPECT_NE(original, fingerprint) << c.what;
        changed.count = 5;
        FreeTagList(&changed);
    }
    FreeTagList(&back);
}

// What a codec cut short midway leaves: part of the journal's elements, each in all its forms, in
// any order, and nothing else.
TEST_F(TagJournalOfAList, PartOfAListIsSomeOfItsElementsInEveryFormAndNothingElse) {
    ASSERT_EQ(JournalWrite::written, journal.Write(list));
    TagList whole;
    ASSERT_EQ(JournalCheck::valid, TagJournal(path.c_str()).Read(whole));
    const struct {
        const char* what;
        void (*change)(TagList&);
        bool part;
    } cases[] = {
        {"the first two left out", [](TagList& l) { l.RemoveAt(0), l.RemoveAt(0); }, true},
        {"the last left out, the others reordered",
         [](TagList& l) { std::swap(l.items[0], l.items[3]), l.RemoveAt(4); }, true},
        {"all of them", [](TagList&) {}, false},
        {"none of them", [](TagList& l) { l.count = 0; }, false},
        {"one twice, two left out", [](TagList& l) { l.items[3] = l.items[0], l.count = 4; },
         false},
        {"one in fewer forms",
         [](TagList& l) {
             DualText* name = static_cast<TagElement*>(l.items[0])->name;
             std::free(name->utf8);
             name->utf8 = nullptr;
             l.RemoveAt(4);
         },
         false},
        {"one with another value",
         [](TagList& l) {
             static_cast<TagElement*>(l.items[1])->value->narrow[0] ^= 1;
             l.RemoveAt(4);
         },
         false},
    };
    for (const auto& c : cases) {
        TagList part;
        FillCodecList(part);
        void* items[5];
        std::copy(part.items, part.items + 5, items);
        c.change(part);
        EXPECT_EQ(c.part, IsPartOfTagList(part, whole)) << c.what;
        std::copy(items, items + 5, part.items);
        part.count = 5;
        FreeTagList(&part);
    }
    FreeTagList(&whole);
}

// What a failed update left in the file is noted in the journal's slot in place: the journal still
// checks out and gives its own tags; a slot torn or never written reads as empty.
TEST_F(TagJournalOfAList, TheSlotNotesWhatTheFileHoldsWithoutChangingTheTags) {
    ASSERT_EQ(JournalWrite::written, journal.Write(list));
    const uint64_t tags = journal.TagsFingerprint();
    uint64_t noted = 1;
    TagList back;
    ASSERT_EQ(JournalCheck::valid, journal.Read(back));
    EXPECT_FALSE(journal.HoldsFileFingerprint(noted));
    FreeTagList(&back);
    ASSERT_TRUE(journal.NoteWhatTheFileHolds(0x0123456789ABCDEFull));
    ASSERT_EQ(JournalCheck::valid, journal.Read(back));
    EXPECT_TRUE(journal.HoldsFileFingerprint(noted));
    EXPECT_EQ(0x0123456789ABCDEFull, noted);
    EXPECT_EQ(tags, journal.TagsFingerprint());
    EXPECT_EQ(Describe(list), Describe(back));
    FreeTagList(&back);
    std::string torn = ReadWholeFile(journal.Path());
    torn[30] ^= 1;
    folder.WriteFile(std::string(journal.Path()).substr(folder.path().size()), torn);
    ASSERT_EQ(JournalCheck::valid, journal.Read(back));
    EXPECT_FALSE(journal.HoldsFileFingerprint(noted));
    EXPECT_EQ(Describe(list), Describe(back));
    FreeTagList(&back);
}

TEST(TagJournal, WhatCannotBeJournaledLeavesNothingBehind) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("song.mp3", "audio");
    // A page the process may not read, where a codec's element points.
    uint8_t* page = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, page);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(page + 4096, 4096, PAGE_NOACCESS, &old));
    // A narrow text whose terminator would lie on the page that cannot be read.
    std::memset(page + 4096 - 3, 'x', 3);
    TagElement* pointsNowhere = Element(Text(L"A", "A"), Text(L"v", nullptr));
    std::free(pointsNowhere->value->narrow);
    pointsNowhere->value->narrow = reinterpret_cast<char*>(page + 4096 - 3);
    TagElement* payloadNowhere = Element(Text(L"B", "B"), nullptr);
    payloadNowhere->data = page + 4000;
    payloadNowhere->dataLength = 200;
    for (void* item : {static_cast<void*>(pointsNowhere), static_cast<void*>(payloadNowhere),
                       static_cast<void*>(page + 4096)}) {
        TagList list;
        list.Add(Element(Text(L"OK", "OK"), Text(L"1", "1")));
        list.Add(item);
        TagJournal journal(path.c_str());
        EXPECT_EQ(JournalWrite::refused, journal.Write(list));
        EXPECT_STREQ("the codec handed over an element that cannot be read",
                     journal.FailureReason());
        EXPECT_EQ(std::vector<std::string>{"song.mp3"}, FolderEntries(folder.path()));
        TagElement* first = static_cast<TagElement*>(list.items[0]);
        FreeTagElement(first);
        std::free(first);
        list.Clear();
    }
    pointsNowhere->value->narrow = nullptr;
    payloadNowhere->data = nullptr;
    FreeTagElement(pointsNowhere);
    FreeTagElement(payloadNowhere);
    std::free(pointsNowhere);
    std::free(payloadNowhere);
    VirtualFree(page, 0, MEM_RELEASE);

    // A short name in a folder nearLimit the path limit: the journal's name would pass it.
    const std::string deep = folder.Make(std::string(250 - folder.path().size(), 'd') + "\\");
    const std::string nearLimit =
        folder.WriteFile(deep.substr(folder.path().size()) + "a.mp3", "x");
    ASSERT_LT(nearLimit.size(), 260u);
    TagJournal journal(nearLimit.c_str());
    TagList list;
    list.Add(Element(Text(L"OK", "OK"), Text(L"1", "1")));
    EXPECT_EQ(JournalWrite::refused, journal.Write(list));
    EXPECT_STREQ("its name would pass the path limit", journal.FailureReason());
    EXPECT_EQ(std::vector<std::string>{"a.mp3"}, FolderEntries(deep));
    FreeTagList(&list);
}

// Reserves the address space in ranges of at least minimum bytes, as long as the system gives
// them, for its lifetime: the process of a host that has its address space in use, where small
// blocks are still given and large ones are not.
class CrowdedAddressSpace {
public:
    explicit CrowdedAddressSpace(std::size_t minimum) {
        for (std::size_t size = std::size_t(256) << 20; size >= minimum; size /= 2) {
            while (void* taken = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) {
                taken_.push_back(taken);
            }
        }
    }
    ~CrowdedAddressSpace() {
        for (void* range : taken_) {
            VirtualFree(range, 0, MEM_RELEASE);
        }
    }
    CrowdedAddressSpace(const CrowdedAddressSpace&) = delete;
    CrowdedAddressSpace& operator=(const CrowdedAddressSpace&) = delete;

private:
    std::vector<void*> taken_;
};

// A codec's count is its word, and a journal may be larger than the memory a host has left: either
// refuses the journal with its reason and throws nothing out of the host's call.
TEST(TagJournal, ALyingCountOrTooLittleMemoryRefusesTheJournal) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("song.mp3", "audio");
    // One readable page of element pointers, the rest of the range reserved only.
    void** items = static_cast<void**>(VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(nullptr, items);
    ASSERT_NE(nullptr, VirtualAlloc(items, 4096, MEM_COMMIT, PAGE_READWRITE));
    TagElement* element = Element(Text(L"OK", "OK"), Text(L"1", "1"));
    for (std::size_t k = 0; k < 4096 / sizeof(void*); ++k) {
        items[k] = element;
    }
    const struct {
        int32_t count;
        const char* reason;
    } lies[] = {
        {0x7FFFFFFF, "the tags are larger than a journal may be"},
        {4000000, "the codec handed over an element that cannot be read"},
    };
    for (const auto& lie : lies) {
        TagList list;
        list.items = items;
        list.count = lie.count;
        list.capacity = lie.count;
        TagJournal journal(path.c_str());
        EXPECT_EQ(JournalWrite::refused, journal.Write(list)) << lie.count;
        EXPECT_STREQ(lie.reason, journal.FailureReason());
        EXPECT_EQ(std::vector<std::string>{"song.mp3"}, FolderEntries(folder.path()));
        list.items = nullptr;
        list.count = list.capacity = 0;
    }
    FreeTagElement(element);
    std::free(element);
    VirtualFree(items, 0, MEM_RELEASE);

    // A journal of 200 MB (as a few covers make), read where no range of that size is free.
    TagJournal journal(path.c_str());
    {
        const FileHandle large(CreateFileA(journal.Path(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(large.IsValid());
        LARGE_INTEGER end;
        end.QuadPart = 200ll << 20;
        ASSERT_TRUE(SetFilePointerEx(large.Get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(large.Get()));
    }
    TagList back;
    JournalCheck check;
    {
        const CrowdedAddressSpace crowded(16u << 20);
        check = journal.Read(back);
    }
    EXPECT_EQ(JournalCheck::doesNotPass, check);
    EXPECT_STREQ("there is not enough memory to read it", journal.FailureReason());
    EXPECT_EQ(0, back.count);
    EXPECT_TRUE(journal.Remove());
}

// A journal whose bytes fit the memory left but whose elements, made from them, do not: refused
// for want of memory, not as damaged, and read whole once there is room again.
TEST(TagJournal, ElementsWithoutMemoryForThemAreRefusedForWantOfMemory) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("song.flac", "audio");
    const std::size_t coverSize = std::size_t(40) << 20;
    TagJournal journal(path.c_str());
    {
        TagList list;
        list.Add(Element(Text(L"Cover", "Cover"), Text(L"front", "front"),
                         std::vector<uint8_t>(coverSize, 0xA5)));
        ASSERT_EQ(JournalWrite::written, journal.Write(list));
        FreeTagList(&list);
    }
    TagList back;
    JournalCheck check;
    {
        // One free range that holds the journal's bytes, and no other that holds the cover.
        void* room = VirtualAlloc(nullptr, std::size_t(64) << 20, MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_NE(nullptr, room);
        const CrowdedAddressSpace crowded(16u << 20);
        VirtualFree(room, 0, MEM_RELEASE);
        check = journal.Read(back);
    }
    EXPECT_EQ(JournalCheck::doesNotPass, check);
    EXPECT_STREQ("there is not enough memory to read it", journal.FailureReason());
    EXPECT_EQ(0, back.count);

    ASSERT_EQ(JournalCheck::valid, journal.Read(back));
    ASSERT_EQ(1, back.count);
    EXPECT_EQ(int32_t(coverSize), static_cast<const TagElement*>(back.items[0])->dataLength);
    FreeTagList(&back);
    EXPECT_TRUE(journal.Remove());
}

} // namespace
