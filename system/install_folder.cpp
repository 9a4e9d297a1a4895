#include "system/install_folder.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <windows.h>

#include "system/path_text.h"
#include "system/registry_settings.h"

namespace {
// Filled once, under the lock, and never changed after cached is set: a thread that sees cached
// reads the text without the lock.
char installFolderCache[pathBufferSize] = "";
std::atomic<bool> installFolderCached(false);
std::mutex installFolderLock;

const char* const defaultInstallFolder = "c:\\Program files\\Corvantis\\Sonarwell\\";

void AppendToFolder(PathBuffer& out, const char* tail) {
    const std::size_t length = std::strlen(out);
    std::strncat(out, tail, sizeof out - 1 - length);
}
} // namespace

void InstallFolderFromExecutablePath(PathBuffer& text) {
    for (char* at = text; *at != '\0'; ++at) {
        if (*at >= 'a' && *at <= 'z') {
            *at = static_cast<char>(*at - 'a' + 'A');
        }
    }
    if (text[0] == '\0' || std::strstr(text, "SOURCE CODE") != nullptr) {
        CopyPath(text, defaultInstallFolder);
        return;
    }
    char* slash = std::strrchr(text, '\\');
    if (slash != nullptr) {
        slash[1] = '\0';
    }
    if (text[0] == '"') {
        std::memmove(text, text + 1, std::strlen(text));
    }
}

void GetInstallFolder(char* out, bool fromRegistry) {
    PathBuffer& folder = AsPathBuffer(out);
    if (installFolderCached.load(std::memory_order_acquire)) {
        CopyPath(folder, installFolderCache);
        return;
    }
    // Threads that come first at once resolve one after the other; the first non-empty result
    // serves them all.
    const std::lock_guard<std::mutex> lock(installFolderLock);
    if (installFolderCached.load(std::memory_order_relaxed)) {
        CopyPath(folder, installFolderCache);
        return;
    }
    if (fromRegistry) {
        ReadRegistryString(folder, sizeof folder, "InstalledTo", HKEY_CURRENT_USER,
                           hostSettingsKey);
        AddTrailingBackslash(folder);
    } else {
        folder[0] = '\0';
        const DWORD length = GetModuleFileNameA(nullptr, folder, sizeof folder);
        // A path that does not fit comes back cut and, on older systems, unterminated.
        if (length >= sizeof folder) {
            folder[0] = '\0';
        }
        InstallFolderFromExecutablePath(folder);
    }
    // An empty result is not kept: the next call resolves again.
    if (folder[0] != '\0') {
        CopyPath(installFolderCache, folder);
        installFolderCached.store(true, std::memory_order_release);
    }
}

void GetPlayerFolder(char* out, bool fromRegistry) {
    GetInstallFolder(out, fromRegistry);
    AppendToFolder(AsPathBuffer(out), "Playdeck\\");
}

void GetCodecFolder(char* out, bool fromRegistry) {
    GetPlayerFolder(out, fromRegistry);
    AppendToFolder(AsPathBuffer(out), "Input\\");
}
