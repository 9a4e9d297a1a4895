#include "system/screen_scale.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temporary_registry_value.h"

namespace {
const char* const dpiVariable = "SWX_SCREEN_SCALE_DPI";

// Wine takes the screen resolution from LogPixels once per process, so each resolution gets a
// child process of this program.
void RunAtResolution(DWORD dpi) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    ChildResult child;
    {
        // Wine's font setup notes the resolution it last saw here; keep it as it was.
        const TemporaryRegistryValue fontResolution("Software\\Wine\\Fonts", "LogPixels", REG_DWORD,
                                                    nullptr, 0);
        const TemporaryRegistryValue logPixels("Control Panel\\Desktop", "LogPixels", REG_DWORD,
                                               &dpi, sizeof dpi);
        const ScopedEnvironmentVariable expected(dpiVariable, std::to_string(dpi));
        child = RunChild(std::string("\"") + exe + "\" --gtest_filter=ScreenScaleChild.*");
    }
    EXPECT_EQ(0u, child.exitCode) << "child at " << dpi << " dots per inch:\n" << child.output;
    EXPECT_NE(std::string::npos, child.output.find("[       OK ] ScreenScaleChild"))
        << child.output;
}
} // namespace

TEST(ScreenScale, ScalesAt96And120DotsPerInch) {
    RunAtResolution(96);
    RunAtResolution(120);
}

// Runs only in the child started above, which knows the resolution it was given.
TEST(ScreenScaleChild, ScalesForTheResolutionItWasStartedWith) {
    const char* dpi = std::getenv(dpiVariable);
    if (dpi == nullptr) {
        GTEST_SKIP() << "runs in a child process only";
    }
    struct Case {
        int32_t value, x, y;
    };
    const std::vector<Case> at96 = {{100, 100, 100}, {0, 0, 0}, {-50, -50, -50}, {7, 7, 7}};
    // The horizontal measure gets 6 % more before the resolution's ratio, each step truncated.
    const std::vector<Case> at120 = {{100, 132, 125}, {0, 0, 0},    {-50, -66, -62},
                                     {7, 8, 8},       {10, 12, 12}, {96, 126, 120}};
    const bool is120 = std::string(dpi) == "120";
    ASSERT_TRUE(is120 || std::string(dpi) == "96") << dpi;
    for (const Case& c : is120 ? at120 : at96) {
        EXPECT_EQ(c.x, ScaleX(c.value)) << c.value << " at " << dpi;
        EXPECT_EQ(c.y, ScaleY(c.value)) << c.value << " at " << dpi;
    }
}
