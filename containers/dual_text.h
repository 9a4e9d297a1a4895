#pragma once

#include <cstddef>
#include <cstdint>

// One text held at once as UTF-16 and as ANSI, with a UTF-8 copy made on request. Tag elements
// exchanged with the input codecs point to these records, so the layout is fixed and the buffers
// come from the process's one C runtime (malloc/free). Copies are deleted: a copied record would
// release the same buffers twice.
struct DualText {
    wchar_t* wide;
    char* narrow;
    // Cache of the last ToUtf8; setters and Clear leave it alone, so it may be stale.
    char* utf8;

    DualText();
    explicit DualText(const char* text);
    explicit DualText(const wchar_t* text);
    ~DualText();
    DualText(const DualText&) = delete;
    DualText& operator=(const DualText&) = delete;

    // The source may be one of the value's own forms: the new forms are built before the old
    // ones are released. A form the process has no memory for is left null.
    void SetWide(const wchar_t* text);
    void SetNarrow(const char* text);
    // Decoded as UTF-8 when IsUtf8 accepts the bytes, taken as ANSI otherwise. Without memory
    // to decode into, both forms are left null.
    void SetUtf8(const char* text);
    // Valid until the next ToUtf8 or destruction. A cleared value gives the empty string; null
    // when the process has no memory for the UTF-8 form.
    const char* ToUtf8();
    const wchar_t* Wide() const { return wide; }
    const char* Narrow() const { return narrow; }
    void Clear();

    // Accepts five- and six-byte forms and values above U+10FFFF; rejects overlong forms,
    // UTF-16 surrogates and truncated sequences.
    static bool IsUtf8(const char* text);
    // Each UTF-16 unit is encoded alone (a surrogate pair becomes two three-byte sequences).
    // A negative length means up to and including the terminator, which is then written and
    // counted. The destination needs three bytes per wide character plus one. Returns the bytes
    // written.
    static int32_t EncodeUtf8(const wchar_t* source, char* destination, int32_t length);
    // Values above U+FFFF become '?'. Stops without a terminator at the first bad continuation
    // byte. A negative length means up to and including the terminator. Returns the wide
    // characters written.
    static int32_t DecodeUtf8(const char* source, wchar_t* destination, int32_t length);
};

static_assert(sizeof(DualText) == 12, "DualText layout is shared with codecs");
static_assert(offsetof(DualText, wide) == 0, "DualText layout is shared with codecs");
static_assert(offsetof(DualText, narrow) == 4, "DualText layout is shared with codecs");
static_assert(offsetof(DualText, utf8) == 8, "DualText layout is shared with codecs");

// The platform test SetUtf8 and ToUtf8 ask on every call: the NT family converts UTF-8 through
// the system, other systems through EncodeUtf8/DecodeUtf8.
bool IsNtPlatform();

// The conversion steps of SetUtf8 and ToUtf8 with the platform answer given, so that both paths
// can be run on any system. Both return a malloc'd, NUL-terminated buffer the caller frees, or
// null when the C runtime refuses it.
wchar_t* WideFromUtf8(const char* text, bool ntPlatform);
char* Utf8FromWide(const wchar_t* text, bool ntPlatform);
