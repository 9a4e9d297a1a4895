/*
 * Runs TagFile against a script-driven fixture DLL for reading and mostly against recording
 * functions for writing. A reading test writes script lines to a scratch file, passes ReadTags a
 * chosen subset of the DLL's entry points, and compares the resulting list as text lines. The
 * recorders put what they receive into one shared log, which has to be reset before a test or
 * round uses it. Call counts from the DLL are compared with a reading taken beforehand.
 */
#include "codec/tag_file.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/scratch.h"
#include "system/owned_handle.h"
#include "test_paths.h"

namespace {

// The argument picks the counter: 0 for ClearTags, 1 for SetTags, as the two wrappers in
// ScriptCodec use it.
typedef int(__cdecl* FixtureCallCountProc)(int which);

// GetProcAddress returns null for a name the DLL does not export, and the casts pass that on as a
// null entry point. Entry must match the exported signature and calling convention, since nothing
// checks it here.
template <class Entry> Entry Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The script fixture codec with every entry point; a test hands ReadTags the subset it wants.
class ScriptCodec {
public:
    // The public pointers are declared ahead of library_, so they would be initialised before it.
    // Looking them up in the body guarantees that the DLL is loaded first.
    ScriptCodec() : library_(LoadLibraryA(SWX_FIXTURE_DIR "\\script_full.dll")) {
        GetTags = Lookup<GetTagsProc>(library_.Get(), "GetTags");
        ClearTags = Lookup<ClearTagsProc>(library_.Get(), "ClearTags");
        SetTags = Lookup<SetTagsProc>(library_.Get(), "SetTags");
        GetIDTagElement = Lookup<GetIDTagElementProc>(library_.Get(), "GetIDTagElement");
        callCount_ = Lookup<FixtureCallCountProc>(library_.Get(), "FixtureCallCount");
    }

    // The name is the same for each call, so a later script takes the place of the earlier one,
    // also for a TagFile made from the earlier path.
    std::string Script(const std::string& lines) { return folder_.WriteFile("song.sfa", lines); }
    // Tests take this number before the call under test and check the difference, so they do not
    // depend on the counter starting at zero.
    int ClearCalls() const { return callCount_(0); }
    int SetTagsCalls() const { return callCount_(1); }

    GetTagsProc GetTags;
    ClearTagsProc ClearTags;
    SetTagsProc SetTags;
    GetIDTagElementProc GetIDTagElement;

private:
    ScratchFolder folder_;
    LoadedLibrary library_;
    FixtureCallCountProc callCount_;
};

// Frees the elements when the scope ends, also when a failing ASSERT leaves the test early.
struct OwnedList : TagList {
    ~OwnedList() { FreeTagList(this); }
};

// "NAME=VALUE" per element ("NAME" alone without a value), " [N]" after a payload.
std::vector<std::string> Describe(const TagList& list) {
    std::vector<std::string> lines;
    for (int32_t k = 0; k < list.count; ++k) {
        const TagElement* element = static_cast<const TagElement*>(list.items[k]);
        // The name is used without a null check, so a list holding a nameless element must not be
        // passed in. A null value is allowed and leaves out the "=".
        std::string line = element->name->Narrow();
        if (element->value != nullptr) {
            line += std::string("=") + element->value->Narrow();
        }
        if (element->dataLength != 0) {
            line += " [" + std::to_string(element->dataLength) + "]";
        }
        lines.push_back(line);
    }
    return lines;
}

// A null value and an empty one give different elements: null removes the value text altogether,
// while "" keeps a text object that holds nothing. The caller owns the result until it is added to
// a list that frees it.
TagElement* MakeElement(const char* name, const char* value, int32_t payloadLength = 0) {
    TagElement* element = NewTagElement();
    element->name->SetNarrow(name);
    if (value == nullptr) {
        DeleteTagText(element->value);
        element->value = nullptr;
    } else {
        element->value->SetNarrow(value);
    }
    if (payloadLength > 0) {
        element->dataLength = payloadLength;
        // The payload is all zero bytes; the tests that ask for one need only its presence and
        // length.
        element->data = static_cast<uint8_t*>(std::calloc(payloadLength, 1));
    }
    return element;
}

// A braced list of this type has to stand in parentheses inside an EXPECT macro, or the
// preprocessor splits it at its commas.
typedef std::vector<std::string> Lines;

// What the writing entry points of a test were given.
struct WriteLog {
    std::vector<std::string> calls;
    // Kept only to compare addresses, which shows whether the codec got the caller's own list or a
    // copy.
    const TagList* setTagsList = nullptr;
    bool setTagsResult = true;
};
// The recorders are plain functions without a context argument, so what they log and the result
// they return have to live at namespace scope.
WriteLog writeLog;

bool __cdecl RecordSetTags(const char* path, TagList* list) {
    writeLog.calls.push_back(std::string("SetTags ") + path);
    writeLog.setTagsList = list;
    return writeLog.setTagsResult;
}

// A null name or value must not arrive here, because appending a null char pointer to a string is
// undefined. The NOVALUE and nameless elements in the writing test depend on being skipped before
// this call.
bool __cdecl RecordSetElement(const char* path, const char* name, const char* value) {
    writeLog.calls.push_back(std::string(path) + " " + name + "=" + value);
    return true;
}

bool __cdecl RecordWriteElement(const char* name, const char* value) {
    writeLog.calls.push_back(std::string(name) + "=" + value);
    return true;
}

} // namespace

TEST(TagFileRead, WholeListPathCopiesNamedElementsAndHandsTheListBack) {
    ScriptCodec codec;
    TagFile file(
        codec
            .Script("TAG ARTIST=Band\nTAG =nameless\nTAG +COVER=3\nTAG COMMENT\nTAG artist=Again\n")
            .c_str());
    OwnedList destination;
    destination.Add(MakeElement("ARTIST", "already there"));
    const int clears = codec.ClearCalls();
    // GetIDTagElement is offered too, yet the single ClearTags call counted below shows that the
    // whole-list path is preferred. The nameless tag is dropped, while ARTIST and artist both stay
    // next to the element already in the destination.
    EXPECT_TRUE(file.ReadTags(&destination, codec.GetIDTagElement, codec.GetTags, codec.ClearTags));
    EXPECT_EQ((Lines{"ARTIST=already there", "ARTIST=Band", "COVER=payload [3]", "COMMENT",
                     "artist=Again"}),
              Describe(destination));
    // Index 2 is the cover: 0 is the element added beforehand and 1 is ARTIST=Band.
    const TagElement* cover = static_cast<const TagElement*>(destination.items[2]);
    EXPECT_EQ(2, cover->data[2]);
    EXPECT_EQ(clears + 1, codec.ClearCalls());
}

TEST(TagFileRead, FalseFromGetTagsIsPassedOnWithWhatArrived) {
    ScriptCodec codec;
    TagFile file(codec.Script("TAG TITLE=Song\n!fail GetTags\n").c_str());
    OwnedList destination;
    const int clears = codec.ClearCalls();
    // A false result does not discard the list: TITLE is still copied and the list still goes back
    // through ClearTags once.
    EXPECT_FALSE(file.ReadTags(&destination, nullptr, codec.GetTags, codec.ClearTags));
    EXPECT_EQ((Lines{"TITLE=Song"}), Describe(destination));
    EXPECT_EQ(clears + 1, codec.ClearCalls());
}

// The script has no TAG line, so GetTags has no elements to give. ReadTags still succeeds, but
// ClearTags must not be called for such a list.
TEST(TagFileRead, EmptyCodecListIsNotHandedBack) {
    ScriptCodec codec;
    TagFile file(codec.Script("!info 1 2 3 4 5\n").c_str());
    OwnedList destination;
    const int clears = codec.ClearCalls();
    EXPECT_TRUE(file.ReadTags(&destination, codec.GetIDTagElement, codec.GetTags, codec.ClearTags));
    EXPECT_EQ(0, destination.count);
    EXPECT_EQ(clears, codec.ClearCalls());
}

TEST(TagFileRead, PathFollowsTheEntryPointsTheCodecOffers) {
    ScriptCodec codec;
    // In the per-element path an element with an empty value is skipped, so A, B, C gives A and C,
    // whereas an empty name ends the read, so C after "=x" never arrives. GetTags alone or
    // ClearTags alone gives no usable path: the result is still true and the list stays empty.
    struct Case {
        const char* script;
        bool useGetTags, useClearTags, useGetID;
        Lines expected;
    } const cases[] = {
        // Without ClearTags the whole list cannot be handed back: the per-element path is used.
        {"TAG A=1\nTAG B=\nTAG C=3\n", true, false, true, {"A=1", "C=3"}},
        {"TAG A=1\nTAG =x\nTAG C=3\n", false, false, true, {"A=1"}},
        {"TAG A=1\nTAG C=3\n", true, false, false, {}},
        {"TAG A=1\nTAG C=3\n", false, true, false, {}},
        {"TAG A=1\nTAG A=2\n", false, false, true, {"A=1", "A=2"}},
    };
    for (const Case& c : cases) {
        TagFile file(codec.Script(c.script).c_str());
        OwnedList destination;
        EXPECT_TRUE(file.ReadTags(&destination, c.useGetID ? codec.GetIDTagElement : nullptr,
                                  c.useGetTags ? codec.GetTags : nullptr,
                                  c.useClearTags ? codec.ClearTags : nullptr))
            << c.script;
        EXPECT_EQ(c.expected, Describe(destination)) << c.script;
    }
}

TEST(TagFileRead, UnterminatedPerElementBuffersAreCutAtTheirLastByte) {
    ScriptCodec codec;
    TagFile file(codec.Script("!fill\n").c_str());
    OwnedList destination;
    EXPECT_TRUE(file.ReadTags(&destination, codec.GetIDTagElement, nullptr, nullptr));
    ASSERT_EQ(1, destination.count);
    const TagElement* element = static_cast<const TagElement*>(destination.items[0]);
    // The codec fills both buffers without a terminator. The last byte of each is given up to end
    // the text, which leaves one character less than the buffer size.
    EXPECT_EQ(std::string(tagNameBufferSize - 1, 'N'), element->name->Narrow());
    EXPECT_EQ(std::string(tagValueBufferSize - 1, 'V'), element->value->Narrow());
}

TEST(TagFileRead, PerElementReadEndsWhereTheCodecStopsWritingAndIsBounded) {
    ScriptCodec codec;
    {
        // Writes nothing past its last element: the buffers emptied before each call end it.
        TagFile file(codec.Script("TAG A=1\nTAG B=2\n!silent-end\n").c_str());
        OwnedList destination;
        EXPECT_TRUE(file.ReadTags(&destination, codec.GetIDTagElement, nullptr, nullptr));
        // If the buffers kept their contents between calls, B=2 would be read again and again up
        // to the element limit.
        EXPECT_EQ((Lines{"A=1", "B=2"}), Describe(destination));
    }
    {
        // Never gives an empty name.
        TagFile file(codec.Script("TAG A=1\n!forever\n").c_str());
        OwnedList destination;
        EXPECT_TRUE(file.ReadTags(&destination, codec.GetIDTagElement, nullptr, nullptr));
        ASSERT_EQ(maxTagElements, destination.count);
        EXPECT_EQ("A=1", Describe(destination).front());
        // The numbers in the MORE values follow the element index. A=1 is index 0, so the last of
        // maxTagElements elements carries maxTagElements - 1.
        EXPECT_EQ("MORE=" + std::to_string(maxTagElements - 1), Describe(destination).back());
    }
}

TEST(TagFileRead, FaultingCodecEndsTheReadWithTheResultHeldAndTheNextReadWorks) {
    ScriptCodec codec;
    // With the whole list, a fault inside GetTags leaves nothing to copy, so nothing is kept; only
    // the garbage list gets as far as its first element. In the per-element path each element is
    // added as it arrives, so those before the fault stay.
    struct Case {
        const char* script;
        bool wholeList;
        Lines kept;
    } const cases[] = {
        {"TAG A=1\n!fault\n", true, {}},
        {"TAG A=1\n!divide\n", true, {}},
        {"TAG A=1\n!throw\n", true, {}},
        {"TAG A=1\n!raise\n", true, {}},
        // The codec returns, but its list leads our copy into memory that is not there.
        {"TAG A=1\n!garbage\n", true, {"A=1"}},
        {"TAG A=1\n!fault\nTAG B=2\n", false, {"A=1"}},
        {"TAG A=1\nTAG B=2\n!throw\n", false, {"A=1", "B=2"}},
    };
    for (const Case& c : cases) {
        TagFile faulting(codec.Script(c.script).c_str());
        OwnedList destination;
        // Exactly one path is opened by passing null for the other's entry points. The result
        // stays true even though the codec faulted.
        EXPECT_TRUE(faulting.ReadTags(&destination, c.wholeList ? nullptr : codec.GetIDTagElement,
                                      c.wholeList ? codec.GetTags : nullptr,
                                      c.wholeList ? codec.ClearTags : nullptr))
            << c.script;
        EXPECT_EQ(c.kept, Describe(destination)) << c.script;

        // The same loaded DLL serves this read, so it shows that the fault left neither the codec
        // nor the reading code unusable.
        TagFile healthy(codec.Script("TAG A=1\n").c_str());
        OwnedList again;
        EXPECT_TRUE(
            healthy.ReadTags(&again, codec.GetIDTagElement, codec.GetTags, codec.ClearTags));
        EXPECT_EQ((Lines{"A=1"}), Describe(again)) << "after " << c.script;
    }
}

TEST(TagFileWrite, EmptyListCallsNothing) {
    writeLog = WriteLog();
    TagFile file("C:\\Music\\a.mp3");
    TagList empty;
    EXPECT_TRUE(file.WriteTags(&empty, &RecordSetElement, &RecordSetTags));
    EXPECT_TRUE(file.WriteTagsNoPath(&empty, &RecordWriteElement, &RecordSetTags));
    EXPECT_TRUE(writeLog.calls.empty());
}

TEST(TagFileWrite, SetTagsGetsTheCallersListAndDecides) {
    for (bool result : {true, false}) {
        writeLog = WriteLog();
        writeLog.setTagsResult = result;
        TagFile file("C:\\Music\\a.mp3");
        OwnedList list;
        list.Add(MakeElement("TITLE", "Song"));
        // With SetTags present the per-element recorders are not called, and its result is
        // returned unchanged. WriteTagsNoPath hands SetTags the path as well, so both log entries
        // are alike.
        EXPECT_EQ(result, file.WriteTags(&list, &RecordSetElement, &RecordSetTags));
        EXPECT_EQ(result, file.WriteTagsNoPath(&list, &RecordWriteElement, &RecordSetTags));
        EXPECT_EQ((Lines{"SetTags C:\\Music\\a.mp3", "SetTags C:\\Music\\a.mp3"}), writeLog.calls);
        EXPECT_EQ(&list, writeLog.setTagsList);
        EXPECT_EQ(1, list.count);
    }
}

TEST(TagFileWrite, PerElementWritersGetNarrowNamesAndValuesButNoPayloads) {
    writeLog = WriteLog();
    TagFile file("C:\\Music\\a.mp3");
    OwnedList list;
    list.Add(MakeElement("TITLE", "Song"));
    list.Add(MakeElement("NOVALUE", nullptr));
    list.Add(MakeElement("COVER", "front", 16));
    TagElement* wide = MakeElement("CHINESE", "");
    // The expected bytes are taken from Narrow() itself, so no particular conversion is fixed
    // here. The check that they are not empty keeps the comparison from passing on a lost
    // character.
    wide->value->SetWide(L"\u4e2d");
    list.Add(wide);
    TagElement* nameless = MakeElement("", "orphan");
    // Deleting the text makes the name null, which is a different case from an empty name.
    DeleteTagText(nameless->name);
    nameless->name = nullptr;
    list.Add(nameless);
    const std::string narrow = wide->value->Narrow();

    EXPECT_TRUE(file.WriteTags(&list, &RecordSetElement, nullptr));
    EXPECT_TRUE(file.WriteTagsNoPath(&list, &RecordWriteElement, nullptr));
    // NOVALUE and the nameless element are skipped without ending the write, and COVER arrives
    // with its value but without its 16 bytes.
    EXPECT_EQ((Lines{"C:\\Music\\a.mp3 TITLE=Song", "C:\\Music\\a.mp3 COVER=front",
                     "C:\\Music\\a.mp3 CHINESE=" + narrow, "TITLE=Song", "COVER=front",
                     "CHINESE=" + narrow}),
              writeLog.calls);
    EXPECT_FALSE(narrow.empty());

    writeLog = WriteLog();
    // With no writer at all there is nothing to call, and that counts as success.
    EXPECT_TRUE(file.WriteTags(&list, nullptr, nullptr));
    EXPECT_TRUE(file.WriteTagsNoPath(&list, nullptr, nullptr));
    EXPECT_TRUE(writeLog.calls.empty());
}

TEST(TagFileWrite, FaultInSetTagsEndsTheWriteAndTheNextWriteWorks) {
    ScriptCodec codec;
    OwnedList list;
    list.Add(MakeElement("TITLE", "Song"));
    // Repeating the fault many times in one process would bring out anything that a cut-short
    // write leaves behind and that adds up.
    for (int round = 0; round < 50; ++round) {
        TagFile faulting(codec.Script("!divide SetTags\n").c_str());
        const int calls = codec.SetTagsCalls();
        EXPECT_TRUE(faulting.WriteTags(&list, nullptr, codec.SetTags));
        EXPECT_TRUE(faulting.WriteTagsNoPath(&list, nullptr, codec.SetTags));
        // Both calls must really have reached SetTags, or the true results above would say nothing
        // about faults.
        EXPECT_EQ(calls + 2, codec.SetTagsCalls());
        TagFile healthy(codec.Script("TAG A=1\n").c_str());
        EXPECT_TRUE(healthy.WriteTags(&list, nullptr, codec.SetTags));
    }
    EXPECT_EQ(1, list.count);
}
