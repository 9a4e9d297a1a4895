#include "reference_codecs/tags/frames_to_items.h"

#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/genre_table.h"
#include "reference_codecs/tags/priv_frame.h"
#include "reference_codecs/tags/tag_precedence.h"
#include "reference_codecs/tags/text_encoding.h"

#include <algorithm>
#include <set>

namespace tags {

namespace {

bool ValidEncoding(uint8_t e) {
    return e <= Utf8;
}

// A body's text list: the strings between terminators.
std::vector<std::string> DecodeTextList(const uint8_t* p, std::size_t size, TextEncoding e) {
    std::vector<std::string> values;
    std::size_t at = 0;
    while (at < size) {
        const TextSpan span = FindTextEnd(p + at, size - at, e);
        // Each UTF-16 string carries its own BOM; an empty string is no value.
        std::string text = DecodeText(p + at, span.length, e);
        if (!text.empty()) {
            values.push_back(std::move(text));
        }
        at += span.consumed;
    }
    return values;
}

// True for the elements the writer carries in PRIV frames, as they would be read back from
// their own frames: frames that one version lacks (text frames among them only when their
// encoding byte is bogus, as only then are they kept as bytes), and frames kept as stored.
bool IsCarriedElement(const std::string& name, const std::vector<uint8_t>& payload) {
    std::string id;
    uint8_t version, flags;
    if (ParseOpaqueName(name, id, version, flags)) {
        // Flags that make the reader keep a frame as stored, whatever else they hold: the
        // writer carries the frame when it cannot move them.
        const FrameFormat format = DecodeFrameFormat(version, flags);
        return VersionLacksFrame(3, id) || VersionLacksFrame(4, id) || format.encrypted ||
               format.compressed;
    }
    if (!VersionLacksFrame(3, name) && !VersionLacksFrame(4, name)) {
        return false;
    }
    return !(name[0] == 'T' || name == "IPLS") || !ValidEncoding(payload[0]);
}

// A frame kept in a PRIV frame because the version written had no place for it: its element
// again. Anything else stays a PRIV frame, so another owner's PRIV is never taken apart.
bool TakeCarriedFrame(const Id3Frame& frame, TagItem& item) {
    const std::size_t prefix = sizeof carriedFrameOwner - 1;
    std::string owner;
    std::vector<uint8_t> payload;
    if (frame.id != "PRIV" || !SplitPrivBody(frame.body, owner, payload) || payload.empty() ||
        owner.compare(0, prefix, carriedFrameOwner) != 0) {
        return false;
    }
    const std::string name = owner.substr(prefix);
    if (!IsCarriedElement(name, payload)) {
        return false;
    }
    item.name = name;
    item.value.clear();
    item.payload = std::move(payload);
    return true;
}

TagItem RawItem(const Id3Frame& frame) {
    TagItem item;
    if (!TakeCarriedFrame(frame, item)) {
        item.name = frame.id;
        item.payload = frame.body;
    }
    return item;
}

// The elements a write keeps: none with an empty text and no bytes (the codec interface reads
// an empty value as no value), and the first value of a frame that holds one (TRCK, TDRC, ...).
std::vector<TagItem> KeptByAWrite(std::vector<TagItem> items) {
    std::set<std::string> seen;
    auto frameOf = [](const TagItem& item) {
        const std::string common = FrameOfCommonName(CanonicalName(item.name));
        return common.empty() ? item.name : common;
    };
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const TagItem& item) {
                                   if (!item.payload.empty()) {
                                       return false;
                                   }
                                   const std::string id = frameOf(item);
                                   return item.value.empty() ||
                                          (IsSingleValueFrame(id) && !seen.insert(id).second);
                               }),
                items.end());
    return items;
}

} // namespace

std::vector<TagItem> FramesToItems(const Id3v2Tag& tag) {
    std::vector<TagItem> items;
    DateParts dates;
    bool haveTdrc = false;
    std::size_t yearSlot = std::string::npos;

    for (const Id3Frame& frame : tag.frames) {
        if (frame.opaque) {
            TagItem item = RawItem(frame);
            item.name = OpaqueName(frame.id, frame.opaqueVersion, frame.opaqueFlags);
            items.push_back(std::move(item));
            continue;
        }
        const std::string& id = frame.id;
        const uint8_t* p = frame.body.data();
        const std::size_t n = frame.body.size();
        const bool textual = (id[0] == 'T' || id == "IPLS" || id == "COMM" || id == "USLT" ||
                              id == "APIC" || id == "WXXX");
        if (textual && (n == 0 || !ValidEncoding(p[0]))) {
            items.push_back(RawItem(frame));
            continue;
        }
        const TextEncoding e = n ? TextEncoding(p[0]) : Latin1;

        if (id == "TXXX") {
            const TextSpan span = FindTextEnd(p + 1, n - 1, e);
            const std::string desc = DecodeText(p + 1, span.length, e);
            std::vector<std::string> values =
                DecodeTextList(p + 1 + span.consumed, n - 1 - span.consumed, e);
            if (values.empty()) {
                values.push_back(std::string());
            }
            // Frames one version lacks travel as TXXX named by their id; take them back. One that
            // holds several values where that frame holds one is a user text so described, all of
            // them kept.
            const bool carried = TravelsAsUserText(tag.major, desc) &&
                                 (values.size() == 1 || !IsSingleValueFrame(desc));
            for (std::string& value : values) {
                items.push_back({carried ? desc : UserTextName(desc), std::move(value), {}});
            }
        } else if (id[0] == 'T' || id == "IPLS") {
            std::vector<std::string> values = DecodeTextList(p + 1, n - 1, e);
            if (id == "TYER" || id == "TDAT" || id == "TIME") {
                const std::string v = values.empty() ? std::string() : values.front();
                (id == "TYER" ? dates.year : id == "TDAT" ? dates.date : dates.time) = v;
                dates.any = true;
                if (yearSlot == std::string::npos) {
                    yearSlot = items.size();
                }
                continue;
            }
            std::string name = id == "TORY" ? "TDOR" : id == "IPLS" ? "TIPL" : id;
            // One without a value gives no year, which the one of TYER then is.
            if (id == "TDRC" && !values.empty() && !values.front().empty()) {
                haveTdrc = true;
            }
            if (id == "TCON") {
                std::vector<std::string> genres;
                for (const std::string& v : values) {
                    for (std::string& g : ReadGenres(v)) {
                        genres.push_back(std::move(g));
                    }
                }
                values = std::move(genres);
            }
            const std::string common = CommonNameOf(id);
            if (!common.empty()) {
                name = common;
            }
            for (std::string& value : values) {
                items.push_back({name, std::move(value), {}});
            }
        } else if (id == "COMM" || id == "USLT") {
            if (n < 4) {
                items.push_back(RawItem(frame));
                continue;
            }
            // Some writers leave the language zero: it reads as "XXX", ID3's unknown language.
            std::string lang(reinterpret_cast<const char*>(p + 1), 3);
            for (char c : lang) {
                if (c < 0x20 || c > 0x7E) {
                    lang = "XXX";
                    break;
                }
            }
            const TextSpan span = FindTextEnd(p + 4, n - 4, e);
            const std::string desc = DecodeText(p + 4, span.length, e);
            const std::size_t rest = 4 + span.consumed;
            items.push_back({FormatKeyedName({id, lang, 0, desc}),
                             DecodeTerminated(p + rest, n - rest, e),
                             {}});
        } else if (id == "WXXX") {
            const TextSpan span = FindTextEnd(p + 1, n - 1, e);
            const std::string desc = DecodeText(p + 1, span.length, e);
            const std::size_t rest = 1 + span.consumed;
            items.push_back({FormatKeyedName({"WXXX", {}, 0, desc}),
                             DecodeTerminated(p + rest, n - rest, Latin1),
                             {}});
        } else if (id[0] == 'W') {
            items.push_back({id, DecodeTerminated(p, n, Latin1), {}});
        } else if (id == "APIC") {
            const TextSpan mime = FindTextEnd(p + 1, n - 1, Latin1);
            const std::size_t typeAt = 1 + mime.consumed;
            if (typeAt >= n || mime.consumed == mime.length) {
                items.push_back(RawItem(frame));
                continue;
            }
            const TextSpan desc = FindTextEnd(p + typeAt + 1, n - typeAt - 1, e);
            if (desc.consumed == desc.length) {
                items.push_back(RawItem(frame)); // no terminator: not a picture we can take apart
                continue;
            }
            TagItem item;
            item.name = PictureName(p[typeAt], DecodeText(p + typeAt + 1, desc.length, e));
            // No type is "image/", as the writer names it: a picture without a type and without
            // image bytes (a placeholder) is still a picture, not an empty element.
            item.value = DecodeText(p + 1, mime.length, Latin1);
            if (item.value.empty()) {
                item.value = "image/";
            }
            item.payload.assign(p + typeAt + 1 + desc.consumed, p + n);
            items.push_back(std::move(item));
        } else {
            items.push_back(RawItem(frame));
        }
    }

    if (dates.any) {
        std::vector<TagItem> dateItems;
        const bool combine = IsDigits(dates.year, 4) && !haveTdrc;
        const bool fullDate = combine && IsDigits(dates.date, 4);
        const bool fullTime = fullDate && IsDigits(dates.time, 4);
        if (combine) {
            std::string stamp = dates.year;
            if (fullDate) {
                stamp += "-" + dates.date.substr(2, 2) + "-" + dates.date.substr(0, 2);
            }
            if (fullTime) {
                stamp += "T" + dates.time.substr(0, 2) + ":" + dates.time.substr(2, 2);
            }
            dateItems.push_back({"YEAR", stamp, {}});
        } else if (!dates.year.empty() && !haveTdrc) {
            // Nothing to combine with: keep what there is under a name that writes it back. A
            // TYER beside TDRC is a second year, which a write, keeping one, drops.
            dateItems.push_back({"YEAR", dates.year, {}});
        }
        // Parts the stamp did not take keep their own frames.
        if (!fullDate && !dates.date.empty()) {
            dateItems.push_back({"TDAT", dates.date, {}});
        }
        if (!fullTime && !dates.time.empty()) {
            dateItems.push_back({"TIME", dates.time, {}});
        }
        items.insert(items.begin() + std::ptrdiff_t(yearSlot), dateItems.begin(), dateItems.end());
    }
    return KeptByAWrite(CollapseDuplicates(items));
}

bool ReadId3v2Items(ByteSource& source, uint64_t position, uint32_t size,
                    std::vector<TagItem>& items) {
    const std::vector<uint8_t> bytes = ReadBytes(source, position, size);
    Id3v2Tag tag;
    if (bytes.empty() || !ParseId3v2(bytes.data(), bytes.size(), tag)) {
        return false;
    }
    AddMissingItems(FramesToItems(tag), items);
    return true;
}

bool ReadLeadingId3v2(ByteSource& source, uint64_t fileSize, std::vector<TagItem>& items,
                      uint64_t& end, bool& tagsReadable) {
    uint64_t at = 0;
    uint8_t header[id3v2HeaderSize];
    while (at + sizeof header <= fileSize && source.Read(at, header, sizeof header)) {
        const uint32_t size = MeasureId3v2(header);
        if (size == 0) {
            break;
        }
        if (size > fileSize - at) {
            return false;
        }
        if (!ReadId3v2Items(source, at, size, items)) {
            tagsReadable = false;
        }
        at += size;
    }
    end = at;
    return true;
}

} // namespace tags
