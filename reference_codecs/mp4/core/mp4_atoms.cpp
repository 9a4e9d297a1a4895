/*
 * Turns the bytes of an atom into a tree of nodes and writes such a tree back. ParseAtomTree
 * recurses into the containers that IsContainerAt names, with ReadAtomHeader bounding each child
 * by its parent, and keeps other atoms as raw payload. Nodes store no sizes: AtomSize adds them up
 * from the contents, so a tree can be edited freely and RenderAtom still writes sizes that match.
 * Both directions keep the same order inside a node: header, prefix, children, payload.
 */
#include "reference_codecs/mp4/core/mp4_atoms.h"

#include "reference_codecs/tags/byte_source.h"

#include <algorithm>

namespace mp4 {

namespace {

bool SamePath(const std::vector<std::string>& path, std::initializer_list<const char*> types) {
    // The lengths are compared first because this form of std::equal reads as many entries of
    // types as path has.
    return path.size() == types.size() && std::equal(path.begin(), path.end(), types.begin());
}

} // namespace

bool ReadAtomHeader(const uint8_t* bytes, uint64_t available, bool allowToEnd, AtomHeader& header) {
    if (available < 8) {
        return false;
    }
    header.type.assign(reinterpret_cast<const char*>(bytes) + 4, 4);
    const uint32_t size32 = tags::ReadBigEndian32(bytes);
    header.headerSize = 8;
    header.toEnd = false;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, so 16 bytes must be
    // there before it is read.
    if (size32 == 1) {
        if (available < 16) {
            return false;
        }
        header.headerSize = 16;
        header.size = ReadBigEndian64(bytes + 8);
    } else if (size32 == 0) {
        if (!allowToEnd) {
            return false;
        }
        header.toEnd = true;
        header.size = available;
    } else {
        header.size = size32;
    }
    // The lower bound means that a caller stepping by size moves on by at least 8 bytes, and the
    // upper bound keeps it inside the data. A stored size of 7 is refused.
    return header.size >= header.headerSize && header.size <= available;
}

bool IsAtomTypeText(const std::string& type) {
    return type.size() == 4 && std::all_of(type.begin(), type.end(), [](char c) {
               // Where char is signed, 0xA9 is a negative value and would not equal 0xA9 without
               // the cast.
               const auto b = static_cast<unsigned char>(c);
               return (b >= 0x20 && b < 0x7F) || b == 0xA9;
           });
}

AtomNode LeafAtom(const std::string& type, std::vector<uint8_t> payload) {
    AtomNode node;
    node.type = type;
    node.payload = std::move(payload);
    return node;
}

AtomNode FreeAtom(uint64_t size) {
    AtomNode node = LeafAtom("free", {});
    // The size includes the header, so 20 gives 8 header bytes and 12 zeros. Below 8 the
    // subtraction would wrap around.
    node.wideHeader = size - 8 > 0xFFFFFFF0u;
    node.payload.assign(std::size_t(size - (node.wideHeader ? 16 : 8)), 0);
    return node;
}

bool IsFreeSpace(const AtomNode& node) {
    return !node.container && (node.type == "free" || node.type == "skip");
}

uint64_t AtomSize(const AtomNode& node) {
    uint64_t size = (node.wideHeader ? 16 : 8) + node.prefix.size() + node.payload.size();
    for (const AtomNode& child : node.children) {
        size += AtomSize(child);
    }
    return size;
}

bool RenderAtom(const AtomNode& node, std::vector<uint8_t>& out) {
    const uint64_t size = AtomSize(node);
    if (node.wideHeader) {
        tags::PutBigEndian32(1, out);
    } else if (size > 0xFFFFFFFFu) {
        return false;
    } else {
        tags::PutBigEndian32(uint32_t(size), out);
    }
    out.insert(out.end(), node.type.begin(), node.type.end());
    if (node.wideHeader) {
        PutBigEndian64(size, out);
    }
    out.insert(out.end(), node.prefix.begin(), node.prefix.end());
    for (const AtomNode& child : node.children) {
        if (!RenderAtom(child, out)) {
            // With a false result, out may already hold a wide parent's header and earlier
            // children, so its contents are not usable.
            return false;
        }
    }
    out.insert(out.end(), node.payload.begin(), node.payload.end());
    return true;
}

bool IsContainerAt(const std::vector<std::string>& path, const std::string& type) {
    if (SamePath(path, {})) {
        return type == "moov";
    }
    if (SamePath(path, {"moov"})) {
        return type == "trak" || type == "udta";
    }
    return (SamePath(path, {"moov", "trak"}) && type == "mdia") ||
           (SamePath(path, {"moov", "trak", "mdia"}) && type == "minf") ||
           (SamePath(path, {"moov", "trak", "mdia", "minf"}) && type == "stbl") ||
           (SamePath(path, {"moov", "udta"}) && type == "meta");
}

bool ParseAtomTree(const uint8_t* bytes, std::size_t size, const std::string& type, bool wideHeader,
                   std::vector<std::string> path, AtomNode& node) {
    node = AtomNode();
    node.type = type;
    node.wideHeader = wideHeader;
    const std::size_t headerSize = wideHeader ? 16 : 8;
    const uint8_t* body = bytes + headerSize;
    // The size must be at least the header's, which holds for sizes that ReadAtomHeader accepted.
    std::size_t bodySize = size - headerSize;
    if (!IsContainerAt(path, type)) {
        node.payload.assign(body, body + bodySize);
        return true;
    }
    node.container = true;
    std::size_t at = 0;
    // Four zero bytes are taken as version and flags; anything else is the size of the first
    // child, which then starts at 0.
    if (type == "meta" && bodySize >= 4 && tags::ReadBigEndian32(body) == 0) {
        node.prefix.assign(body, body + 4);
        at = 4;
    }
    path.push_back(type);
    while (at < bodySize) {
        AtomHeader header;
        // What is left too short for an atom, or zeros (QuickTime ends user data with a 32-bit
        // zero), is kept as the container's trailing bytes.
        const bool zeros = std::all_of(body + at, body + bodySize, [](uint8_t b) { return !b; });
        if (bodySize - at < 8 || zeros) {
            node.payload.assign(body + at, body + bodySize);
            break;
        }
        // A zero size followed by nonzero bytes ends up here and fails the parse, as no child may
        // run to the end of its parent.
        if (!ReadAtomHeader(body + at, bodySize - at, false, header)) {
            return false;
        }
        AtomNode child;
        if (!ParseAtomTree(body + at, std::size_t(header.size), header.type,
                           header.headerSize == 16, path, child)) {
            return false;
        }
        node.children.push_back(std::move(child));
        at += std::size_t(header.size);
    }
    return true;
}

AtomNode* FindChild(AtomNode& parent, const std::string& type) {
    // With several children of a type the first one wins. The pointer goes into the children
    // vector, so adding or erasing children can invalidate it.
    for (AtomNode& child : parent.children) {
        if (child.type == type) {
            return &child;
        }
    }
    return nullptr;
}

const AtomNode* FindChild(const AtomNode& parent, const std::string& type) {
    return FindChild(const_cast<AtomNode&>(parent), type);
}

} // namespace mp4
