// The shared writer carrying out a plan whose kept bytes change as they are copied.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference_codecs/common/codec_file.h"
#include "support/scratch.h"

namespace {

// More than one piece of the writer's copy, so that order and the pieces' ends count.
std::string KeptBytes() {
    std::string kept(600 * 1024 + 7, '\0');
    for (std::size_t k = 0; k < kept.size(); ++k) {
        kept[k] = char(k * 7 + k / 4096);
    }
    return kept;
}

} // namespace

TEST(CodecFile, KeptBytesChangedAsTheyAreCopiedAreAlwaysARewrite) {
    const std::string head = "HEAD", oldTail = "old tail", kept = KeptBytes();
    const std::string before = "old head" + kept + oldTail;
    // What the change makes of the kept bytes: each byte inverted, and a mark after the last.
    std::string changed;
    for (char c : kept) {
        changed += char(~c);
    }
    changed += '!';
    const struct {
        const char* what;
        uint64_t bound;
        bool failAtEnd;
        bool written;
    } cases[] = {
        {"changed within its bound", changed.size(), false, true},
        {"a change that fails at the end", changed.size(), true, false},
        {"more bytes than its bound", changed.size() - 1, false, false},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.WriteFile("song.ogg", before);
        const std::string identity = FileIdentity(path);
        WritePlan plan;
        plan.inPlace = true; // asks for what cannot be: the bytes after the head change
        plan.head.assign(head.begin(), head.end());
        plan.keepFrom = 8;
        plan.keepTo = 8 + kept.size();
        plan.tail = {'T'};
        plan.rewrittenKeptBound = c.bound;
        uint64_t seen = 0;
        bool ended = false;
        plan.rewriteKept = [&](const uint8_t* data, std::size_t size, bool last,
                               std::vector<uint8_t>& out) {
            EXPECT_FALSE(ended) << c.what << ": a piece after the end";
            for (std::size_t k = 0; k < size; ++k) {
                out.push_back(uint8_t(~data[k]));
            }
            seen += size;
            if (last) {
                ended = true;
                out.push_back('!');
                return !c.failAtEnd;
            }
            return true;
        };
        CodecFile file;
        ASSERT_TRUE(file.Open(path.c_str(), true)) << c.what;
        EXPECT_EQ(file.WriteInPlace(plan, false), c.written) << c.what;
        EXPECT_EQ(ReadWholeFile(path), c.written ? head + changed + "T" : before) << c.what;
        if (c.written) {
            EXPECT_EQ(seen, kept.size()) << c.what;
            EXPECT_TRUE(ended) << c.what;
            EXPECT_NE(FileIdentity(path), identity) << c.what << ": written in place";
        }
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"song.ogg"}) << c.what;
    }
}
