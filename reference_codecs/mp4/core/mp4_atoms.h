#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mp4 {

// An atom header as stored: its type, where its payload starts and where the atom ends.
struct AtomHeader {
    std::string type;        // four bytes
    uint32_t headerSize = 0; // 8, or 16 with a 64-bit size
    uint64_t size = 0;       // the whole atom
    bool toEnd = false;      // size 0: the atom runs to the end of what holds it
};

// The header at bytes[0, available): false when it does not fit, its size is smaller than its
// header, or it runs past available. A size of 0 (to the end) is taken when allowToEnd.
bool ReadAtomHeader(const uint8_t* bytes, uint64_t available, bool allowToEnd, AtomHeader& header);

// Four bytes that may name an atom: printable ASCII or the copyright sign (0xA9) of item names.
bool IsAtomTypeText(const std::string& type);

// A part of moov kept as a tree, so that atoms can be replaced and inserted and every size on
// the way up comes out right. Only the atoms the codec looks into are containers; every other
// atom is a leaf whose payload is kept byte for byte.
struct AtomNode {
    std::string type;
    bool wideHeader = false;        // written with a 64-bit size, as it was read
    std::vector<uint8_t> prefix;    // bytes before the children (meta's version and flags)
    std::vector<AtomNode> children; // containers only
    std::vector<uint8_t> payload;   // leaves: the payload; containers: bytes after the children
    bool container = false;
};

AtomNode LeafAtom(const std::string& type, std::vector<uint8_t> payload);
// A free atom of exactly size bytes (at least 8), zero-filled.
AtomNode FreeAtom(uint64_t size);
bool IsFreeSpace(const AtomNode& node);

uint64_t AtomSize(const AtomNode& node);
// False when a size does not fit its header.
bool RenderAtom(const AtomNode& node, std::vector<uint8_t>& out);

// Which atoms are opened, by the types on the path to them: moov's tracks and user data, a
// track's media down to its sample tables, and udta/meta (whose payload starts with version and
// flags, unless the four bytes there are the start of a child, as in QuickTime's own files).
bool IsContainerAt(const std::vector<std::string>& path, const std::string& type);

// Parses the atom of bytes as a tree, opening only the containers IsContainerAt names (so the
// depth is bounded whatever the bytes nest). False when a child of a container runs past its
// parent or is smaller than its header.
bool ParseAtomTree(const uint8_t* bytes, std::size_t size, const std::string& type, bool wideHeader,
                   std::vector<std::string> path, AtomNode& node);

// The child of a type, or null.
AtomNode* FindChild(AtomNode& parent, const std::string& type);
const AtomNode* FindChild(const AtomNode& parent, const std::string& type);

inline uint64_t ReadBigEndian64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}
inline void PutBigEndian64(uint64_t v, std::vector<uint8_t>& out) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(v >> shift));
    }
}

} // namespace mp4
