#include "reference_codecs/tags/items_to_frames.h"

#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/opaque_frame.h"
#include "reference_codecs/tags/priv_frame.h"
#include "reference_codecs/tags/text_encoding.h"

#include <algorithm>
#include <map>
#include <set>

namespace tags {

namespace {

// "YYYY[-MM[-DD[THH[:MM[:SS]]]]]" into v2.3's three frames; anything else stays whole in TYER.
DateParts SplitTimestamp(const std::string& stamp) {
    DateParts parts;
    parts.any = true;
    auto digitsAt = [&](std::size_t at, std::size_t n) {
        return stamp.size() >= at + n && IsDigits(stamp.substr(at, n), n);
    };
    if (!digitsAt(0, 4) || (stamp.size() > 4 && stamp[4] != '-')) {
        parts.year = stamp;
        return parts;
    }
    parts.year = stamp.substr(0, 4);
    if (stamp.size() >= 10 && digitsAt(5, 2) && stamp[7] == '-' && digitsAt(8, 2)) {
        parts.date = stamp.substr(8, 2) + stamp.substr(5, 2);
        if (stamp.size() >= 16 && stamp[10] == 'T' && digitsAt(11, 2) && stamp[13] == ':' &&
            digitsAt(14, 2)) {
            parts.time = stamp.substr(11, 2) + stamp.substr(14, 2);
        }
    }
    return parts;
}

TextEncoding V23Encoding(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        if (!FitsLatin1(text)) {
            return Utf16Bom;
        }
    }
    return Latin1;
}

// One frame being built from items: texts collected in order, turned into a body at the end.
struct PendingFrame {
    std::string id;
    enum Kind { Text, Url, UserText, UserUrl, Comment, Picture, Raw, Opaque } kind;
    std::string desc, lang, mime;
    uint8_t pictureType = 0;
    std::vector<std::string> values;
    std::set<std::string> valueSet;
    std::vector<uint8_t> payload;
    uint8_t opaqueVersion = 0, opaqueFlags = 0;
    // A TXXX that stands for a frame the version lacks, its description that frame's id.
    bool carriesFrame = false;
};

// A value for a frame being built: an exact repeat adds nothing (people lists excepted, whose
// values are pairs), and a frame of one value keeps its first. A TXXX keeps every value, whatever
// its description, unless it stands for a frame: "TXXX:TORY" is no TORY.
void AddValue(PendingFrame& f, const std::string& value) {
    const bool userText = f.kind == PendingFrame::UserText;
    const std::string id = userText ? (f.carriesFrame ? f.desc : "TXXX") : f.id;
    if (IsSingleValueFrame(id) && !f.values.empty()) {
        return;
    }
    if (!f.valueSet.insert(value).second && !IsPeopleList(id)) {
        return;
    }
    f.values.push_back(value);
}

// A frame the version has no place for, kept whole in a PRIV frame named after the element.
PendingFrame CarriedFrame(const std::string& name, const std::vector<uint8_t>& payload) {
    PendingFrame f;
    f.id = "PRIV";
    f.kind = PendingFrame::Raw;
    f.payload = PrivBody(carriedFrameOwner + name, payload.data(), payload.size());
    return f;
}

void AppendValues(const std::vector<std::string>& values, TextEncoding e, int version,
                  std::vector<uint8_t>& out) {
    if (version >= 4) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) {
                AppendTerminator(e, out);
            }
            EncodeText(values[i], e, out);
        }
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        joined += (i ? "/" : "") + values[i];
    }
    EncodeText(joined, e, out);
}

Id3Frame BuildFrame(PendingFrame& f, int version) {
    Id3Frame frame;
    frame.id = f.id;
    std::vector<uint8_t>& out = frame.body;
    auto encodingFor = [&](const std::vector<std::string>& texts) {
        return version >= 4 ? Utf8 : V23Encoding(texts);
    };
    switch (f.kind) {
    case PendingFrame::Text: {
        const TextEncoding e = encodingFor(f.values);
        out.push_back(e);
        // IPLS is a list of terminated strings in v2.3 too.
        AppendValues(f.values, e, f.id == "IPLS" ? 4 : version, out);
        break;
    }
    case PendingFrame::Url:
        EncodeText(f.values.empty() ? std::string() : f.values.front(), Latin1, out);
        break;
    case PendingFrame::UserText: {
        std::vector<std::string> all = f.values;
        all.push_back(f.desc);
        const TextEncoding e = encodingFor(all);
        out.push_back(e);
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        AppendValues(f.values, e, version, out);
        break;
    }
    case PendingFrame::UserUrl: {
        const TextEncoding e = encodingFor({f.desc});
        out.push_back(e);
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        EncodeText(f.values.empty() ? std::string() : f.values.front(), Latin1, out);
        break;
    }
    case PendingFrame::Comment: {
        std::vector<std::string> all = f.values;
        all.push_back(f.desc);
        const TextEncoding e = encodingFor(all);
        out.push_back(e);
        out.insert(out.end(), f.lang.begin(), f.lang.end());
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        EncodeText(f.values.front(), e, out);
        break;
    }
    case PendingFrame::Picture: {
        const TextEncoding e = encodingFor({f.desc});
        out.push_back(e);
        EncodeText(f.mime, Latin1, out);
        out.push_back(0);
        out.push_back(f.pictureType);
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        out.insert(out.end(), f.payload.begin(), f.payload.end());
        break;
    }
    case PendingFrame::Raw:
        out = f.payload;
        break;
    case PendingFrame::Opaque:
        out = f.payload;
        frame.opaque = true;
        frame.opaqueVersion = f.opaqueVersion;
        frame.opaqueFlags = f.opaqueFlags;
        break;
    }
    return frame;
}
} // namespace

std::vector<Id3Frame> ItemsToFrames(const std::vector<TagItem>& items, int version) {
    std::vector<PendingFrame> pending;
    std::map<std::string, std::size_t> byKey;
    auto frameFor = [&](const std::string& key, PendingFrame proto) -> PendingFrame& {
        auto found = byKey.find(key);
        if (found != byKey.end()) {
            return pending[found->second];
        }
        byKey[key] = pending.size();
        pending.push_back(std::move(proto));
        return pending.back();
    };
    auto addText = [&](const std::string& id, const std::string& value) {
        PendingFrame proto;
        proto.id = id;
        proto.kind = PendingFrame::Text;
        AddValue(frameFor(id, proto), value);
    };
    // v2.3's date frames always come together in one order, wherever their parts came from.
    auto addDatePart = [&](const std::string& id, const std::string& value) {
        if (version < 4 && !byKey.count("TYER")) {
            for (const char* part : {"TYER", "TDAT", "TIME"}) {
                PendingFrame proto;
                proto.id = part;
                proto.kind = PendingFrame::Text;
                frameFor(part, proto);
            }
        }
        addText(id, value);
    };
    // Comments, lyrics and links hold one text each: a different text of the same name is a frame
    // of its own, never joined to the others nor put in their place.
    auto addOwnFrame = [&](const std::string& key, PendingFrame proto, const std::string& value) {
        proto.values.assign(1, value);
        frameFor(key + std::string(1, '\0') + value, std::move(proto));
    };
    auto addUserText = [&](const std::string& desc, const std::string& value, bool carriesFrame) {
        PendingFrame proto;
        proto.id = "TXXX";
        proto.kind = PendingFrame::UserText;
        proto.desc = desc;
        PendingFrame& f = frameFor(UserTextName(desc), proto);
        f.carriesFrame = f.carriesFrame || carriesFrame;
        AddValue(f, value);
    };

    for (TagItem& item : CollapseDuplicates(items)) {
        // An ID3 text ends at its first NUL, and so do the names and values that other kinds of
        // tag (Lyrics3 fields, say) may hold one in: written whole, they would read back cut.
        item.name.erase(std::min(item.name.find('\0'), item.name.size()));
        item.value.erase(std::min(item.value.find('\0'), item.value.size()));
        const std::string name = CanonicalName(item.name);
        const std::string& value = item.value;
        const bool hasPayload = !item.payload.empty();
        if (value.empty() && !hasPayload) {
            continue;
        }
        std::string opaqueId;
        uint8_t opaqueVersion = 0, opaqueFlags = 0;
        KeyedName keyed;
        const bool isKeyed = ParseKeyedName(name, keyed);

        // A frame of an id no version defines that is spelt like a common name ("YEAR") comes
        // with its body, and is that frame again.
        const std::string commonFrame =
            hasPayload && IsFrameIdText(name) ? std::string() : FrameOfCommonName(name);
        if ((name == "YEAR" || name == "TDRC") && !hasPayload) {
            if (value.empty()) {
                continue;
            }
            if (version >= 4) {
                addText("TDRC", value);
            } else {
                const DateParts parts = SplitTimestamp(value);
                addDatePart("TYER", parts.year);
                if (!parts.date.empty()) {
                    addDatePart("TDAT", parts.date);
                }
                if (!parts.time.empty()) {
                    addDatePart("TIME", parts.time);
                }
            }
        } else if (!commonFrame.empty()) {
            // A common name always means its text frame, whatever else came with it.
            if (value.empty()) {
                continue;
            }
            // A genre that starts with "(" would read as a reference: escape it as "((".
            addText(commonFrame, commonFrame == "TCON" && value[0] == '(' ? "(" + value : value);
        } else if (isKeyed && keyed.id == "TXXX") {
            addUserText(keyed.description, value, false);
        } else if (isKeyed && keyed.id == "WXXX") {
            PendingFrame proto;
            proto.id = "WXXX";
            proto.kind = PendingFrame::UserUrl;
            proto.desc = keyed.description;
            addOwnFrame(name, proto, value);
        } else if (isKeyed && (keyed.id == "COMM" || keyed.id == "USLT")) {
            PendingFrame proto;
            proto.id = keyed.id;
            proto.kind = PendingFrame::Comment;
            proto.lang = keyed.language;
            proto.desc = keyed.description;
            addOwnFrame(name, proto, value);
        } else if (isKeyed && keyed.id == "APIC" && keyed.pictureType <= 255) {
            // APIC holds the picture type in one byte.
            PendingFrame f;
            f.id = "APIC";
            f.kind = PendingFrame::Picture;
            f.pictureType = uint8_t(keyed.pictureType);
            f.desc = keyed.description;
            f.mime = value.empty() ? std::string("image/") : value;
            f.payload = item.payload;
            pending.push_back(std::move(f)); // several pictures may share a description
        } else if (hasPayload && (ParseOpaqueName(name, opaqueId, opaqueVersion, opaqueFlags) ||
                                  IsFrameIdText(name))) {
            const bool opaque = !opaqueId.empty();
            PendingFrame f;
            f.id = opaque ? opaqueId : name;
            f.kind = opaque ? PendingFrame::Opaque : PendingFrame::Raw;
            f.payload = item.payload;
            f.opaqueVersion = opaqueVersion;
            f.opaqueFlags = opaqueFlags;
            // Extras that cannot be moved into the other version's order (too short for their
            // flags, or a size it has no field for) travel with the frame as stored.
            if (VersionLacksFrame(version, f.id) ||
                (opaque &&
                 !ConvertOpaqueFrame(f.payload, f.opaqueVersion, f.opaqueFlags, version))) {
                f = CarriedFrame(name, item.payload);
            }
            pending.push_back(std::move(f));
        } else if (IsFrameIdText(name) && name != "TXXX" && name != "WXXX" &&
                   (name[0] == 'T' || name[0] == 'W' || name == "IPLS")) {
            std::string id = name;
            if (name == "TYER") {
                id = version >= 4 ? "TDRC" : "TYER";
            } else if (name == "TORY" || name == "TDOR") {
                id = version >= 4 ? "TDOR" : "TORY";
            } else if (name == "IPLS" || name == "TIPL" || name == "TMCL") {
                id = version >= 4 ? (name == "TMCL" ? "TMCL" : "TIPL") : "IPLS";
            }
            if (TravelsAsUserText(version, id)) {
                addUserText(id, value, true);
            } else if (id[0] == 'W') {
                PendingFrame proto;
                proto.id = id;
                proto.kind = PendingFrame::Url;
                addOwnFrame(id, proto, value);
            } else if (id == "TORY") {
                addText(id, SplitTimestamp(value).year);
            } else if (id == "TYER" || id == "TDAT" || id == "TIME") {
                addDatePart(id, value);
            } else {
                addText(id, value);
            }
        } else if (!value.empty()) {
            addUserText(item.name, value, false);
        }
    }

    std::vector<Id3Frame> frames;
    frames.reserve(pending.size());
    for (PendingFrame& f : pending) {
        if (f.kind == PendingFrame::Text && f.values.empty()) {
            continue; // a date part that was reserved but never given
        }
        frames.push_back(BuildFrame(f, version));
    }
    return frames;
}

} // namespace tags
