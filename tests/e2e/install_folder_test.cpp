// The install folder as a host program sees it: the probe program copied into scratch install
// trees, reading the real "InstalledTo" value of the host's settings key.
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/scratch_install.h"
#include "system/registry_helpers.h"
#include "system/saved_registry_value.h"

namespace {
const char* const settingsKey = "Software\\Corvantis\\Sonarwell";
const char* const defaultFolder = "c:\\Program files\\Corvantis\\Sonarwell\\";

// Keeps "InstalledTo" as it was before the test, which sets it through Set and Clear.
class SavedInstalledTo {
public:
    SavedInstalledTo() : saved_(HKEY_CURRENT_USER, settingsKey, "InstalledTo") {}
    static void Set(const std::string& text) {
        StoreRegistryValue(HKEY_CURRENT_USER, settingsKey, "InstalledTo", REG_SZ, text.c_str(),
                           static_cast<DWORD>(text.size() + 1));
    }
    static void Clear() { DeleteRegistryValue("InstalledTo", HKEY_CURRENT_USER, settingsKey); }

private:
    SavedRegistryValue saved_;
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
