/*
 * Checks how tag elements and lists of them are set up, freed, searched and copied, with missing
 * names, missing values and payloads among the cases. MakeElement builds the input, OwnedList
 * holds it and frees it at the end of a scope, and At and NameAt read it back. Elements handed to
 * a list belong to it from then on, so the tests don't free them one by one. The last two tests
 * work as a pair: the first starts the second in a child process, where memory is used up before a
 * text is requested.
 */
#include "codec/tag_element.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/no_memory.h"

namespace {

// An element as the library builds them; a null name or value leaves that field null.
TagElement* MakeElement(const wchar_t* name, const wchar_t* value, int32_t payloadLength = 0) {
    TagElement* element = NewTagElement();
    // A new element already carries a name and a value text, so a null argument has to delete the
    // text before the field is cleared, or it would leak.
    if (name == nullptr) {
        DeleteTagText(element->name);
        element->name = nullptr;
    } else {
        element->name->SetWide(name);
    }
    if (value == nullptr) {
        DeleteTagText(element->value);
        element->value = nullptr;
    } else {
        element->value->SetWide(value);
    }
    element->dataLength = payloadLength;
    // The bytes count up from 0xA0, so a length of 3 gives A0 A1 A2 and a copy that is shifted or
    // cut short can be told from a right one. With length 0 data stays null.
    if (payloadLength > 0) {
        element->data = static_cast<uint8_t*>(std::malloc(payloadLength));
        for (int32_t k = 0; k < payloadLength; ++k) {
            element->data[k] = static_cast<uint8_t>(0xA0 + k);
        }
    }
    return element;
}

// The list stores its items untyped and the index isn't checked, so check count first.
TagElement* At(const TagList& list, int32_t index) {
    return static_cast<TagElement*>(list.items[index]);
}

std::wstring NameAt(const TagList& list, int32_t index) {
    return At(list, index)->name->Wide();
}

// The destructor frees the elements even when a failed ASSERT leaves the test early.
struct OwnedList : TagList {
    ~OwnedList() { FreeTagList(this); }
};

} // namespace

TEST(TagElement, InitGivesEmptyNameAndValueAndNoPayload) {
    TagElement element;
    // Filling the element with 0xCD first makes a field that InitTagElement forgot to set visible,
    // where fresh stack memory might happen to be zero.
    std::memset(&element, 0xCD, sizeof element);
    InitTagElement(&element);
    ASSERT_NE(nullptr, element.name);
    ASSERT_NE(nullptr, element.value);
    EXPECT_STREQ(L"", element.name->Wide());
    EXPECT_STREQ("", element.value->Narrow());
    EXPECT_EQ(0, element.dataLength);
    EXPECT_EQ(nullptr, element.data);
    // The element itself lies on the stack: FreeTagElement releases what it holds and nulls the
    // texts, but not the element.
    FreeTagElement(&element);
    EXPECT_EQ(nullptr, element.name);
    EXPECT_EQ(nullptr, element.value);
}

TEST(TagElement, FreeTagListEmptiesTheListWhichCanBeFilledAgain) {
    FreeTagList(nullptr);
    OwnedList list;
    list.Add(MakeElement(L"Cover", L"x", 4));
    // Freeing must also cope with an element that has neither name nor value.
    list.Add(MakeElement(nullptr, nullptr));
    FreeTagList(&list);
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(0, list.capacity);
    EXPECT_EQ(nullptr, list.items);
    list.Add(MakeElement(L"Title", L"y"));
    EXPECT_EQ(1, list.count);
}

TEST(TagElement, FindTagElementMatchesWideNamesIgnoringCaseAndSkipsNameless) {
    OwnedList list;
    // The nameless element stands first, so the search has to step over it before it reaches a
    // match. Of the two artists the earlier one, at index 1, must be found.
    list.Add(MakeElement(nullptr, L"no name"));
    list.Add(MakeElement(L"Artist", L"first"));
    list.Add(MakeElement(L"ARTIST", L"second"));

    DualText artist(L"aRtIsT");
    ASSERT_EQ(At(list, 1), FindTagElement(&artist, &list));
    DualText missing(L"Album");
    EXPECT_EQ(nullptr, FindTagElement(&missing, &list));
    EXPECT_FALSE(HasTagElement(&missing, &list));
    EXPECT_TRUE(HasTagElement(&artist, &list));

    OwnedList nameless;
    nameless.Add(MakeElement(nullptr, L"a"));
    // A missing name isn't the same as an empty one: searching for the empty text must not find
    // this element.
    DualText empty;
    EXPECT_EQ(nullptr, FindTagElement(&empty, &nameless));
}

TEST(TagElement, CopyTagListMakesDeepCopiesAndSkipsDuplicatesOnlyWhenAsked) {
    OwnedList source;
    source.Add(MakeElement(L"Title", L"a"));
    source.Add(MakeElement(nullptr, L"never copied"));
    source.Add(MakeElement(L"TITLE", L"b"));
    source.Add(MakeElement(L"Cover", L"picture", 3));
    source.Add(MakeElement(L"Empty", nullptr));
    TagElement* lengthOnly = MakeElement(L"Odd", L"z");
    // A length without data is copied as it stands: the copy has length 5 and a null pointer, with
    // no block made for it.
    lengthOnly->dataLength = 5;
    source.Add(lengthOnly);

    struct Case {
        bool allowDuplicates;
        const wchar_t* const* expectedNames;
        int32_t expectedCount;
    };
    const wchar_t* const withDuplicates[] = {L"cover", L"Title", L"TITLE",
                                             L"Cover", L"Empty", L"Odd"};
    const wchar_t* const withoutDuplicates[] = {L"cover", L"Title", L"Empty", L"Odd"};
    // The nameless element is never copied, so five of the six remain, and with "cover" already
    // present that makes 6. Without duplicates, Cover meets "cover" and TITLE meets the Title
    // copied just before, which leaves 4. Names are therefore checked against the growing
    // destination, ignoring case.
    const Case cases[] = {{true, withDuplicates, 6}, {false, withoutDuplicates, 4}};
    for (const Case& c : cases) {
        OwnedList destination;
        destination.Add(MakeElement(L"cover", L"already here"));
        CopyTagList(&source, &destination, c.allowDuplicates);
        ASSERT_EQ(c.expectedCount, destination.count) << c.allowDuplicates;
        for (int32_t k = 0; k < c.expectedCount; ++k) {
            EXPECT_EQ(std::wstring(c.expectedNames[k]), NameAt(destination, k));
        }
        // Empty and Odd come last in both cases, at 4 and 5 or at 2 and 3, so they are addressed
        // from the end.
        const TagElement* empty = At(destination, c.expectedCount - 2);
        EXPECT_EQ(nullptr, empty->value);
        const TagElement* odd = At(destination, c.expectedCount - 1);
        EXPECT_EQ(5, odd->dataLength);
        EXPECT_EQ(nullptr, odd->data);
        EXPECT_STREQ("Odd", odd->name->Narrow());
        EXPECT_NE(source.items[5], odd);
    }

    OwnedList destination;
    CopyTagList(&source, &destination, true);
    // The skipped nameless element moves the later ones up by one: Cover is at 3 in the source and
    // at 2 in the copy.
    const TagElement* cover = At(destination, 2);
    const TagElement* original = At(source, 3);
    ASSERT_EQ(3, cover->dataLength);
    ASSERT_NE(nullptr, cover->data);
    EXPECT_NE(original->data, cover->data);
    EXPECT_EQ(0, std::memcmp(original->data, cover->data, 3));
    EXPECT_NE(original->name, cover->name);
    EXPECT_NE(original->value, cover->value);
    EXPECT_STREQ(L"picture", cover->value->Wide());
    // Changing the source's first byte must leave the copy at 0xA0, which shows that the two
    // payloads don't share memory.
    original->data[0] = 0;
    EXPECT_EQ(0xA0, cover->data[0]);
    EXPECT_EQ(6, source.count);
}

// A process with memory for a text's record but not for its forms: the library gives no text
// rather than one written through a block it never got.
TEST(TagElementWithoutMemory, NoTextWhereItsFormsFindNoMemory) {
    const ChildResult child = RunSuiteWithoutMemory("TagElementWithoutMemoryChild");
    EXPECT_EQ(0u, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("no memory: no text\n")) << child.output;
}

// Runs only in the child started above.
TEST(TagElementWithoutMemoryChild, NewTagText) {
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    // Room for the record alone, given back once everything else is taken.
    void* record = std::malloc(sizeof(DualText));
    if (record == nullptr || !TakeAllMemory()) {
        EndChildWithReport("memory could not all be taken\n");
    }
    // The freed block is the only one to be had and just fits the record, so NewTagText gets that
    // far and then fails on the text's forms. Freed any earlier, the block would have been taken
    // along with the rest.
    std::free(record);
    EndChildWithReport(NewTagText() == nullptr ? "no memory: no text\n" : "no memory: a text\n");
}
