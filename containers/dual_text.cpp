/*
 * Keeps one text in two owned forms, wide and in the system's ANSI code page, and makes a UTF-8
 * form on request. Each setter builds both forms before Clear frees the old ones, so its argument
 * may point into the object's own text. UTF-8 input is checked first and read as ANSI text if
 * malformed. UTF-8 conversion uses the system on an NT platform and the coder at the end
 * elsewhere. A failed allocation leaves a null pointer in the form concerned.
 */
#include "containers/dual_text.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <windows.h>

namespace {

const UINT utf8CodePage = 65001;
const DWORD ntPlatformId = 2;

// Continuation bytes a lead byte 0xC0 + k requires; 0 marks an invalid lead.
const uint8_t continuationCount[64] = {
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 0, 0,
};

bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The narrower range the byte after some leads must lie in: rejects overlong forms and UTF-16
// surrogates (ED A0..BF).
bool SecondByteAllowed(uint8_t lead, uint8_t next) {
    switch (lead) {
    // Below A0 the three bytes would hold a value that fits in two: E0 9F BF would be 0x7FF.
    case 0xE0:
        return next >= 0xA0;
    case 0xED:
        return next <= 0x9F;
    // Below 90 three bytes would do: F0 8F BF BF would be 0xFFFF.
    case 0xF0:
        return next >= 0x90;
    case 0xF8:
        return next >= 0x88;
    case 0xFC:
        return next >= 0x84;
    default:
        return true;
    }
}

// The count gives the role of a byte: 0 is ASCII, 1 a continuation, 2 to 6 the length of a
// sequence, and 7 stands for FE and FF. E2 is 11100010 and gives 3.
int LeadingOnes(uint8_t byte) {
    int n = 0;
    while (n < 7 && (byte & (0x80 >> n)) != 0) {
        ++n;
    }
    return n;
}

char* NarrowFromWide(const wchar_t* text) {
    // Length -1 converts up to and including the terminator, so n already counts it.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // Zero-filled, so a failed conversion still leaves a terminated text.
    char* narrow = static_cast<char*>(std::calloc(n + 4, 1));
    if (narrow != nullptr) {
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, n + 4, nullptr, nullptr);
    }
    return narrow;
}

wchar_t* CopyWide(const wchar_t* text) {
    const std::size_t length = std::wcslen(text);
    wchar_t* copy = static_cast<wchar_t*>(std::malloc((length + 2) * sizeof(wchar_t)));
    if (copy != nullptr) {
        std::memcpy(copy, text, (length + 1) * sizeof(wchar_t));
    }
    return copy;
}

char* CopyNarrow(const char* text) {
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 2));
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

wchar_t* WideFromNarrow(const char* text) {
    const int limit = static_cast<int>(std::strlen(text)) + 2;
    wchar_t* wide = static_cast<wchar_t*>(std::calloc(limit, sizeof(wchar_t)));
    if (wide != nullptr) {
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, limit);
    }
    return wide;
}

} // namespace

bool IsNtPlatform() {
    OSVERSIONINFOA info;
    // If the version query fails, the platform id stays 0 and the answer is false.
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    static_assert(sizeof(OSVERSIONINFOA) == 148, "the version query expects the 148-byte record");
    GetVersionExA(&info);
    return info.dwPlatformId == ntPlatformId;
}

wchar_t* WideFromUtf8(const char* text, bool ntPlatform) {
    // UTF-8 yields no more wide units than it has bytes: four bytes give at most a pair of units.
    // The byte length plus the terminator is therefore enough.
    const int limit = static_cast<int>(std::strlen(text)) + 2;
    wchar_t* wide = static_cast<wchar_t*>(std::calloc(limit, sizeof(wchar_t)));
    if (wide == nullptr) {
        return nullptr;
    }
    if (ntPlatform) {
        MultiByteToWideChar(utf8CodePage, 0, text, -1, wide, limit);
    } else {
        // The zero-filled buffer matters here, as DecodeUtf8 writes no terminator when it stops at
        // a broken sequence.
        DualText::DecodeUtf8(text, wide, -1);
    }
    return wide;
}

char* Utf8FromWide(const wchar_t* text, bool ntPlatform) {
    if (ntPlatform) {
        const int n = WideCharToMultiByte(utf8CodePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
        char* utf8 = static_cast<char*>(std::calloc(n + 4, 1));
        if (utf8 != nullptr) {
            WideCharToMultiByte(utf8CodePage, 0, text, -1, utf8, n + 4, nullptr, nullptr);
        }
        return utf8;
    }
    // A 16-bit unit takes at most three bytes, and one more is for the terminator.
    char* utf8 = static_cast<char*>(std::calloc(std::wcslen(text) * 3 + 1, 1));
    if (utf8 != nullptr) {
        DualText::EncodeUtf8(text, utf8, -1);
    }
    return utf8;
}

// The pointers are nulled first because SetNarrow calls Clear, which frees them.
DualText::DualText() : wide(nullptr), narrow(nullptr), utf8(nullptr) {
    SetNarrow("");
}

DualText::DualText(const char* text) : wide(nullptr), narrow(nullptr), utf8(nullptr) {
    SetNarrow(text);
}

DualText::DualText(const wchar_t* text) : wide(nullptr), narrow(nullptr), utf8(nullptr) {
    SetWide(text);
}

DualText::~DualText() {
    Clear();
    // Clear leaves utf8 alone, so it is freed separately.
    std::free(utf8);
}

// The narrow form is converted from the wide one, so characters the ANSI code page lacks are lost
// in narrow only. A UTF-8 form made earlier is left as it was until the next ToUtf8.
void DualText::SetWide(const wchar_t* text) {
    char* newNarrow = NarrowFromWide(text);
    wchar_t* newWide = CopyWide(text);
    Clear();
    narrow = newNarrow;
    wide = newWide;
}

void DualText::SetNarrow(const char* text) {
    char* newNarrow = CopyNarrow(text);
    wchar_t* newWide = WideFromNarrow(text);
    Clear();
    narrow = newNarrow;
    wide = newWide;
}

void DualText::SetUtf8(const char* text) {
    // A lone E9 byte, for example, lacks its two continuation bytes and is taken as ANSI text.
    if (!IsUtf8(text)) {
        SetNarrow(text);
        return;
    }
    wchar_t* scratch = WideFromUtf8(text, IsNtPlatform());
    if (scratch == nullptr) {
        Clear();
        return;
    }
    SetWide(scratch);
    std::free(scratch);
}

const char* DualText::ToUtf8() {
    // The object owns the result, so a pointer from an earlier call is invalid from here on.
    std::free(utf8);
    utf8 = Utf8FromWide(wide != nullptr ? wide : L"", IsNtPlatform());
    return utf8;
}

void DualText::Clear() {
    std::free(narrow);
    narrow = nullptr;
    std::free(wide);
    wide = nullptr;
}

bool DualText::IsUtf8(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
        const uint8_t lead = *p++;
        if (lead < 0x80) {
            continue;
        }
        if (lead < 0xC0) {
            return false;
        }
        // C0 and C1 are refused because they could only encode values below 0x80, which take one
        // byte.
        const int required = continuationCount[lead - 0xC0];
        // *p may be the terminator here. SecondByteAllowed can let it through, but the
        // continuation test below then rejects it.
        if (required == 0 || !SecondByteAllowed(lead, *p)) {
            return false;
        }
        // Each byte is tested before the next is read, so the scan never passes the terminator.
        for (int k = 0; k < required; ++k) {
            if (!IsContinuation(*p++)) {
                return false;
            }
        }
    }
    return true;
}

// A negative length means up to the terminator. destination needs room for three bytes per unit,
// and the returned count includes a terminator that was met.
int32_t DualText::EncodeUtf8(const wchar_t* source, char* destination, int32_t length) {
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    int32_t written = 0;
    for (int32_t read = 0; length < 0 || read < length;) {
        const uint16_t u = static_cast<uint16_t>(source[read++]);
        if (u < 0x80) {
            out[written++] = static_cast<uint8_t>(u);
        } else if (u < 0x800) {
            out[written++] = static_cast<uint8_t>(0xC0 | (u >> 6));
            out[written++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            // 0x20AC splits into 2, 2 and 0x2C, giving E2 82 AC.
            out[written++] = static_cast<uint8_t>(0xE0 | (u >> 12));
            out[written++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            out[written++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
        // Tested after writing, so the terminator is copied too.
        if (u == 0) {
            break;
        }
    }
    return written;
}

int32_t DualText::DecodeUtf8(const char* source, wchar_t* destination, int32_t length) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(source);
    const uint8_t* const end = length < 0 ? nullptr : p + length;
    int32_t written = 0;
    while (end == nullptr || p < end) {
        const uint8_t lead = *p++;
        const int n = LeadingOnes(lead);
        // Stray continuation bytes and FE or FF are skipped without output.
        if (n == 1 || n == 7) {
            continue;
        }
        uint32_t value = lead;
        if (n > 1) {
            // Keeps the lead's payload bits, then adds six per continuation byte. For E2 82 AC the
            // mask is 0x0F: 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 0x20AC.
            value = lead & ((1u << (7 - n)) - 1);
            for (int k = 1; k < n; ++k) {
                // The end is checked before the byte is read; without an end, the terminator fails
                // the continuation test and stops the scan.
                if ((end != nullptr && p >= end) || !IsContinuation(*p)) {
                    return written;
                }
                value = value * 64 + (*p++ & 0x3F);
            }
        }
        // Such a value does not fit in one 16-bit unit, so a question mark takes its place.
        if (value > 0xFFFF) {
            value = '?';
        }
        destination[written++] = static_cast<wchar_t>(value);
        if (value == 0) {
            break;
        }
    }
    return written;
}
