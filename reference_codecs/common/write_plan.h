#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// How a codec changes a file: the one plan that every reference codec's core makes and the writer
// (codec_file.h) carries out. The new file is head, then the old file's bytes [keepFrom, keepTo),
// then tail. In place, head replaces exactly the old bytes [0, keepFrom), the file is cut at
// keepTo and the tail appended there; nothing before keepTo moves. Plain C++ without Win32, as
// the cores that make plans are fuzzed natively.
struct WritePlan {
    bool inPlace = false;
    std::vector<uint8_t> head;
    uint64_t keepFrom = 0, keepTo = 0;
    std::vector<uint8_t> tail;

    // The kept bytes changed as they are copied, for a container whose rest depends on its tags
    // (an Ogg stream's pages renumbered and their checksums made again when the comment packet
    // takes more or fewer pages). Called with the kept bytes in order, in pieces of any size, and
    // once more with none and last set; it appends what the new file holds for them to out, and
    // false stops the write. Such a plan is always carried out as a rewrite, whatever inPlace
    // says: the new file is made beside the old one and moved over it only when whole, so a
    // failure, a fault or a kill leaves the old file as it was, and no rollback record has to
    // hold the rest of the file.
    std::function<bool(const uint8_t* data, std::size_t size, bool last, std::vector<uint8_t>& out)>
        rewriteKept;
    // With rewriteKept: the most bytes it gives for the whole kept range, which the free-space
    // check counts; a rewrite that would give more fails.
    uint64_t rewrittenKeptBound = 0;
};
