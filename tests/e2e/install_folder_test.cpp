// The install folder as a host program sees it: the probe program copied into scratch install
// trees, reading the real "InstalledTo" value of the host's settings key.
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/scratch_install.h"

namespace {
const char* const settingsKey = "Software\\Corvantis\\Sonarwell";
const char* const defaultFolder = "c:\\Program files\\Corvantis\\Sonarwell\\";

// Saves "InstalledTo" and puts it back (or deletes it again) at the end.
class SavedInstalledTo {
public:
    SavedInstalledTo() : hadValue_(false) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &key) ==
            ERROR_SUCCESS) {
            char text[MAX_PATH] = "";
            DWORD size = sizeof text;
            hadValue_ = RegQueryValueExA(key, "InstalledTo", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
            previous_ = text;
            RegCloseKey(key);
        }
    }
    ~SavedInstalledTo() {
        if (hadValue_) {
            Set(previous_);
        } else {
            Clear();
        }
    }
    static void Set(const std::string& text) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "InstalledTo", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
            RegCloseKey(key);
        }
    }
    static void Clear() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, "InstalledTo");
            RegCloseKey(key);
        }
    }

private:
    bool hadValue_;
    std::string previous_;
};

std::string Line(const std::string& install) {
    return "install=" + install + " codec=" + install + "Playdeck\\Input\\\n";
}

TEST(InstallFolder, ProgramBelowSourceCodeFolderUsesTheDefault) {
    ScratchInstall install({}, "My Source Code\\bin");
    EXPECT_EQ(Line(defaultFolder), install.Probe("install exe").output);
}

TEST(InstallFolder, ProgramFolderIsUpperCased) {
    ScratchInstall install({}, "Suite");
    EXPECT_EQ(Line(UpperCase(install.root())), install.Probe("install exe").output);
}

TEST(InstallFolder, RegistryValueGetsABackslashAndServesEveryLaterCall) {
    SavedInstalledTo saved;
    ScratchInstall install({}, "Suite");
    SavedInstalledTo::Set("D:\\Sound Suite");
    EXPECT_EQ(Line("D:\\Sound Suite\\") + Line("D:\\Sound Suite\\"),
              install.Probe("install registry exe").output);
}

TEST(InstallFolder, MissingRegistryValueStaysUnresolvedUntilAFolderIsFound) {
    SavedInstalledTo saved;
    ScratchInstall install({}, "Suite");
    SavedInstalledTo::Clear();
    const std::string found = UpperCase(install.root());
    EXPECT_EQ(Line("") + Line("") + Line(found) + Line(found),
              install.Probe("install registry registry exe registry").output);
}
} // namespace
