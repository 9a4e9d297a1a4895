/*
 * Checks conversions between UTF-8, 16-bit wide text and the system's ANSI code page, first in the
 * static codec calls and then in a value that holds narrow, wide and UTF-8 forms side by side.
 * Tables fix the exact output and count for chosen inputs. Random text then goes through encoder,
 * validator and decoder in turn, and random bytes are scanned against guarded memory. The value
 * tests follow what setters, Clear and ToUtf8 do to the three forms. The out-of-memory check is
 * split in two: one test starts a child process by suite name and looks for the exact line which
 * the other suite reports there, so the two strings must change together.
 */
#include "containers/dual_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/guarded_buffer.h"
#include "support/no_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Zero bytes inside are kept, and c_str() on the result adds a terminator, so a table row need not
// end in one.
std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The size is passed in because expected outputs may hold zeros: {'a', 0x00} measured with strlen
// would lose its last byte.
Bytes BytesOf(const char* text, std::size_t size) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    return Bytes(p, p + size);
}

// Owns what WideFromUtf8 and Utf8FromWide hand back.
std::wstring TakeWide(wchar_t* text) {
    // The copy must come before the free, and the pointer must not be null, since a string cannot
    // be built from null. The out-of-memory child therefore looks at raw pointers instead.
    std::wstring value(text);
    std::free(text);
    return value;
}
std::string TakeNarrow(char* text) {
    std::string value(text);
    std::free(text);
    return value;
}

// Asks the system, because what a byte such as 0xE9 means depends on the machine's active code
// page. Length -1 converts the terminator too, so the input may give at most 63 units before it.
std::wstring AnsiReading(const std::string& bytes) {
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, wide, 64);
    return wide;
}

// The bytes are listed without a terminator; a zero among them would end the text early.
struct IsUtf8Case {
    Bytes bytes;
    bool expected;
};

// The rows sit on both sides of each limit. E0 9F BF would be 0x7FF, which fits in two bytes, so
// it is refused as overlong, while E0 A0 80 is 0x800 and passes. ED A0 80 would be the surrogate
// 0xD800 and is refused. F4 90 80 80 is 0x110000, above the last Unicode character, and still
// passes.
TEST(DualText, IsUtf8FollowsTheLeadAndRangeTables) {
    const IsUtf8Case cases[] = {
        {{}, true},
        {{'a', 'b', 'c'}, true},
        {{0x7F}, true},
        // Continuation bytes where a character should begin.
        {{0x80}, false},
        {{0xBF}, false},
        {{'a', 0x80}, false},
        // Invalid leads.
        {{0xC0, 0x80}, false},
        {{0xC1, 0xBF}, false},
        {{0xFE}, false},
        {{0xFF}, false},
        {{0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, false},
        // One continuation byte.
        {{0xC2, 0x80}, true},
        {{0xC3, 0xA9}, true},
        {{0xDF, 0xBF}, true},
        {{0xC3}, false},
        {{0xC3, 'a'}, false},
        {{0xC3, 0xC0}, false},
        // Two.
        {{0xE0, 0xA0, 0x80}, true},
        {{0xE0, 0x80, 0x80}, false},
        {{0xE0, 0x9F, 0xBF}, false},
        {{0xE2, 0x82, 0xAC}, true},
        {{0xE1, 0x80, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false},
        {{0xEF, 0xBF, 0xBF}, true},
        {{0xE2, 0x82}, false},
        {{0xE2, 0x82, 'a'}, false},
        // Three.
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF0, 0x8F, 0xBF, 0xBF}, false},
        {{0xF0, 0x9F, 0x98, 0x80}, true},
        {{0xF4, 0x90, 0x80, 0x80}, true},
        {{0xF7, 0xBF, 0xBF, 0xBF}, true},
        {{0xF4, 0x90, 0x80}, false},
        // Four and five: accepted although no longer UTF-8 today.
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, true},
        {{0xF8, 0x87, 0xBF, 0xBF, 0xBF}, false},
        {{0xFB, 0xBF, 0xBF, 0xBF, 0xBF}, true},
        {{0xF8, 0x88, 0x80, 0x80}, false},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, true},
        {{0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF}, false},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, true},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 'a'}, false},
        // Mixed text.
        {{'a', 0xC3, 0xA9, 'b', 0xE2, 0x82, 0xAC, 'c'}, true},
        {{'a', 0xC3, 0xA9, 0xE9}, false},
    };
    for (const IsUtf8Case& c : cases) {
        // For a cut sequence such as {0xC3}, the terminator from c_str() stands where the
        // continuation byte is due, and that must make the answer false.
        EXPECT_EQ(DualText::IsUtf8(Text(c.bytes).c_str()), c.expected)
            << testing::PrintToString(c.bytes);
    }
}

// A length of -1 means up to the terminator, any other value counts source units. The expected
// bytes include a zero only where the encoder writes one.
struct EncodeCase {
    std::vector<uint16_t> source;
    int32_t length;
    Bytes expected;
};

// Each 16-bit unit is encoded by itself, so surrogates are not joined: 0xD83D splits into 1101,
// 100000 and 111101, which gives ED A0 BD. The return value counts the terminator when one was
// written, as in 3 for 0xE9 and its zero.
TEST(DualText, EncodeUtf8WritesEachCodeUnitAndCountsTheTerminator) {
    const EncodeCase cases[] = {
        {{0xE9, 0}, -1, {0xC3, 0xA9, 0x00}},
        {{0x20AC, 0}, -1, {0xE2, 0x82, 0xAC, 0x00}},
        {{'a', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0},
         -1,
         {'a', 0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0x00}},
        // U+1F600 as a surrogate pair: two three-byte sequences.
        {{0xD83D, 0xDE00, 0}, -1, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0x00}},
        {{0}, -1, {0x00}},
        // A length stops before the terminator, which is then not written.
        {{'a', 0xE9, 0}, 2, {'a', 0xC3, 0xA9}},
        {{'a', 0xE9, 0}, 0, {}},
        // ...and the terminator still stops a longer length.
        {{'a', 0, 'b'}, 3, {'a', 0x00}},
    };
    for (const EncodeCase& c : cases) {
        std::vector<wchar_t> source(c.source.begin(), c.source.end());
        char destination[64];
        // A known filling makes a write beyond the returned count visible; the check at the end of
        // the loop looks at the first byte after it.
        std::memset(destination, 0x55, sizeof(destination));
        const int32_t written = DualText::EncodeUtf8(source.data(), destination, c.length);
        EXPECT_EQ(written, static_cast<int32_t>(c.expected.size()))
            << testing::PrintToString(c.source);
        EXPECT_EQ(BytesOf(destination, c.expected.size()), c.expected)
            << testing::PrintToString(c.source);
        EXPECT_EQ(static_cast<uint8_t>(destination[c.expected.size()]), 0x55)
            << "wrote past its count for " << testing::PrintToString(c.source);
    }
}

// Here the length counts source bytes, whereas the expected size counts wide units.
struct DecodeCase {
    Bytes source;
    int32_t length;
    std::vector<uint16_t> expected;
};

// The decoder takes more than IsUtf8 does: C1 81 is overlong but gives (1 << 6) | 1 = 0x41, 'A'.
// Values from sequences of four or more bytes become a single '?'. After a bad continuation byte
// the output has no terminator, so only the returned count tells where it ends.
TEST(DualText, DecodeUtf8WritesValuesAndStopsAtTheTerminatorOrABadByte) {
    const DecodeCase cases[] = {
        {{0xC3, 0xA9, 0x00}, -1, {0xE9, 0}},
        {{0xE2, 0x82, 0xAC, 0x00}, -1, {0x20AC, 0}},
        {{0xF0, 0x9F, 0x98, 0x80, 0x00}, -1, {'?', 0}},
        {{0xF8, 0x88, 0x80, 0x80, 0x80, 0x00}, -1, {'?', 0}},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80, 0x00}, -1, {'?', 0}},
        // Stray continuation bytes and FE/FF are skipped.
        {{'a', 0x80, 'b', 0x00}, -1, {'a', 'b', 0}},
        {{0xFE, 0xFF, 'a', 0x00}, -1, {'a', 0}},
        // Overlong forms decode to their value, an overlong NUL ends the text.
        {{0xC1, 0x81, 0x00}, -1, {'A', 0}},
        {{0xE0, 0x81, 0x81, 0x00}, -1, {'A', 0}},
        {{'a', 0xC0, 0x80, 'b', 0x00}, -1, {'a', 0}},
        // A bad continuation byte ends the work without a terminator.
        {{'a', 0xC3, 'b', 0x00}, -1, {'a'}},
        {{'a', 0xE2, 0x82, 0x00}, -1, {'a'}},
        // A length counts source bytes; a sequence cut by it is dropped.
        {{'a', 'b', 'c'}, 2, {'a', 'b'}},
        {{'a', 0xC3, 0xA9}, 2, {'a'}},
        {{'a', 0x00, 'b'}, 3, {'a', 0}},
        {{'a'}, 0, {}},
    };
    for (const DecodeCase& c : cases) {
        std::string source = Text(c.source);
        wchar_t destination[64];
        for (wchar_t& unit : destination) {
            unit = 0x5555;
        }
        const int32_t written = DualText::DecodeUtf8(source.c_str(), destination, c.length);
        // This has to stop the test on a mismatch, because the next two checks use the count to
        // index the 64-unit destination.
        ASSERT_EQ(written, static_cast<int32_t>(c.expected.size()))
            << testing::PrintToString(c.source);
        EXPECT_EQ(std::vector<uint16_t>(destination, destination + written), c.expected)
            << testing::PrintToString(c.source);
        EXPECT_EQ(destination[written], 0x5555) << testing::PrintToString(c.source);
    }
}

// Zero is left out since it would end the text early. Surrogates are left out since EncodeUtf8
// would write each as three bytes, a form IsUtf8 refuses.
std::wstring RandomBmpText(std::mt19937& random) {
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> range(0, 3);
    std::wstring text;
    for (int n = length(random); n > 0; --n) {
        // Weighted towards the boundaries of the one-, two- and three-byte forms.
        static const int limits[4][2] = {
            {1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}};
        // The range is picked before the value, so about a quarter of the units come from the 127
        // one-byte characters, which a single draw over all values would rarely hit.
        const int* limit = limits[range(random)];
        text.push_back(
            static_cast<wchar_t>(std::uniform_int_distribution<int>(limit[0], limit[1])(random)));
    }
    return text;
}

TEST(DualText, OwnCodecRoundTripsAndAgreesWithTheSystemOnBmpText) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 2000; ++round) {
        const std::wstring text = RandomBmpText(random);
        // A 16-bit unit takes at most three bytes, so 40 units need no more than 120 and one for
        // the terminator.
        std::vector<char> utf8(text.size() * 3 + 1);
        const int32_t bytes = DualText::EncodeUtf8(text.c_str(), utf8.data(), -1);
        // Equality with strlen plus one also shows that no zero byte was written before the end.
        ASSERT_EQ(bytes, static_cast<int32_t>(std::strlen(utf8.data())) + 1);
        ASSERT_TRUE(DualText::IsUtf8(utf8.data()));

        std::vector<wchar_t> decoded(utf8.size() + 1);
        const int32_t units = DualText::DecodeUtf8(utf8.data(), decoded.data(), -1);
        ASSERT_EQ(units, static_cast<int32_t>(text.size()) + 1);
        ASSERT_EQ(std::wstring(decoded.data()), text);

        // The flag chooses the platform path. Both paths must encode alike, and the next two lines
        // have both decode the bytes that EncodeUtf8 made.
        ASSERT_EQ(TakeNarrow(Utf8FromWide(text.c_str(), true)),
                  TakeNarrow(Utf8FromWide(text.c_str(), false)));
        ASSERT_EQ(TakeWide(WideFromUtf8(utf8.data(), true)), text);
        ASSERT_EQ(TakeWide(WideFromUtf8(utf8.data(), false)), text);
    }
}

// U+1F600 needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give 0xD83D and
// lower ten 0xDE00. The other path gives the '?' that DecodeUtf8 gives for the same bytes.
TEST(DualText, PlatformPathsDifferOnlyBeyondTheBasicPlane) {
    const char* grinning = "\xF0\x9F\x98\x80";
    EXPECT_EQ(TakeWide(WideFromUtf8(grinning, true)), std::wstring(L"\xD83D\xDE00"));
    EXPECT_EQ(TakeWide(WideFromUtf8(grinning, false)), std::wstring(L"?"));
    EXPECT_TRUE(IsNtPlatform());
}

// Random bytes up against an inaccessible page: the scanners must stop at the terminator or
// at the given length.
TEST(DualText, ScannersStayInsideTheirInput) {
    std::mt19937 random(7);
    // Starting at 1 keeps zeros out, so the scan is not cut short by a terminator in the middle.
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> size(1, 24);
    for (int round = 0; round < 3000; ++round) {
        const int n = size(random);
        Bytes bytes(n);
        for (uint8_t& b : bytes) {
            // Mostly lead and continuation bytes, so long sequences form often.
            b = static_cast<uint8_t>(round % 2 == 0 ? 0x80 | byte(random) : byte(random));
        }

        GuardedBuffer terminated(n + 1);
        char* text = static_cast<char*>(terminated.data());
        std::memcpy(text, bytes.data(), n);
        text[n] = 0;
        // No byte yields more than one unit, so n + 1 units are the most a correct decode can
        // write; one more would run into the guard.
        GuardedBuffer output((n + 1) * sizeof(wchar_t));
        wchar_t* destination = static_cast<wchar_t*>(output.data());
        // The results are ignored on purpose: the check is that neither call faults.
        DualText::IsUtf8(text);
        DualText::DecodeUtf8(text, destination, -1);

        // This copy has no terminator, so the length alone must stop the decoder, even within a
        // sequence.
        GuardedBuffer counted(n);
        std::memcpy(counted.data(), bytes.data(), n);
        GuardedBuffer countedOutput(n * sizeof(wchar_t));
        DualText::DecodeUtf8(static_cast<char*>(counted.data()),
                             static_cast<wchar_t*>(countedOutput.data()), n);
    }
}

// The UTF-8 form stays null until ToUtf8 is called, while the other two are empty strings and not
// null.
TEST(DualText, DefaultValueIsEmptyInBothFormsWithoutUtf8) {
    DualText value;
    EXPECT_STREQ(value.Wide(), L"");
    EXPECT_STREQ(value.Narrow(), "");
    EXPECT_EQ(value.utf8, nullptr);
}

TEST(DualText, ConstructorsAndSettersKeepBothFormsAlike) {
    DualText fromNarrow("caf\xE9");
    EXPECT_STREQ(fromNarrow.Narrow(), "caf\xE9");
    EXPECT_EQ(std::wstring(fromNarrow.Wide()), AnsiReading("caf\xE9"));

    // The literal is split because a hex escape takes every hex digit after it, and the 'e' would
    // be read as part of \xDF.
    DualText fromWide(L"Stra\xDF"
                      L"e");
    EXPECT_STREQ(fromWide.Wide(), L"Stra\xDF"
                                  L"e");
    EXPECT_EQ(std::wstring(AnsiReading(fromWide.Narrow())), std::wstring(fromWide.Wide()));

    fromWide.SetNarrow("plain");
    EXPECT_STREQ(fromWide.Wide(), L"plain");
    EXPECT_STREQ(fromWide.Narrow(), "plain");
}

TEST(DualText, SetUtf8DecodesUtf8AndReadsOtherBytesAsAnsi) {
    DualText value;
    value.SetUtf8("\xC3\xA9");
    EXPECT_STREQ(value.Wide(), L"\xE9");
    EXPECT_EQ(AnsiReading(value.Narrow()), std::wstring(value.Wide()));

    // A lead byte with nothing after it is not UTF-8, so the byte is kept as the narrow form and
    // the wide form comes from the code page.
    value.SetUtf8("\xE9");
    EXPECT_STREQ(value.Narrow(), "\xE9");
    EXPECT_EQ(std::wstring(value.Wide()), AnsiReading("\xE9"));

    value.SetUtf8("abc");
    EXPECT_STREQ(value.Wide(), L"abc");
    EXPECT_STREQ(value.Narrow(), "abc");
}

// The expected replacement is read from the system because it belongs to the active code page. The
// check needs a code page without U+4E2D.
TEST(DualText, SetWideGivesTheDefaultCharacterWhereAnsiHasNone) {
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    const std::string defaultCharacter(reinterpret_cast<const char*>(info.DefaultChar));

    DualText value(L"a\x4E2D"
                   L"b");
    EXPECT_EQ(std::string(value.Narrow()), "a" + defaultCharacter + "b");
    EXPECT_STREQ(value.Wide(), L"a\x4E2D"
                               L"b");
    // The character lost in the narrow form is still here, which shows that UTF-8 is made from the
    // wide form.
    EXPECT_STREQ(value.ToUtf8(), "a\xE4\xB8\xAD"
                                 "b");
}

// The utf8 field is a cache that may be out of date after a setter, so current text has to be
// fetched through ToUtf8.
TEST(DualText, ToUtf8RebuildsFromTheCurrentWideForm) {
    DualText value(L"\x20AC");
    EXPECT_STREQ(value.ToUtf8(), "\xE2\x82\xAC");
    value.SetWide(L"\xE9t\xE9");
    EXPECT_STREQ(value.utf8, "\xE2\x82\xAC") << "setters leave the cached form alone";
    EXPECT_STREQ(value.ToUtf8(), "\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(value.ToUtf8(), "\xC3\xA9t\xC3\xA9");
}

// A cleared value differs from a default one: its wide and narrow forms are null, not empty. It
// can still be converted and set again.
TEST(DualText, ClearLeavesNoFormsAndToUtf8StillGivesEmptyText) {
    DualText value("x");
    value.ToUtf8();
    value.Clear();
    EXPECT_EQ(value.Wide(), nullptr);
    EXPECT_EQ(value.Narrow(), nullptr);
    EXPECT_STREQ(value.ToUtf8(), "");
    value.SetNarrow("again");
    EXPECT_STREQ(value.Wide(), L"again");
}

// Texts this long are separate mappings in the heap and leave the address space when freed, so
// a setter that read its own released form would fault here.
TEST(DualText, SettersAcceptTheValuesOwnForms) {
    const std::size_t size = 700000;
    std::string narrow(size, 'n');
    // A different last character makes a shortened or shifted copy show up in the comparison.
    narrow[size - 1] = 'z';
    std::wstring wide(narrow.begin(), narrow.end());

    DualText value(wide.c_str());
    value.SetWide(value.Wide());
    EXPECT_EQ(std::wstring(value.Wide()), wide);
    EXPECT_EQ(std::string(value.Narrow()), narrow);

    value.SetNarrow(value.Narrow());
    EXPECT_EQ(std::wstring(value.Wide()), wide);
    EXPECT_EQ(std::string(value.Narrow()), narrow);

    value.SetUtf8(value.Narrow());
    EXPECT_EQ(std::wstring(value.Wide()), wide);

    // The argument is the value's own cached UTF-8 form, the third buffer a setter could release
    // too early.
    value.SetUtf8(value.ToUtf8());
    EXPECT_EQ(std::string(value.Narrow()), narrow);
}

// Without memory for a conversion, on either platform path, a value is left without the forms it
// could not get, rather than written through a block the C runtime refused.
TEST(DualTextWithoutMemory, ConversionsGiveNoFormRatherThanCrash) {
    const ChildResult child = RunSuiteWithoutMemory("DualTextWithoutMemoryChild");
    EXPECT_EQ(0u, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos,
              child.output.find("no memory: nt 1: wide null, utf8 null; nt 0: wide null, utf8 "
                                "null; SetUtf8: wide null, narrow null; ToUtf8: null\n"))
        << child.output;
}

// Runs only in the child started above; nothing after TakeAllMemory may need memory.
TEST(DualTextWithoutMemoryChild, Conversions) {
    // In an ordinary run, taking all memory would break the other tests of the same process.
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    // Built while memory is left, so that SetUtf8 later has old forms to give up; the report must
    // show null for them and not "before".
    DualText value("before");
    if (!TakeAllMemory()) {
        EndChildWithReport("memory could not all be taken\n");
    }
    // The report lives on the stack because a growing string would need the heap.
    char report[256];
    int used = std::snprintf(report, sizeof report, "no memory:");
    for (const bool nt : {true, false}) {
        // The pointers stay raw: TakeWide and TakeNarrow would build strings from the null that is
        // expected here.
        const wchar_t* wide = WideFromUtf8("\xC3\xA9t\xC3\xA9", nt);
        const char* utf8 = Utf8FromWide(L"\xE9t\xE9", nt);
        used += std::snprintf(report + used, sizeof report - used, " nt %d: wide %s, utf8 %s;",
                              nt ? 1 : 0, wide == nullptr ? "null" : "made",
                              utf8 == nullptr ? "null" : "made");
    }
    // ToUtf8 first: SetUtf8 releases the value's forms, which makes room.
    const char* utf8 = value.ToUtf8();
    value.SetUtf8("\xC3\xA9t\xC3\xA9");
    std::snprintf(report + used, sizeof report - used, " SetUtf8: wide %s, narrow %s; ToUtf8: %s\n",
                  value.Wide() == nullptr ? "null" : "set",
                  value.Narrow() == nullptr ? "null" : "set", utf8 == nullptr ? "null" : utf8);
    EndChildWithReport(report);
}

} // namespace
