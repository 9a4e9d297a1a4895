// swxhost config: the plug-in's configuration page in a settings window of our own, embedded the
// way the converter embeds it. The mode chosen there is printed when the window is closed.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "codec/codec_interface.h"
#include "codec/plugin_interface.h"
#include "host/host_command.h"
#include "host/host_output.h"
#include "host/plugin_library.h"
#include "system/owned_handle.h"
#include "system/registry_settings.h"

namespace {
const char* const windowClassName = "SwxHostSettingsWindow";
const char* const windowTitle = "Tag plug-in settings";
const DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Space kept right of and below the page, as wide as the plug-in keeps to its left.
const int pageMargin = 20;

LRESULT CALLBACK SettingsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterSettingsWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SettingsWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // The page paints itself in the dialog colour; the window around it matches.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = windowClassName;
    return RegisterClassA(&windowClass) != 0;
}

// Sizes the window so that its client area holds the page whole, with the margin around it.
void FitWindowToPage(HWND window, HWND page) {
    RECT pageFrame;
    GetWindowRect(page, &pageFrame);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&pageFrame), 2);
    RECT frame = {0, 0, pageFrame.right + pageMargin, pageFrame.bottom + pageMargin};
    AdjustWindowRectEx(&frame, windowStyle, FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

void RunMessageLoop(HWND page) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Lets the arrow keys move between the two buttons, as in any dialog.
        if (IsDialogMessageA(page, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int Config(const std::vector<std::wstring>& arguments) {
    if (!arguments.empty()) {
        return 2;
    }
    const LoadedLibrary plugin = LoadPlugin();
    if (!plugin.IsValid()) {
        return 1;
    }
    const auto showConfig = LookUpEntryPoint<ShowConfigBitProc>(plugin.Get(), "ShowConfigBit");
    const auto removeConfig =
        LookUpEntryPoint<RemoveConfigBitProc>(plugin.Get(), "RemoveConfigBit");
    if (showConfig == nullptr || removeConfig == nullptr) {
        WriteText(HostStream::err, L"swxhost: the plug-in lacks the configuration entry points\n");
        return 1;
    }

    const HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterSettingsWindowClass(instance)) {
        WriteText(HostStream::err, L"swxhost: cannot register the settings window class\n");
        return 1;
    }
    OwnedWindow window(CreateWindowExA(0, windowClassName, windowTitle, windowStyle, CW_USEDEFAULT,
                                       CW_USEDEFAULT, 400, 200, nullptr, nullptr, instance,
                                       nullptr));
    if (!window.IsValid()) {
        WriteText(HostStream::err, L"swxhost: cannot open the settings window\n");
        return 1;
    }
    if (showConfig(window.Get()) == 0) {
        WriteText(HostStream::err, L"swxhost: the plug-in could not show its configuration page\n");
        return 1;
    }
    HWND page = GetWindow(window.Get(), GW_CHILD);
    FitWindowToPage(window.Get(), page);
    ShowWindow(window.Get(), SW_SHOWNORMAL);
    UpdateWindow(window.Get());
    RunMessageLoop(page);
    // Closing the window destroyed it and the page with it.
    window.Release();
    removeConfig();

    const uint32_t mode = ReadRegistryDword(tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey);
    PrintAnsi(HostStream::out, "tag mode: %u (%s)\n", static_cast<unsigned>(mode),
              mode != 0 ? "Remove All ID Tags" : "Update ID Tags");
    return 0;
}

const HostCommand configCommand = {
    "config", "", "shows the plug-in's configuration page; prints the stored mode when closed", "",
    Config};
const HostCommandRegistration configRegistration(configCommand);
} // namespace
