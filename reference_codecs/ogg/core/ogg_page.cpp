#include "reference_codecs/ogg/core/ogg_page.h"

#include <array>
#include <cstring>

#include <immintrin.h>

namespace ogg {

namespace {

// Sixteen tables, so that the CRC of a large page is taken sixteen bytes at a time: every page of
// a file is checked before a write and again as it is copied.
constexpr std::size_t crcSlices = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, crcSlices>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        }
        t[0][i] = r;
    }
    for (std::size_t k = 1; k < crcSlices; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
        }
    }
    return t;
}

constexpr CrcTables crcTables = MakeCrcTables();

uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutLittle(uint64_t v, int bytes, uint8_t* out) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = uint8_t(v >> (8 * i));
    }
}

uint32_t UpdateCrcByTables(uint32_t crc, const uint8_t* data, std::size_t size) {
    const CrcTables& t = crcTables;
    for (; size >= crcSlices; data += crcSlices, size -= crcSlices) {
        const uint32_t a = crc ^ ((uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                                  (uint32_t(data[2]) << 8) | data[3]);
        crc = t[15][a >> 24] ^ t[14][(a >> 16) & 0xFF] ^ t[13][(a >> 8) & 0xFF] ^ t[12][a & 0xFF] ^
              t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]] ^ t[7][data[8]] ^
              t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^ t[3][data[12]] ^ t[2][data[13]] ^
              t[1][data[14]] ^ t[0][data[15]];
    }
    for (; size > 0; ++data, --size) {
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data];
    }
    return crc;
}

// x^n modulo the polynomial, for folding.
constexpr uint64_t PowerModPoly(int n) {
    uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000ull) {
            r ^= 0x104C11DB7ull;
        }
    }
    return r;
}

// Sixteen bytes as a 128-bit number whose bit 127 is the first byte's most significant bit.
__attribute__((target("pclmul,ssse3"))) __m128i LoadBlock(const uint8_t* p, __m128i reverse) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// A block of 128 bits followed by n more: its high half times x^(n+64), its low half times x^n,
// each taken modulo the polynomial, so that the two products fit in 128 bits again.
__attribute__((target("pclmul,ssse3"))) __m128i FoldBy(__m128i acc, __m128i powers) {
    return _mm_xor_si128(_mm_clmulepi64_si128(acc, powers, 0x11),
                         _mm_clmulepi64_si128(acc, powers, 0x00));
}

// A file's audio pages are most of what an update reads, and each is checked: carry-less
// multiplication folds sixteen bytes at a time into a 128-bit value of the same remainder (the
// CRC of a message depends only on its value modulo the polynomial), and the tables finish it.
// Four values take every fourth block each, so that their multiplications overlap instead of
// each waiting for the one before; they are folded into one at the end.
__attribute__((target("pclmul,ssse3"))) uint32_t
UpdateCrcByFolding(uint32_t crc, const uint8_t* data, std::size_t size) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    constexpr uint64_t x128 = PowerModPoly(128), x192 = PowerModPoly(192), x512 = PowerModPoly(512),
                       x576 = PowerModPoly(576);
    const __m128i by128 = _mm_set_epi64x(int64_t(x192), int64_t(x128));
    const __m128i by512 = _mm_set_epi64x(int64_t(x576), int64_t(x512));
    // The running CRC goes into the first four bytes, as the tables take it.
    __m128i acc =
        _mm_xor_si128(LoadBlock(data, reverse), _mm_slli_si128(_mm_cvtsi32_si128(int(crc)), 12));
    std::size_t at = 16;
    if (size >= 128) {
        __m128i acc1 = LoadBlock(data + 16, reverse), acc2 = LoadBlock(data + 32, reverse),
                acc3 = LoadBlock(data + 48, reverse);
        for (at = 64; size - at >= 64; at += 64) {
            acc = _mm_xor_si128(FoldBy(acc, by512), LoadBlock(data + at, reverse));
            acc1 = _mm_xor_si128(FoldBy(acc1, by512), LoadBlock(data + at + 16, reverse));
            acc2 = _mm_xor_si128(FoldBy(acc2, by512), LoadBlock(data + at + 32, reverse));
            acc3 = _mm_xor_si128(FoldBy(acc3, by512), LoadBlock(data + at + 48, reverse));
        }
        acc = _mm_xor_si128(FoldBy(acc, by128), acc1);
        acc = _mm_xor_si128(FoldBy(acc, by128), acc2);
        acc = _mm_xor_si128(FoldBy(acc, by128), acc3);
    }
    for (; size - at >= 16; at += 16) {
        acc = _mm_xor_si128(FoldBy(acc, by128), LoadBlock(data + at, reverse));
    }
    alignas(16) uint8_t block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), _mm_shuffle_epi8(acc, reverse));
    return UpdateCrcByTables(UpdateCrcByTables(0, block, sizeof block), data + at, size - at);
}

bool CanFold() {
    static const bool can = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    }();
    return can;
}

} // namespace

uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, std::size_t size) {
    return size >= 32 && CanFold() ? UpdateCrcByFolding(crc, data, size)
                                   : UpdateCrcByTables(crc, data, size);
}

PageHeaderCheck ParsePageHeader(const uint8_t* p, std::size_t available, PageHeader& header,
                                std::size_t& headerSize, std::size_t& bodySize) {
    static const uint8_t capture[4] = {'O', 'g', 'g', 'S'};
    const std::size_t known = available < 6 ? available : 6;
    if (std::memcmp(p, capture, known < 4 ? known : 4) != 0 || (known > 4 && p[4] != 0) ||
        (known > 5 && (p[5] & ~(continuedPacket | firstPage | lastPage)) != 0)) {
        return PageHeaderCheck::notAPage;
    }
    if (available < pageHeaderSize || available < pageHeaderSize + p[26]) {
        return PageHeaderCheck::incomplete;
    }
    header.flags = p[5];
    header.granule = uint64_t(Little32(p + 6)) | (uint64_t(Little32(p + 10)) << 32);
    header.serial = Little32(p + 14);
    header.sequence = Little32(p + 18);
    header.crc = Little32(p + crcOffset);
    header.lacing.assign(p + pageHeaderSize, p + pageHeaderSize + p[26]);
    headerSize = pageHeaderSize + p[26];
    bodySize = 0;
    for (uint8_t value : header.lacing) {
        bodySize += value;
    }
    return PageHeaderCheck::ok;
}

uint32_t PageCrc(const uint8_t* page, std::size_t size) {
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    uint32_t crc = UpdateCrc(0, page, crcOffset);
    crc = UpdateCrc(crc, zeros, sizeof zeros);
    return UpdateCrc(crc, page + crcOffset + 4, size - crcOffset - 4);
}

void AppendPageHeader(const PageHeader& header, std::vector<uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + pageHeaderSize + header.lacing.size());
    uint8_t* p = out.data() + start;
    std::memcpy(p, "OggS", 4);
    p[4] = 0;
    p[5] = header.flags;
    PutLittle(header.granule, 8, p + 6);
    PutLittle(header.serial, 4, p + 14);
    PutLittle(header.sequence, 4, p + 18);
    PutLittle(0, 4, p + crcOffset);
    p[26] = uint8_t(header.lacing.size());
    std::memcpy(p + pageHeaderSize, header.lacing.data(), header.lacing.size());
}

void SealPage(uint8_t* page, std::size_t size) {
    PutLittle(PageCrc(page, size), 4, page + crcOffset);
}

void RenderPage(const PageHeader& header, const uint8_t* body, std::size_t bodySize,
                std::vector<uint8_t>& out) {
    const std::size_t start = out.size();
    AppendPageHeader(header, out);
    out.insert(out.end(), body, body + bodySize);
    SealPage(out.data() + start, out.size() - start);
}

void Renumber(uint8_t* page, std::size_t size, uint32_t sequence) {
    PutLittle(sequence, 4, page + 18);
    SealPage(page, size);
}

} // namespace ogg
