#pragma once

// Hand-made MP4 files for the codec's tests: atoms built field by field around a sound track
// whose chunks point into the media data, so that moved or damaged samples show.

#include "mp3/mp3_bytes.h"
#include "mp3/mp3_scan.h"
#include "reference_codecs/mp4/core/ilst_items.h"
#include "reference_codecs/mp4/core/mp4_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mp4test {

using mp3test::Apply;
using tagtest::B;
using tagtest::BigEndian32;
using tagtest::Bytes;
using tagtest::operator+;

inline Bytes BigEndian16(uint32_t v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}
inline Bytes BigEndian64(uint64_t v) {
    return BigEndian32(uint32_t(v >> 32)) + BigEndian32(uint32_t(v));
}

inline Bytes Atom(const std::string& type, const Bytes& payload) {
    return BigEndian32(uint32_t(payload.size() + 8)) + B(type) + payload;
}
inline Bytes FullAtom(const std::string& type, const Bytes& payload) {
    return Atom(type, Bytes(4, 0) + payload);
}
inline Bytes Free(std::size_t size, uint8_t fill = 0) {
    return Atom("free", Bytes(size - 8, fill));
}

inline Bytes Data(uint32_t type, const Bytes& value) {
    return Atom("data", BigEndian32(type) + BigEndian32(0) + value);
}
inline Bytes TextItem(const std::string& atom, const std::string& text) {
    return Atom(atom, Data(1, B(text)));
}
inline Bytes FreeformItem(const std::string& mean, const std::string& name, const Bytes& data) {
    return Atom("----", FullAtom("mean", B(mean)) + FullAtom("name", B(name)) + data);
}

// The sound track's media: chunks of one sample each, every byte its own.
constexpr std::size_t chunkCount = 4, chunkSize = 100;
inline Bytes Media() {
    Bytes media;
    for (std::size_t i = 0; i < chunkCount * chunkSize; ++i) {
        media.push_back(uint8_t((i * 7 + i / 251) % 253));
    }
    return media;
}

// A track of the handler, its chunks at mediaStart + i * chunkSize (a 64-bit table when wide).
inline Bytes Track(uint64_t mediaStart, const std::string& handler = "soun", bool wide = false,
                   uint32_t chunkLength = chunkSize) {
    const Bytes mdhd = FullAtom("mdhd", BigEndian32(0) + BigEndian32(0) + BigEndian32(44100) +
                                            BigEndian32(44100 * 2) + BigEndian32(0));
    const Bytes hdlr = FullAtom("hdlr", BigEndian32(0) + B(handler) + Bytes(13, 0));
    const Bytes entry =
        Atom("mp4a", Bytes(6, 0) + BigEndian16(1) + Bytes(8, 0) + BigEndian16(2) + BigEndian16(16) +
                         Bytes(4, 0) + BigEndian16(44100) + BigEndian16(0));
    const Bytes stsd = FullAtom("stsd", BigEndian32(1) + entry);
    Bytes sizes = BigEndian32(0) + BigEndian32(chunkCount);
    Bytes offsets = BigEndian32(chunkCount);
    for (std::size_t i = 0; i < chunkCount; ++i) {
        sizes = sizes + BigEndian32(chunkLength);
        offsets = offsets + (wide ? BigEndian64(mediaStart + i * chunkSize)
                                  : BigEndian32(uint32_t(mediaStart + i * chunkSize)));
    }
    const Bytes stsc =
        FullAtom("stsc", BigEndian32(1) + BigEndian32(1) + BigEndian32(1) + BigEndian32(1));
    const Bytes stbl =
        Atom("stbl", stsd + FullAtom("stts", BigEndian32(0)) + stsc + FullAtom("stsz", sizes) +
                         FullAtom(wide ? "co64" : "stco", offsets));
    return Atom("trak",
                FullAtom("tkhd", Bytes(80, 0)) +
                    Atom("mdia", mdhd + hdlr + Atom("minf", Atom("smhd", Bytes(8, 0)) + stbl)));
}

inline Bytes Ilst(const std::vector<Bytes>& items) {
    Bytes body;
    for (const Bytes& item : items) {
        body = body + item;
    }
    return Atom("ilst", body);
}
inline Bytes Meta(const Bytes& children) {
    return FullAtom("meta",
                    FullAtom("hdlr", BigEndian32(0) + B("mdirappl") + Bytes(9, 0)) + children);
}

// How a test file is laid out around its user data.
struct Layout {
    bool moovFirst = true;  // moov before mdat, as "faststart" writers put it
    Bytes udta;             // the whole udta atom, or none
    Bytes afterMoov;        // top-level atoms right after moov
    bool wideTable = false; // co64 instead of stco
    std::string handler = "soun";
    uint32_t chunkLength = chunkSize; // what the sample sizes say each chunk holds
};

// ftyp, then moov and mdat in the layout's order, the chunk offsets pointing at the media.
inline Bytes File(const Layout& layout) {
    const Bytes ftyp = Atom("ftyp", B("M4A ") + BigEndian32(0) + B("M4A isom"));
    const Bytes mdat = Atom("mdat", Media());
    auto moov = [&](uint64_t mediaStart) {
        return Atom("moov",
                    FullAtom("mvhd", Bytes(96, 0)) +
                        Track(mediaStart, layout.handler, layout.wideTable, layout.chunkLength) +
                        layout.udta);
    };
    if (layout.moovFirst) {
        const std::size_t moovSize = moov(0).size();
        return ftyp + moov(ftyp.size() + moovSize + layout.afterMoov.size() + 8) +
               layout.afterMoov + mdat;
    }
    return ftyp + mdat + moov(ftyp.size() + 8) + layout.afterMoov;
}

inline Bytes SampleUdta(const std::vector<Bytes>& items, std::size_t freeAfterIlst = 0) {
    return Atom("udta", Meta(Ilst(items) + (freeAfterIlst ? Free(freeAfterIlst) : Bytes())));
}

inline mp4::Mp4Scan Scan(const Bytes& file, bool accepted = true) {
    tags::MemorySource source(file);
    mp4::Mp4Scan scan;
    EXPECT_EQ(mp4::ScanMp4(source, scan), accepted);
    return scan;
}

// The bytes of every chunk of the sound track in the file, as its table points at them.
inline std::vector<Bytes> Chunks(const Bytes& file) {
    const mp4::Mp4Scan scan = Scan(file);
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at + 8 <= file.size(); ++at) {
        const bool narrow = std::equal(file.begin() + at, file.begin() + at + 4, "stco");
        if (!narrow && !std::equal(file.begin() + at, file.begin() + at + 4, "co64")) {
            continue;
        }
        const uint8_t* p = &file[at + 8];
        const uint32_t count = tags::ReadBigEndian32(p);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t offset =
                narrow ? tags::ReadBigEndian32(p + 4 + i * 4) : mp4::ReadBigEndian64(p + 4 + i * 8);
            chunks.emplace_back(file.begin() + std::ptrdiff_t(offset),
                                file.begin() + std::ptrdiff_t(offset + chunkSize));
        }
        break;
    }
    return chunks;
}

inline std::vector<Bytes> MediaChunks() {
    const Bytes media = Media();
    std::vector<Bytes> chunks;
    for (std::size_t i = 0; i < chunkCount; ++i) {
        chunks.emplace_back(media.begin() + std::ptrdiff_t(i * chunkSize),
                            media.begin() + std::ptrdiff_t((i + 1) * chunkSize));
    }
    return chunks;
}

inline bool Contains(const Bytes& file, const std::string& text) {
    return std::search(file.begin(), file.end(), text.begin(), text.end()) != file.end();
}

// Where text first is in bytes (an atom's type, so its header starts four bytes before).
inline Bytes::iterator Find(Bytes& bytes, const std::string& text) {
    auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    EXPECT_NE(at, bytes.end()) << text;
    return at;
}

} // namespace mp4test
