#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/scratch.h"
#include "system/install_folder.h"
#include "system/path_text.h"

namespace {
TEST(InstallFolder, FromExecutablePath) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\Apps\\Sonarwell\\convert.exe", "C:\\APPS\\SONARWELL\\"},
        {"\"C:\\Apps\\Sonarwell\\convert.exe", "C:\\APPS\\SONARWELL\\"},
        {"D:\\Work\\Source Code\\bin\\convert.exe", "c:\\Program files\\Corvantis\\Sonarwell\\"},
        {"D:\\work\\my source code\\convert.exe", "c:\\Program files\\Corvantis\\Sonarwell\\"},
        {"D:\\work\\sourcecode\\convert.exe", "D:\\WORK\\SOURCECODE\\"},
        {"", "c:\\Program files\\Corvantis\\Sonarwell\\"},
    };
    for (const auto& c : cases) {
        char text[pathBufferSize];
        std::strcpy(text, c.path);
        InstallFolderFromExecutablePath(text);
        EXPECT_STREQ(c.expected, text) << c.path;
    }
}

// The test program's own folder stands in for the host's; the first result serves every call.
TEST(InstallFolder, ExecutableFolderIsCachedAndFoldersBuildOnIt) {
    char exe[pathBufferSize];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    char folder[pathBufferSize];
    GetFolderPart(exe, folder);
    const std::string expected = UpperCase(folder);

    char out[pathBufferSize];
    GetInstallFolder(out, false);
    EXPECT_EQ(expected, out);
    GetInstallFolder(out, true);
    EXPECT_EQ(expected, out);
    GetPlayerFolder(out, true);
    EXPECT_EQ(expected + "Playdeck\\", out);
    GetCodecFolder(out, false);
    EXPECT_EQ(expected + "Playdeck\\Input\\", out);
}
} // namespace
