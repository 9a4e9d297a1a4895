/*
 * Converts text between encodings and renders stored registry values, so that tests can compare
 * them as plain strings.
 */
#include "support/host_texts.h"

#include <vector>

#include "system/saved_registry_value.h"

std::wstring WideFromAnsi(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    // The source length of -1 makes the count include the terminator, hence one less; a failed
    // conversion returns 0 and gives an empty string.
    wide.resize(length > 0 ? length - 1 : 0);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
    // A UTF-16 unit becomes at most three UTF-8 bytes, so this is always room enough.
    std::string utf8(text.size() * 4 + 1, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0],
                                           static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(length > 0 ? length - 1 : 0);
    return utf8;
}

std::string StoredValueText(const char* subkey, const char* valueName) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (ReadRegistryValue(HKEY_CURRENT_USER, subkey, valueName, type, data) != ERROR_SUCCESS) {
        return "missing";
    }
    // The explicit size keeps zero bytes, a stored terminator included.
    return "type " + std::to_string(type) + ": " +
           std::string(reinterpret_cast<const char*>(data.data()), data.size());
}
