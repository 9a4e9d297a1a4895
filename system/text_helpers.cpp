/*
 * Copies, trims and rewrites narrow texts. The functions that edit a text in place never lengthen
 * it, so they need no buffer size, while CopyBounded must be told the room in its destination.
 * MakeFileNameSafe works character by character: UserReplacement offers the user's choice first,
 * and DefaultFileNameReplacement steps in only where that gave nothing.
 */
#include "system/text_helpers.h"

#include <cstring>

void CopyBounded(char* destination, const char* source, std::size_t size) {
    // size must be at least 1. With size 4, "abcdef" becomes "abc", while "abc" fits whole with
    // its terminator.
    const std::size_t length = std::strlen(source);
    if (length < size) {
        std::memcpy(destination, source, length + 1);
        return;
    }
    std::memcpy(destination, source, size - 1);
    destination[size - 1] = '\0';
}

void TrimSpaces(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') {
        text[--length] = '\0';
    }
    std::size_t first = 0;
    while (text[first] == ' ') {
        ++first;
    }
    if (first > 0) {
        // length no longer counts the trailing spaces, and the + 1 takes the terminator along: for
        // "  ab" 3 bytes move.
        std::memmove(text, text + first, length - first + 1);
    }
}

void EscapeLineBreaks(char* text) {
    for (char* at = text; *at != '\0'; ++at) {
        if (at[0] == '\r' && at[1] == '\n') {
            // Two characters replace two, so the text keeps its length; a lone \r or \n stays.
            at[0] = '\\';
            at[1] = 'n';
        }
    }
}

void UnescapeLineBreaks(char* text) {
    for (char* at = text; *at != '\0'; ++at) {
        if (at[0] == '\\' && at[1] == 'n') {
            at[0] = '\r';
            at[1] = '\n';
        }
    }
}

void CollapseBackslashes(char* text, bool skipFirstTwo) {
    std::size_t length = std::strlen(text);
    std::size_t at = 0;
    if (skipFirstTwo) {
        if (length < 2) {
            return;
        }
        at = 2;
    }
    // Written as at + 1 < length because length - 1 would wrap round for an empty text.
    for (; at + 1 < length; ++at) {
        if (text[at] == '\\' && text[at + 1] == '\\') {
            std::memmove(text + at, text + at + 1, length - at);
            --length;
        }
    }
}

void RemoveSpacesBeforeBackslash(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0';) {
        if (*in != ' ') {
            *out++ = *in++;
            continue;
        }
        const char* runEnd = in;
        while (*runEnd == ' ') {
            ++runEnd;
        }
        // Only a run of spaces that ends at a backslash is dropped: "a  \b c " becomes "a\b c ".
        if (*runEnd != '\\') {
            // out trails in within the same buffer, so the two ranges may overlap.
            std::memmove(out, in, runEnd - in);
            out += runEnd - in;
        }
        in = runEnd;
    }
    *out = '\0';
}

void DefaultFileNameReplacement(const char* character, char* replacement) {
    if (replacement[0] != '\0') {
        return;
    }
    const char* built = nullptr;
    switch (*character) {
    case '"':
        built = "'";
        break;
    case '>':
        built = "\xBB";
        break;
    case '<':
        built = "\xAB";
        break;
    case '?':
        built = "\xBF";
        break;
    case ':':
        built = ";";
        break;
    case '\\':
    case '/':
    case '*':
    case '|':
        built = "-";
        break;
    default:
        return;
    }
    std::strcpy(replacement, built);
}

namespace {
// The first character of the replace item whose find item matches character, or 0.
char UserReplacement(char character, const NarrowTextList& findList,
                     const NarrowTextList& replaceList) {
    for (int32_t k = 0; k < findList.count && k < replaceList.count; ++k) {
        const NarrowText* find = findList.ItemAt(k);
        const NarrowText* replace = replaceList.ItemAt(k);
        if (find == nullptr || replace == nullptr) {
            continue;
        }
        // A find item counts by its first character alone, except "[Space]", which stands for ' '
        // and not for '['.
        const bool matches = std::strcmp(find->Text(), "[Space]") == 0
                                 ? character == ' '
                                 : find->Text()[0] == character;
        if (matches) {
            // The first matching pair wins. An empty replace item gives 0, which the caller takes
            // as no choice, so the default applies.
            return replace->Text()[0];
        }
    }
    return '\0';
}
} // namespace

void MakeFileNameSafe(char* text, const NarrowTextList* findList, const NarrowTextList* replaceList,
                      bool keepBackslashes) {
    std::size_t length = std::strlen(text);
    for (std::size_t at = 0; at < length; ++at) {
        char replacement[2] = "";
        if (findList != nullptr && replaceList != nullptr) {
            replacement[0] = UserReplacement(text[at], *findList, *replaceList);
        }
        DefaultFileNameReplacement(&text[at], replacement);
        // Checked after both replacements, so it overrules the user's choice for a backslash as
        // well.
        if (keepBackslashes && text[at] == '\\') {
            replacement[0] = '\0';
        }
        if (replacement[0] != '\0') {
            text[at] = replacement[0];
        }
    }
    // Runs last, so it also catches dots that a replacement put at the end. Without user lists
    // "a/b: c." ends as "a-b; c".
    while (length > 0 && text[length - 1] == '.') {
        text[--length] = '\0';
    }
}
