/*
 * Creates the tag mode page from the dialog template in the module's resources and keeps TagMode
 * in step with its two radio buttons. ShowConfigPage creates and places the page; ConfigPageProc
 * checks the button for the current mode, then on a click updates both the variable and the stored
 * value.
 */
#include "plugin/config_page.h"

#include "plugin/tag_mode.h"
#include "system/registry_settings.h"

int32_t ShowConfigPage(HWND parent) {
    const HINSTANCE instance = moduleInstance;
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(configPageTemplateId), RT_DIALOG);
    if (found == nullptr) {
        return 0;
    }
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(loaded));
    if (dialogTemplate == nullptr) {
        return 0;
    }
    // The page belongs to the host's window from here on and is destroyed with it.
    HWND page = CreateDialogIndirectParamA(instance, dialogTemplate, parent, ConfigPageProc, 0);
    if (page == nullptr) {
        return 0;
    }
    RECT frame;
    // Screen coordinates, of which only the differences are used: left 100 and right 420 give a
    // width of 320.
    GetWindowRect(page, &frame);
    return MoveWindow(page, 20, 37, frame.right - frame.left, frame.bottom - frame.top, FALSE);
}

INT_PTR CALLBACK ConfigPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageA(page, TagMode != 0 ? removeButtonId : updateButtonId, BM_SETCHECK,
                            BST_CHECKED, 0);
        // Zero keeps the system from setting the default keyboard focus.
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == updateButtonId || id == removeButtonId) {
            // Derived from the remove button alone, so any click leaves 0 or 1, whatever was
            // stored before.
            const uint32_t mode =
                SendDlgItemMessageA(page, removeButtonId, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
            // Set first, so jobs in this process see the new mode without reading the registry.
            TagMode = mode;
            WriteRegistryDword(mode, tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey);
        }
        return 1;
    }
    default:
        return 0;
    }
}
