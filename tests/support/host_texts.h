#pragma once

#include <string>

#include <windows.h>

// What the tests of swxhost compare: its command lines are wide text, its output UTF-8, the
// support library's paths ANSI, and registry values are compared as stored.
std::wstring WideFromAnsi(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// A registry value under HKEY_CURRENT_USER exactly as stored, "type N: BYTES", or "missing".
std::string StoredValueText(const char* subkey, const char* valueName);
