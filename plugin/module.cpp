#include <windows.h>

#include "plugin/tag_mode.h"

// Static initialisation (which opens the error channel) has run before this is called. The mode
// is read again at each thread attach, so a change stored by another process takes effect when
// the host next starts a thread.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) {
        LoadTagMode(instance);
    }
    return TRUE;
}
