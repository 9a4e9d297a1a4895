#include "codec/tag_journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include <windows.h>

#include "codec/tag_element.h"
#include "system/file_calls.h"
#include "system/file_operations.h"
#include "system/side_files.h"

namespace {

constexpr char journalMagic[8] = {'S', 'W', 'X', 'T', 'A', 'G', 'S', 0x1A};
constexpr uint32_t journalVersion = 2;
// The slot for what a failed update left in the file: a fingerprint and its check, written in
// place after the journal was made, so the journal's checksum counts it as zeros.
constexpr std::size_t slotOffset = 8 + 3 * 4 + 8;
constexpr std::size_t slotSize = 16;
constexpr std::size_t headerSize = slotOffset + slotSize;
constexpr std::size_t checksumSize = 8;
// An element's flags and dataLength, before any of its texts.
constexpr std::size_t minimumElementSize = 8;
// The reason a journal is refused when the process cannot hold what it reads back.
const char* const noMemoryToRead = "there is not enough memory to read it";

// Blocks of the C runtime: what the journal sizes by a codec's word or a file's size is taken
// from malloc, whose refusal is a null pointer, never a throw out of the host's call.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

// Which parts of an element the journal holds.
enum ElementFlag : uint32_t {
    hasName = 1u << 0,
    hasValue = 1u << 1,
    hasData = 1u << 2, // the payload pointer was set
};
// The three forms of a text, each flagged at its own bit: name forms from bit 8, value forms
// from bit 12.
constexpr uint32_t nameForms = 8, valueForms = 12;
enum Form { wideForm = 0, narrowForm = 1, utf8Form = 2 };

// A word hash in four lanes, so that a cover of megabytes costs a fraction of a millisecond:
// enough to tell a journal cut short or damaged from a whole one.
class JournalHash {
public:
    void Put(const void* data, std::size_t size) { Add(data, size); }
    void Add(const void* data, std::size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        while (size > 0 && pending_ > 0) {
            block_[pending_++] = *bytes++;
            --size;
            if (pending_ == sizeof block_) {
                Mix(block_);
                pending_ = 0;
            }
        }
        for (; size >= sizeof block_; size -= sizeof block_, bytes += sizeof block_) {
            Mix(bytes);
        }
        std::memcpy(block_, bytes, size);
        pending_ += size;
    }
    uint64_t Finish() {
        std::memset(block_ + pending_, 0, sizeof block_ - pending_);
        Mix(block_);
        uint64_t hash = length_;
        for (const uint64_t lane : lanes_) {
            hash = (hash ^ lane) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 31;
        }
        return hash;
    }

private:
    void Mix(const uint8_t* block) {
        for (int k = 0; k < 4; ++k) {
            uint64_t word;
            std::memcpy(&word, block + 8 * k, 8);
            uint64_t& lane = lanes_[k];
            lane = (lane ^ word) * 0xFF51AFD7ED558CCDull;
            lane ^= lane >> 29;
        }
        length_ += sizeof block_;
    }

    uint64_t lanes_[4] = {1, 2, 3, 4};
    uint64_t length_ = 0;
    uint8_t block_[32] = {};
    std::size_t pending_ = 0;
};

// Whether size bytes at address are committed memory this process may read: a codec's list may
// point anywhere, and reading through it must not end the host.
bool Readable(const void* address, std::size_t size) {
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    auto at = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = at + size;
    if (size == 0) {
        return true;
    }
    if (at == 0 || end < at) {
        return false;
    }
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0 ||
            info.State != MEM_COMMIT || (info.Protect & readable) == 0 ||
            (info.Protect & PAGE_GUARD) != 0) {
            return false;
        }
        at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// The length in units of a terminated text in a codec's memory; false when it runs into memory
// that cannot be read or past the journal's bound.
template <class Unit> bool ReadableText(const Unit* text, uint32_t& length) {
    length = 0;
    for (const Unit* at = text;; ++at) {
        // Checked a page at a time: a text ends within a page or goes on into the next.
        const uintptr_t address = reinterpret_cast<uintptr_t>(at);
        if ((address & 0xFFF) == 0 || at == text) {
            const std::size_t toPageEnd = 0x1000 - (address & 0xFFF);
            if (!Readable(at, toPageEnd < sizeof(Unit) ? sizeof(Unit) : toPageEnd)) {
                return false;
            }
        }
        if (*at == 0) {
            return true;
        }
        if (++length > journalSizeLimit / sizeof(Unit)) {
            return false;
        }
    }
}

// Little-endian numbers into a sink: the journal's stream, or a hash alone.
template <class Sink> void Put32(Sink& out, uint32_t value) {
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) {
        bytes[k] = uint8_t(value >> (8 * k));
    }
    out.Put(bytes, 4);
}

template <class Sink> void Put64(Sink& out, uint64_t value) {
    Put32(out, uint32_t(value));
    Put32(out, uint32_t(value >> 32));
}

// One element of a codec's list as it will be written: the forms present and their lengths.
struct ElementParts {
    const TagElement* element = nullptr;
    uint32_t flags = 0;
    uint32_t lengths[2][3] = {}; // [name, value][form], in units
    uint64_t size = 0;           // in the journal
};

const void* FormOf(const DualText* text, int form) {
    return form == wideForm     ? static_cast<const void*>(text->wide)
           : form == narrowForm ? static_cast<const void*>(text->narrow)
                                : static_cast<const void*>(text->utf8);
}

// Fills parts from the text's forms; false when the record or a form cannot be read.
bool MeasureText(const DualText* text, uint32_t formBit, uint32_t (&lengths)[3],
                 ElementParts& parts) {
    if (!Readable(text, sizeof *text)) {
        return false;
    }
    for (int form = 0; form < 3; ++form) {
        const void* units = FormOf(text, form);
        if (units == nullptr) {
            continue;
        }
        const bool read = form == wideForm
                              ? ReadableText(static_cast<const wchar_t*>(units), lengths[form])
                              : ReadableText(static_cast<const char*>(units), lengths[form]);
        if (!read) {
            return false;
        }
        parts.flags |= 1u << (formBit + form);
        parts.size += 4 + uint64_t(lengths[form]) * (form == wideForm ? 2 : 1);
    }
    return true;
}

bool MeasureElement(const void* item, ElementParts& parts) {
    const TagElement* element = static_cast<const TagElement*>(item);
    if (!Readable(element, sizeof *element)) {
        return false;
    }
    parts.element = element;
    parts.size = minimumElementSize;
    if (element->name != nullptr) {
        parts.flags |= hasName;
        if (!MeasureText(element->name, nameForms, parts.lengths[0], parts)) {
            return false;
        }
    }
    if (element->value != nullptr) {
        parts.flags |= hasValue;
        if (!MeasureText(element->value, valueForms, parts.lengths[1], parts)) {
            return false;
        }
    }
    if (element->data != nullptr) {
        parts.flags |= hasData;
        if (element->dataLength > 0) {
            if (!Readable(element->data, uint32_t(element->dataLength))) {
                return false;
            }
            parts.size += uint32_t(element->dataLength);
        }
    }
    return true;
}

// The journal's bytes on their way to the file: small parts gathered, payloads written from the
// codec's memory as they are, everything hashed on the way. Its buffer comes from the C runtime,
// so that a process short of memory refuses the journal rather than throwing out of the host's
// call.
class JournalStream {
public:
    explicit JournalStream(HANDLE file)
        : file_(file), buffer_(static_cast<uint8_t*>(std::malloc(gatherSize))),
          ok_(buffer_ != nullptr) {}
    ~JournalStream() { std::free(buffer_); }
    JournalStream(const JournalStream&) = delete;
    JournalStream& operator=(const JournalStream&) = delete;

    void Put(const void* data, std::size_t size) {
        hash_.Add(data, size);
        if (also_ != nullptr) {
            also_->Add(data, size);
        }
        if (used_ + size > gatherSize) {
            Drain();
        }
        if (size >= gatherSize) {
            WriteOut(static_cast<const uint8_t*>(data), size);
        } else if (ok_) {
            std::memcpy(buffer_ + used_, data, size);
            used_ += size;
        }
    }
    // What is put from now on is also hashed into also (null: no longer).
    void Tee(JournalHash* also) { also_ = also; }
    // The checksum last, then everything out; false when a write failed or there was no buffer.
    bool Finish() {
        const uint64_t sum = hash_.Finish();
        uint8_t bytes[8];
        for (int k = 0; k < 8; ++k) {
            bytes[k] = uint8_t(sum >> (8 * k));
        }
        if (used_ + sizeof bytes > gatherSize) {
            Drain();
        }
        if (ok_) {
            std::memcpy(buffer_ + used_, bytes, sizeof bytes);
            used_ += sizeof bytes;
        }
        Drain();
        return ok_;
    }
    bool HasBuffer() const { return buffer_ != nullptr; }

private:
    static constexpr std::size_t gatherSize = 64u << 10;

    void Drain() {
        WriteOut(buffer_, used_);
        used_ = 0;
    }
    // A write that takes part of its bytes goes on with the rest: on a full volume the next
    // one says so.
    void WriteOut(const uint8_t* data, std::size_t size) {
        while (ok_ && size > 0) {
            const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
            DWORD written = 0;
            ok_ = CallWriteFile(file_, data, chunk, &written) && written > 0;
            data += written;
            size -= written;
        }
    }

    HANDLE file_;
    JournalHash hash_;
    JournalHash* also_ = nullptr;
    uint8_t* buffer_;
    std::size_t used_ = 0;
    bool ok_;
};

template <class Sink>
void PutText(Sink& out, const DualText* text, const uint32_t (&lengths)[3], uint32_t flags,
             uint32_t formBit) {
    for (int form = 0; form < 3; ++form) {
        if (flags & (1u << (formBit + form))) {
            Put32(out, lengths[form]);
            out.Put(FormOf(text, form), std::size_t(lengths[form]) * (form == wideForm ? 2 : 1));
        }
    }
}

// One measured element as the journal holds it; the same bytes make a list's fingerprint.
template <class Sink> void PutElement(Sink& out, const ElementParts& element) {
    Put32(out, element.flags);
    Put32(out, uint32_t(element.element->dataLength));
    if (element.flags & hasName) {
        PutText(out, element.element->name, element.lengths[0], element.flags, nameForms);
    }
    if (element.flags & hasValue) {
        PutText(out, element.element->value, element.lengths[1], element.flags, valueForms);
    }
    if ((element.flags & hasData) && element.element->dataLength > 0) {
        out.Put(element.element->data, uint32_t(element.element->dataLength));
    }
}

// The check beside a fingerprint in the slot: a slot torn or never written does not pass.
uint64_t SlotCheck(uint64_t fingerprint) {
    JournalHash check;
    check.Put("fingerprint", 11);
    Put64(check, fingerprint);
    return check.Finish();
}

uint32_t Get32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint64_t Get64(const uint8_t* at) {
    return uint64_t(Get32(at)) | uint64_t(Get32(at + 4)) << 32;
}

// Reads the journal's bytes through a bounded cursor.
class JournalReader {
public:
    JournalReader(const uint8_t* data, std::size_t size) : at_(data), left_(size) {}
    bool Take(std::size_t size, const uint8_t*& out) {
        if (size > left_) {
            return false;
        }
        out = at_;
        at_ += size;
        left_ -= size;
        return true;
    }
    bool Take32(uint32_t& value) {
        const uint8_t* at;
        if (!Take(4, at)) {
            return false;
        }
        value = Get32(at);
        return true;
    }
    bool AtEnd() const { return left_ == 0; }
    const uint8_t* Here() const { return at_; }
    std::size_t Left() const { return left_; }

private:
    const uint8_t* at_;
    std::size_t left_;
};

// A text with exactly the forms the journal holds, each a malloc'd copy as a codec would have
// made it. Null when the journal's bytes do not make one, or, with noMemory set, when the process
// has no memory for it.
DualText* ReadText(JournalReader& in, uint32_t flags, uint32_t formBit, bool& noMemory) {
    DualText* text = NewTagText();
    if (text == nullptr) {
        noMemory = true;
        return nullptr;
    }
    // Only the forms the codec had filled: none of the empty ones a new text starts with.
    text->Clear();
    for (int form = 0; form < 3; ++form) {
        if ((flags & (1u << (formBit + form))) == 0) {
            continue;
        }
        const std::size_t unit = form == wideForm ? 2 : 1;
        uint32_t length = 0;
        const uint8_t* units;
        if (!in.Take32(length) || length > journalSizeLimit || !in.Take(length * unit, units)) {
            DeleteTagText(text);
            return nullptr;
        }
        void* copy = std::calloc(std::size_t(length) + 1, unit);
        if (copy == nullptr) {
            DeleteTagText(text);
            noMemory = true;
            return nullptr;
        }
        std::memcpy(copy, units, length * unit);
        if (form == wideForm) {
            text->wide = static_cast<wchar_t*>(copy);
        } else if (form == narrowForm) {
            text->narrow = static_cast<char*>(copy);
        } else {
            text->utf8 = static_cast<char*>(copy);
        }
    }
    return text;
}

// The same for an element.
TagElement* ReadElement(JournalReader& in, bool& noMemory) {
    uint32_t flags = 0, dataLength = 0;
    if (!in.Take32(flags) || !in.Take32(dataLength)) {
        return nullptr;
    }
    TagElement* element = static_cast<TagElement*>(std::calloc(1, sizeof(TagElement)));
    if (element == nullptr) {
        noMemory = true;
        return nullptr;
    }
    bool ok = true;
    if (flags & hasName) {
        element->name = ReadText(in, flags, nameForms, noMemory);
        ok = element->name != nullptr;
    }
    if (ok && (flags & hasValue)) {
        element->value = ReadText(in, flags, valueForms, noMemory);
        ok = element->value != nullptr;
    }
    element->dataLength = int32_t(dataLength);
    if (ok && (flags & hasData)) {
        const uint8_t* bytes;
        const std::size_t size = int32_t(dataLength) > 0 ? dataLength : 0;
        ok = in.Take(size, bytes);
        if (ok) {
            element->data = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
            noMemory = element->data == nullptr;
            ok = !noMemory;
        }
        if (ok) {
            std::memcpy(element->data, bytes, size);
        }
    }
    if (!ok) {
        FreeTagElement(element);
        std::free(element);
        return nullptr;
    }
    return element;
}

} // namespace

TagJournal::TagJournal(const char* path) : TagJournal(path, MakeFileKey(path)) {}

TagJournal::TagJournal(const char* path, const FileKey& key)
    : key_(key), file_(), journal_(), temporary_() {
    const DWORD length = GetFullPathNameA(path, pathBufferSize, file_, nullptr);
    named_ = length > 0 && length < DWORD(pathBufferSize) && key_.size > 0 &&
             SideFilePath(file_, key_, sideJournal, journal_, sizeof journal_) &&
             SideFilePath(file_, key_, sideJournalMade, temporary_, sizeof temporary_);
}

namespace {

// The count is the codec's word: it is bounded before anything is sized by it, as each element
// takes at least minimumElementSize bytes of the journal. Null when it is too large or its slots
// cannot be read.
const char* CheckListBounds(const TagList& list, std::size_t& count) {
    count = std::size_t(list.count > 0 ? list.count : 0);
    if (count > journalSizeLimit / minimumElementSize) {
        return "the tags are larger than a journal may be";
    }
    if (!Readable(list.items, count * sizeof(void*))) {
        return "the codec handed over an element that cannot be read";
    }
    return nullptr;
}

} // namespace

namespace {

// The header of an open journal of this version, from its start.
bool ReadHeader(const FileHandle& journal, uint8_t (&header)[headerSize]) {
    DWORD got = 0;
    return journal.IsValid() && CallReadFile(journal.Get(), header, sizeof header, &got) &&
           got == sizeof header && std::memcmp(header, journalMagic, sizeof journalMagic) == 0 &&
           Get32(&header[8]) == journalVersion;
}

} // namespace

bool TagListFingerprint(const TagList& list, uint64_t& fingerprint) {
    std::size_t count = 0;
    if (CheckListBounds(list, count) != nullptr) {
        return false;
    }
    JournalHash hash;
    Put32(hash, uint32_t(count));
    for (std::size_t k = 0; k < count; ++k) {
        ElementParts parts;
        if (!MeasureElement(list.items[k], parts)) {
            return false;
        }
        PutElement(hash, parts);
    }
    fingerprint = hash.Finish();
    return true;
}

namespace {

// The fingerprint of each element of a codec's list, hashed as TagListFingerprint hashes it, in
// order of value, in a block of the C runtime's; null when the list cannot be read or the process
// has no memory for them.
uint64_t* SortedElementFingerprints(const TagList& list, std::size_t& count) {
    if (CheckListBounds(list, count) != nullptr) {
        return nullptr;
    }
    uint64_t* prints =
        static_cast<uint64_t*>(std::malloc((count > 0 ? count : 1) * sizeof(uint64_t)));
    for (std::size_t k = 0; prints != nullptr && k < count; ++k) {
        ElementParts parts;
        if (!MeasureElement(list.items[k], parts)) {
            std::free(prints);
            return nullptr;
        }
        JournalHash hash;
        PutElement(hash, parts);
        prints[k] = hash.Finish();
    }
    if (prints != nullptr) {
        std::sort(prints, prints + count);
    }
    return prints;
}

} // namespace

bool IsPartOfTagList(const TagList& part, const TagList& whole) {
    std::size_t partCount = 0, wholeCount = 0;
    const std::unique_ptr<uint64_t[], FreeBlock> partPrints(
        SortedElementFingerprints(part, partCount));
    const std::unique_ptr<uint64_t[], FreeBlock> wholePrints(
        SortedElementFingerprints(whole, wholeCount));
    // Sorted, each of part's is matched to one of whole's of its own.
    return partPrints != nullptr && wholePrints != nullptr && partCount > 0 &&
           partCount < wholeCount &&
           std::includes(wholePrints.get(), wholePrints.get() + wholeCount, partPrints.get(),
                         partPrints.get() + partCount);
}

JournalWrite TagJournal::Write(const TagList& list) {
    reason_ = "";
    if (!named_) {
        reason_ = "its name would pass the path limit";
        return JournalWrite::refused;
    }
    std::size_t count = 0;
    if (const char* refusal = CheckListBounds(list, count)) {
        reason_ = refusal;
        return JournalWrite::refused;
    }
    const std::unique_ptr<ElementParts[], FreeBlock> parts(
        static_cast<ElementParts*>(std::calloc(count > 0 ? count : 1, sizeof(ElementParts))));
    if (parts == nullptr) {
        reason_ = "there is not enough memory for it";
        return JournalWrite::refused;
    }
    uint64_t size = headerSize + key_.size * 2 + checksumSize;
    for (std::size_t k = 0; k < count; ++k) {
        if (!MeasureElement(list.items[k], parts[k])) {
            reason_ = "the codec handed over an element that cannot be read";
            return JournalWrite::refused;
        }
        size += parts[k].size;
    }
    if (size > journalSizeLimit) {
        reason_ = "the tags are larger than a journal may be";
        return JournalWrite::refused;
    }
    FileHandle out(CallCreateFile(temporary_, GENERIC_WRITE, 0, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    DWORD error = out.IsValid() ? ERROR_SUCCESS : GetLastError();
    // A killed job's temporary journal, made read-only since, is taken over all the same.
    if (error == ERROR_ACCESS_DENIED && CallSetFileAttributes(temporary_, FILE_ATTRIBUTE_NORMAL)) {
        out.Reset(CallCreateFile(temporary_, GENERIC_WRITE, 0, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
        error = out.IsValid() ? ERROR_SUCCESS : GetLastError();
    }
    if (!out.IsValid()) {
        NoteSystemFailure(error);
        return JournalWrite::refused;
    }
    JournalStream stream(out.Get());
    if (!stream.HasBuffer()) {
        out.Reset();
        CallDeleteFile(temporary_);
        reason_ = "there is not enough memory for it";
        return JournalWrite::refused;
    }
    stream.Put(journalMagic, sizeof journalMagic);
    Put32(stream, journalVersion);
    Put32(stream, uint32_t(key_.size));
    Put32(stream, uint32_t(count));
    Put64(stream, size);
    const uint8_t emptySlot[slotSize] = {};
    stream.Put(emptySlot, slotSize);
    stream.Put(key_.text, key_.size * 2);
    JournalHash tags;
    Put32(tags, uint32_t(count));
    stream.Tee(&tags);
    for (std::size_t k = 0; k < count; ++k) {
        PutElement(stream, parts[k]);
    }
    stream.Tee(nullptr);
    madeFingerprint_ = tags.Finish();
    const bool whole = stream.Finish() && CallFlushFileBuffers(out.Get());
    error = GetLastError();
    out.Reset();
    if (!whole) {
        NoteSystemFailure(error);
        CallDeleteFile(temporary_);
        return JournalWrite::refused;
    }
    return PutInPlace(false);
}

JournalWrite TagJournal::PutInPlace(bool replacing) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
    if (CallMoveFile(temporary_, journal_, flags)) {
        tagsFingerprint_ = madeFingerprint_;
        return JournalWrite::written;
    }
    const DWORD error = GetLastError();
    if (!replacing && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
        return JournalWrite::exists; // the temporary stays for PutInPlace(true)
    }
    NoteSystemFailure(error);
    CallDeleteFile(temporary_);
    return JournalWrite::refused;
}

void TagJournal::NoteSystemFailure(unsigned long error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        reason_ = "there is no room for it on the volume";
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        reason_ = "the folder cannot be written to";
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        reason_ = "another program holds its journal";
        break;
    case ERROR_SUCCESS:
        reason_ = "its write was cut short";
        break;
    default:
        std::snprintf(reasonText_, sizeof reasonText_, "the system refused it with error %lu",
                      static_cast<unsigned long>(error));
        reason_ = reasonText_;
    }
}

JournalCheck TagJournal::Read(TagList& list) {
    reason_ = "";
    hasFileFingerprint_ = false;
    if (!named_) {
        return JournalCheck::none;
    }
    std::unique_ptr<uint8_t[], FreeBlock> bytes;
    std::size_t byteCount = 0;
    {
        FileHandle in(CallCreateFile(journal_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
        if (!in.IsValid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return JournalCheck::none;
            }
            reason_ = "it cannot be read";
            return JournalCheck::doesNotPass;
        }
        bool failed = false;
        const int64_t size = FileSize(in.Get(), &failed);
        if (failed || uint64_t(size) > journalSizeLimit) {
            reason_ = failed ? "it cannot be read" : "it is larger than a journal may be";
            return JournalCheck::doesNotPass;
        }
        // A journal of up to journalSizeLimit in a 32-bit process whose address space is in use:
        // the C runtime's refusal keeps the journal for an update with room, never throws.
        byteCount = std::size_t(size);
        bytes.reset(static_cast<uint8_t*>(std::malloc(byteCount > 0 ? byteCount : 1)));
        if (bytes == nullptr) {
            reason_ = noMemoryToRead;
            return JournalCheck::doesNotPass;
        }
        for (std::size_t done = 0; done < byteCount;) {
            DWORD got = 0;
            const std::size_t left = byteCount - done;
            if (!CallReadFile(in.Get(), bytes.get() + done,
                              left > (1u << 30) ? 1u << 30 : DWORD(left), &got) ||
                got == 0) {
                reason_ = "it cannot be read";
                return JournalCheck::doesNotPass;
            }
            done += got;
        }
    }
    if (byteCount < headerSize + checksumSize ||
        std::memcmp(bytes.get(), journalMagic, sizeof journalMagic) != 0) {
        reason_ = "it is damaged or no tag journal";
        return JournalCheck::doesNotPass;
    }
    if (Get32(&bytes[8]) != journalVersion) {
        reason_ = "it is of a version this plug-in does not know";
        return JournalCheck::doesNotPass;
    }
    JournalHash hash;
    const std::size_t body = byteCount - checksumSize;
    const uint8_t emptySlot[slotSize] = {};
    hash.Add(bytes.get(), slotOffset);
    hash.Add(emptySlot, slotSize);
    hash.Add(bytes.get() + headerSize, body - headerSize);
    if (Get64(&bytes[20]) != byteCount || hash.Finish() != Get64(&bytes[body])) {
        reason_ = "it is damaged or was cut short";
        return JournalCheck::doesNotPass;
    }
    JournalReader in(bytes.get() + headerSize, body - headerSize);
    const uint32_t pathUnits = Get32(&bytes[12]);
    const uint32_t count = Get32(&bytes[16]);
    const uint8_t* stored;
    if (!in.Take(std::size_t(pathUnits) * 2, stored) || pathUnits != key_.size ||
        std::memcmp(stored, key_.text, key_.size * 2) != 0) {
        reason_ = "it was made for another file";
        return JournalCheck::doesNotPass;
    }
    JournalHash tags;
    Put32(tags, count);
    tags.Add(in.Here(), in.Left());
    for (uint32_t k = 0; k < count; ++k) {
        bool noMemory = false;
        TagElement* element = ReadElement(in, noMemory);
        if (element == nullptr) {
            FreeTagList(&list);
            reason_ = noMemory ? noMemoryToRead : "its elements do not read back";
            return JournalCheck::doesNotPass;
        }
        if (!AddTagElement(&list, element)) {
            FreeTagList(&list);
            reason_ = noMemoryToRead;
            return JournalCheck::doesNotPass;
        }
    }
    if (!in.AtEnd()) {
        FreeTagList(&list);
        reason_ = "its elements do not read back";
        return JournalCheck::doesNotPass;
    }
    tagsFingerprint_ = tags.Finish();
    fileFingerprint_ = Get64(&bytes[slotOffset]);
    hasFileFingerprint_ = Get64(&bytes[slotOffset + 8]) == SlotCheck(fileFingerprint_);
    return JournalCheck::valid;
}

bool TagJournal::NoteWhatTheFileHolds(uint64_t fingerprint) {
    uint8_t slot[slotSize];
    const uint64_t words[2] = {fingerprint, SlotCheck(fingerprint)};
    for (std::size_t k = 0; k < slotSize; ++k) {
        slot[k] = uint8_t(words[k / 8] >> (8 * (k % 8)));
    }
    return WriteSlot(slot);
}

bool TagJournal::ClearNote() {
    const uint8_t emptySlot[slotSize] = {};
    if (!WriteSlot(emptySlot)) {
        return false;
    }
    hasFileFingerprint_ = false;
    return true;
}

bool TagJournal::WriteSlot(const uint8_t* slot) {
    if (!named_) {
        return false;
    }
    const FileHandle journal(CallCreateFile(journal_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    uint8_t header[headerSize];
    if (!ReadHeader(journal, header)) {
        return false;
    }
    DWORD written = 0;
    return MoveFilePointer(journal.Get(), int64_t(slotOffset), FILE_BEGIN) &&
           CallWriteFile(journal.Get(), slot, DWORD(slotSize), &written) &&
           written == DWORD(slotSize) && CallFlushFileBuffers(journal.Get());
}

bool TagJournal::NamesThisFile() {
    if (!named_) {
        return false;
    }
    const FileHandle in(CallCreateFile(journal_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL));
    uint8_t header[headerSize];
    if (!ReadHeader(in, header)) {
        return false;
    }
    DWORD got = 0;
    uint8_t stored[sizeof key_.text];
    const DWORD storedSize = DWORD(key_.size * 2);
    return Get32(&header[12]) == key_.size &&
           (storedSize == 0 ||
            (CallReadFile(in.Get(), stored, storedSize, &got) && got == storedSize &&
             std::memcmp(stored, key_.text, storedSize) == 0));
}

bool TagJournal::Remove() {
    if (!named_ || CallDeleteFile(journal_)) {
        return true;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void TagJournal::RemoveTemporary() {
    if (named_) {
        CallDeleteFile(temporary_);
    }
}
