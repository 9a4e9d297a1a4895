/*
 * Exercises the narrow-string helpers that edit text in place or fill a caller-sized buffer:
 * bounded copy, trimming, line-break escaping, backslash collapsing, space removal and file name
 * clean-up. Most tests walk a table of input and expected strings and pass each row through
 * RunInPlace, which copies the input into a GuardedBuffer and hands back the edited text as a
 * std::string. Helpers that take more than the text are wrapped in a lambda that binds the extra
 * arguments. CopyBounded and DefaultFileNameReplacement do not edit their input, so their tests
 * set up their own destinations.
 */
#include "system/text_helpers.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/guarded_buffer.h"

namespace {
struct InPlaceCase {
    const char* input;
    const char* expected;
};

// Runs an in-place function on a copy of input held in a buffer of exactly its own size,
// followed by an inaccessible page, so any write past the terminator faults.
template <typename Function> std::string RunInPlace(Function function, const char* input) {
    // The extra byte is for the terminator: "abc" gets four bytes. No room is left for growth, so
    // a helper run this way must never make the text longer, even for a moment.
    GuardedBuffer buffer(std::strlen(input) + 1);
    char* text = static_cast<char*>(buffer.data());
    std::memcpy(text, input, buffer.size());
    function(text);
    // The std::string is built before the buffer is destroyed, so the result outlives it. It also
    // makes EXPECT_EQ compare characters rather than pointers.
    return text;
}
} // namespace

TEST(CopyBounded, CopiesWholeUpToSizeMinusOneAndCutsLongerSources) {
    struct Case {
        const char* source;
        std::size_t size;
        const char* expected;
    } cases[] = {
        {"abcd", 5, "abcd"}, // exactly size - 1 characters
        {"abcde", 5, "abcd"}, {"abcdefghij", 5, "abcd"}, {"", 5, ""}, {"xyz", 1, ""},
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer(c.size);
        char* destination = static_cast<char*>(buffer.data());
        // The filler makes a missing terminator visible. For size 1 the only byte has to become
        // the terminator, and no character of "xyz" fits.
        std::memset(destination, 'Z', c.size);
        CopyBounded(destination, c.source, c.size);
        EXPECT_STREQ(c.expected, destination) << c.source << " into " << c.size;
    }
}

TEST(CopyBounded, ShortSourceLeavesBytesAfterTerminatorAlone) {
    char destination[8];
    std::memset(destination, 'Z', sizeof destination);
    CopyBounded(destination, "ab", sizeof destination);
    // Both strings are built with an explicit length because a comparison of C strings would stop
    // at the NUL. Two letters, the terminator and five untouched 'Z' make 8, so the rest is not
    // zero-filled as strncpy would do.
    EXPECT_EQ(std::string("ab\0ZZZZZ", 8), std::string(destination, sizeof destination));
}

TEST(TrimSpaces, RemovesOnlyLeadingAndTrailingSpaces) {
    // Only the space character counts. A tab ends the trimming, so " \t abc \t " loses its
    // outermost spaces and keeps the ones inside the tabs.
    const InPlaceCase cases[] = {
        {"", ""},
        {"    ", ""},
        {"abc", "abc"},
        {"  abc", "abc"},
        {"abc   ", "abc"},
        {"  a b  c  ", "a b  c"},
        {"\tabc\t", "\tabc\t"},
        {" \t abc \t ", "\t abc \t"},
    };
    for (const InPlaceCase& c : cases) {
        EXPECT_EQ(c.expected, RunInPlace(TrimSpaces, c.input)) << '"' << c.input << '"';
    }
}

TEST(LineBreaks, EscapeAndUnescapeKeepTheLength) {
    // CR LF and backslash plus 'n' are two bytes each, which is why the exchange can be done in
    // place. In "\r\r\n" the first CR is followed by another CR and stays; the second one forms
    // the pair.
    const InPlaceCase escapes[] = {
        {"a\r\nb\r\n", "a\\nb\\n"},
        {"a\rb\nc\n\r", "a\rb\nc\n\r"}, // only the pair in this order is a line break
        {"\r\r\n", "\r\\n"},
        {"", ""},
    };
    for (const InPlaceCase& c : escapes) {
        EXPECT_EQ(c.expected, RunInPlace(EscapeLineBreaks, c.input));
    }
    // A doubled backslash is no escape for a single one: in two backslashes plus 'n' the first
    // stays and the second joins the 'n' as a line break. The match is case-sensitive, and a
    // backslash at the very end has nothing to pair with.
    const InPlaceCase unescapes[] = {
        {"a\\nb\\n", "a\r\nb\r\n"},
        {"\\\\n", "\\\r\n"},
        {"\\N\\", "\\N\\"},
        {"n\\", "n\\"},
    };
    for (const InPlaceCase& c : unescapes) {
        EXPECT_EQ(c.expected, RunInPlace(UnescapeLineBreaks, c.input));
    }
}

TEST(LineBreaks, UnescapeUndoesEscapeUnlessTheTextHeldBackslashN) {
    const char* plain = "first line\r\nsecond \\ line\r\n\r\nend";
    EXPECT_EQ(plain, RunInPlace(
                         [](char* text) {
                             EscapeLineBreaks(text);
                             UnescapeLineBreaks(text);
                         },
                         plain));
    // The backslash and 'n' of "C:\new" were in the text before escaping, and unescaping cannot
    // tell them from an escaped break, so the path comes back split by CR LF.
    EXPECT_EQ("C:\r\new", RunInPlace(
                              [](char* text) {
                                  EscapeLineBreaks(text);
                                  UnescapeLineBreaks(text);
                              },
                              "C:\\new"));
}

TEST(CollapseBackslashes, RunsKeepHalfRoundedUp) {
    // A run of n backslashes shrinks to (n + 1) / 2: 1 and 2 give 1, 3 and 4 give 2, 5 gives 3. A
    // single separator therefore survives.
    const InPlaceCase cases[] = {
        {"", ""},
        {"\\", "\\"},
        {"a\\\\b", "a\\b"},
        {"a\\\\\\b", "a\\\\b"},
        {"a\\\\\\\\b", "a\\\\b"},
        {"\\\\\\\\\\", "\\\\\\"},
        {"c:\\\\x\\\\", "c:\\x\\"},
        {"\\\\server\\\\share", "\\server\\share"},
    };
    for (const InPlaceCase& c : cases) {
        EXPECT_EQ(c.expected, RunInPlace([](char* t) { CollapseBackslashes(t, false); }, c.input))
            << c.input;
    }
}

TEST(CollapseBackslashes, SkipFirstTwoKeepsTheNetworkPathPrefix) {
    // The first two characters are passed over whatever they are, as "ab" shows, and runs are
    // counted from the third. After the prefix a pair still becomes one and a run of four becomes
    // two. Texts shorter than two characters check that the skip stops at the terminator.
    const InPlaceCase cases[] = {
        {"", ""},
        {"\\", "\\"},
        {"\\\\", "\\\\"},
        {"\\\\server\\\\share\\\\\\\\x", "\\\\server\\share\\\\x"},
        {"ab\\\\c", "ab\\c"},
    };
    for (const InPlaceCase& c : cases) {
        EXPECT_EQ(c.expected, RunInPlace([](char* t) { CollapseBackslashes(t, true); }, c.input))
            << c.input;
    }
}

TEST(RemoveSpacesBeforeBackslash, RemovesWholeRunsOnlyBeforeABackslash) {
    const InPlaceCase cases[] = {
        {"", ""},
        {"c:\\music  \\album \\x y.mp3", "c:\\music\\album\\x y.mp3"},
        {"   \\", "\\"},
        {"a  b \\ c ", "a  b\\ c "},
        {"a \\ \\ \\", "a\\\\\\"},
        {"trailing  ", "trailing  "},
    };
    for (const InPlaceCase& c : cases) {
        EXPECT_EQ(c.expected, RunInPlace(RemoveSpacesBeforeBackslash, c.input)) << c.input;
    }
}

TEST(DefaultFileNameReplacement, ReplacesTheCharactersWindowsRefusesInNames) {
    const struct {
        char character;
        const char* expected;
    } cases[] = {
        {'"', "'"},  {'>', "\xBB"}, {'<', "\xAB"}, {'?', "\xBF"}, {':', ";"},
        {'\\', "-"}, {'/', "-"},    {'*', "-"},    {'|', "-"},    {'a', ""},
        {' ', ""},   {'.', ""},     {'\'', ""},    {'\xBF', ""},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh buffer, because a replacement left by an earlier row would be
        // kept, as the next test shows.
        char replacement[8] = "";
        // The address of a lone char is passed, with no terminator promised after it, so the
        // function may read just that one character.
        DefaultFileNameReplacement(&c.character, replacement);
        EXPECT_STREQ(c.expected, replacement) << c.character;
    }
}

TEST(DefaultFileNameReplacement, LeavesAnExistingReplacementAlone) {
    const char colon = ':';
    char replacement[8] = "_";
    DefaultFileNameReplacement(&colon, replacement);
    EXPECT_STREQ("_", replacement);
}

namespace {
struct SafeNameCase {
    const char* input;
    bool keepBackslashes;
    const char* expected;
};

// Appends in order, which matters because an item in the find list is paired with the item at the
// same position in the replace list.
void Fill(NarrowTextList& list, std::initializer_list<const char*> items) {
    for (const char* item : items) {
        list.Add(item);
    }
}
} // namespace

TEST(MakeFileNameSafe, BuiltInReplacementsAndTrailingFullStops) {
    // Only the last unbroken run of full stops is cut: in "a.b. ." the space ends it, and a name
    // of nothing but full stops ends up empty. Keeping backslashes does not spare the drive colon.
    // The literal with \xAB is split because the following 'b' would be read as another hex digit.
    const SafeNameCase cases[] = {
        {"What? Now: live", false, "What\xBF Now; live"},
        {"a<b>\"c\"", false,
         "a\xAB"
         "b\xBB'c'"},
        {"AC/DC|x*y\\z", false, "AC-DC-x-y-z"},
        {"The End...", false, "The End"},
        {"...", false, ""},
        {"a.b. .", false, "a.b. "},
        {"C:\\Music\\Who?\\", true, "C;\\Music\\Who\xBF\\"},
        {"C:\\Music\\", false, "C;-Music-"},
        {"", false, ""},
    };
    for (const SafeNameCase& c : cases) {
        EXPECT_EQ(c.expected, RunInPlace(
                                  [&c](char* text) {
                                      MakeFileNameSafe(text, nullptr, nullptr, c.keepBackslashes);
                                  },
                                  c.input))
            << c.input;
    }
}

TEST(MakeFileNameSafe, UserTableComesFirstAndUsesOneCharacterOfEachSide) {
    NarrowTextList find;
    NarrowTextList replace;
    // "?" gets a user replacement; "[Space]" stands for a space; "xyz" matches "x" only;
    // "\\" would be replaced but keepBackslashes wins; "e" has no replace item.
    Fill(find, {"?", "[Space]", "xyz", "\\", "e"});
    Fill(replace, {"!!", "_", "Q", "+"});
    // In the first row '?' and the spaces use the user table, ':' is not in it and falls back to
    // the built-in ';', and the final full stop is still cut. The 'e' without a partner stays as
    // it is.
    const SafeNameCase cases[] = {
        {"Who? Me: yes.", false, "Who!_Me;_yes"},
        {"xyz y z", false, "Qyz_y_z"},
        {"a\\b", false, "a+b"},
        {"C:\\a b\\e?", true, "C;\\a_b\\e!"},
    };
    for (const SafeNameCase& c : cases) {
        EXPECT_EQ(c.expected, RunInPlace(
                                  [&](char* text) {
                                      MakeFileNameSafe(text, &find, &replace, c.keepBackslashes);
                                  },
                                  c.input))
            << c.input;
    }
}

TEST(MakeFileNameSafe, UserTableNeedsBothLists) {
    NarrowTextList find;
    Fill(find, {"[Space]", "a"});
    // With either list missing the other is ignored, so the space and 'a' stay, while '?' still
    // gets its built-in replacement.
    EXPECT_EQ("a b\xBF",
              RunInPlace([&](char* t) { MakeFileNameSafe(t, &find, nullptr, false); }, "a b?"));
    EXPECT_EQ("a b\xBF",
              RunInPlace([&](char* t) { MakeFileNameSafe(t, nullptr, &find, false); }, "a b?"));
}
