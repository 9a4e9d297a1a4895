// The filter list comes from the codec registry, which scans the codec folder beside the running
// program: each case runs the probe program from a scratch install tree.
#include "codec/format_filter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/scratch_install.h"
#include "test_paths.h"

namespace {

// The script codec copied under several names, each announcing the formats given for it.
class FilterTree {
public:
    explicit FilterTree(const std::vector<std::string>& codecFormats) : install_({}) {
        CopyFileA(SWX_FIXTURE_DIR "\\codec_access_probe.exe",
                  (install_.root() + "codec_access_probe.exe").c_str(), FALSE);
        for (std::size_t k = 0; k < codecFormats.size(); ++k) {
            const std::string name = "codec" + std::to_string(k) + ".dll";
            CopyFileA(SWX_FIXTURE_DIR "\\script_list_only.dll",
                      (install_.codecFolder() + name).c_str(), FALSE);
            install_.scratch().WriteFile("Playdeck\\Input\\" + name + ".fmt", codecFormats[k]);
        }
    }

    // The probe's output: for the bounded form "pairs=N" and the buffer, NUL as "|", untouched
    // bytes as "#".
    std::string Filter(std::size_t size) const {
        const ChildResult run = RunChild(Quoted(install_.root() + "codec_access_probe.exe") +
                                         " filter " + std::to_string(size));
        EXPECT_EQ(0u, run.exitCode) << run.output;
        return run.output;
    }

private:
    ScratchInstall install_;
};

const std::string sortedPairs = "alpha|*.aif|Odd|Name-IFM-*.odd|six|*.abcde|Wave Extended|*.wvx|"
                                "Wave|*.wav|Wave|*.wav|Wave2|*.wv2|";

} // namespace

TEST(FormatFilterList, SortsByDescriptionWithTheMarkerInTheKeyAndSkipsLongExtensions) {
    const FilterTree tree({".wav|Wave\n.wvx|Wave Extended\n.wv2|Wave2\n.playlist|Long\n"
                           ".abcdef|Seven\n.abcde|six\n.odd|Odd-IFM-Name\n",
                           ".wav|Wave\n.aif|alpha\n"});
    EXPECT_EQ(sortedPairs + "|\n", tree.Filter(0));
}

TEST(FormatFilterList, NothingToListLeavesAnEmptyList) {
    for (const std::vector<std::string>& formats :
         {std::vector<std::string>{}, std::vector<std::string>{".abcdefg|Too long\n"}}) {
        const FilterTree tree(formats);
        EXPECT_EQ("||\n", tree.Filter(0));
        EXPECT_EQ("pairs=0\n|" + std::string(8 + 15, '#') + "\n", tree.Filter(16));
    }
}

TEST(FormatFilterList, BoundedFormStopsBeforeThePairThatWouldNotFit) {
    const FilterTree tree({".wav|Wave\n.wvx|Wave Extended\n.wv2|Wave2\n.abcde|six\n"
                           ".odd|Odd-IFM-Name\n",
                           ".wav|Wave\n.aif|alpha\n"});
    const std::size_t exact = sortedPairs.size() + 1;
    EXPECT_EQ("pairs=7\n" + sortedPairs + "|########\n", tree.Filter(exact));

    const std::string withoutLast = sortedPairs.substr(0, sortedPairs.size() - 12);
    EXPECT_EQ("pairs=6\n" + withoutLast + "|" + std::string(11 + 8, '#') + "\n",
              tree.Filter(exact - 1));
    EXPECT_EQ("pairs=0\n|" + std::string(8, '#') + "\n", tree.Filter(1));
    EXPECT_EQ("pairs=1\nalpha|*.aif||" + std::string(8, '#') + "\n", tree.Filter(13));
    EXPECT_EQ("pairs=0\n|" + std::string(11 + 8, '#') + "\n", tree.Filter(12));
}
