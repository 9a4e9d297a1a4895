/*
 * Finds the plug-in by the running program's own path, not the current folder, and hands the
 * loaded library to the caller, who owns it.
 */
#include "host/plugin_library.h"

#include <cstdio>

#include <windows.h>

#include "host/host_output.h"
#include "system/path_text.h"

const char* const tagModeValueName = "SWXTagUpdateRemove";

LoadedLibrary LoadPlugin() {
    char path[pathBufferSize];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit is cut and reported with the full buffer size, so that length
    // counts as failure too.
    if (length == 0 || length >= sizeof path) {
        PrintAnsi(HostStream::err, "swxhost: cannot tell where swxhost.exe lies\n");
        return LoadedLibrary();
    }
    char folder[pathBufferSize];
    GetFolderPart(path, folder);
    std::snprintf(path, sizeof path, "%sCompression\\swxtag.dll", folder);
    LoadedLibrary plugin(LoadLibraryA(path));
    if (!plugin.IsValid()) {
        PrintAnsi(HostStream::err, "swxhost: cannot load %s (error %lu)\n", path,
                  static_cast<unsigned long>(GetLastError()));
    }
    return plugin;
}
