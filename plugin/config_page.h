#pragma once

#include <cstdint>

#include <windows.h>

// The page's template and its radio buttons, as plugin/config_page.rc numbers them.
const int configPageTemplateId = 101;
const int updateButtonId = 1004;
const int removeButtonId = 1005;

// Places the configuration page in the host's window at 20, 37 of its client area. Returns the
// result of placing it: non-zero on success, 0 when the page could not be created or placed.
int32_t ShowConfigPage(HWND parent);

// The page's dialog procedure: shows TagMode on creation and stores it on every click.
INT_PTR CALLBACK ConfigPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
