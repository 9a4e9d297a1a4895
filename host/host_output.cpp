#include "host/host_output.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

#include <windows.h>

namespace {
// The columns the progress line takes on the console now; 0 when none is shown.
int shownColumns = 0;
DWORD lastProgressTick = 0;
const DWORD progressInterval = 100;

struct StandardStream {
    HANDLE handle;
    bool console;
};

StandardStream Learn(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return {handle, handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                        GetConsoleMode(handle, &mode) != 0};
}

// Learnt once, at the first line: each GetConsoleMode is a round trip to the Wine server (about
// 70 us), and every file gets a progress line and a result line.
const StandardStream& Stream(HostStream stream) {
    static const StandardStream out = Learn(STD_OUTPUT_HANDLE);
    static const StandardStream err = Learn(STD_ERROR_HANDLE);
    return stream == HostStream::out ? out : err;
}

void WriteWhole(HANDLE handle, const char* bytes, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, size, &written, nullptr) || written == 0) {
            return;
        }
        bytes += written;
        size -= written;
    }
}

// Console text goes out as wide text, which Wine's console shows on a Linux terminal as UTF-8
// (without the characters beyond U+FFFF, which it cannot show).
void WriteToConsole(HANDLE handle, const std::wstring& text) {
    const wchar_t* at = text.c_str();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, at, left, &written, nullptr) || written == 0) {
            return;
        }
        at += written;
        left -= written;
    }
}

void WriteRaw(HostStream stream, const std::wstring& text) {
    const HANDLE handle = Stream(stream).handle;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    if (Stream(stream).console) {
        WriteToConsole(handle, text);
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return;
    }
    std::vector<char> bytes(size);
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    WriteWhole(handle, bytes.data(), static_cast<DWORD>(size));
}

// Columns the console shows; an East Asian wide character or a surrogate pair takes two.
int ColumnsOf(wchar_t c) {
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6)) {
        return 2;
    }
    // The two halves of a pair are two cells in Wine's console.
    return 1;
}

int ConsoleWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(Stream(HostStream::err).handle, &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 10) {
            return width;
        }
    }
    return 80;
}
} // namespace

bool IsConsole(HostStream stream) {
    return Stream(stream).console;
}

void ClearProgress() {
    if (shownColumns == 0) {
        return;
    }
    const std::wstring blank =
        L"\r" + std::wstring(static_cast<std::size_t>(shownColumns), L' ') + L"\r";
    shownColumns = 0;
    WriteRaw(HostStream::err, blank);
}

void WriteText(HostStream stream, const std::wstring& text) {
    if (shownColumns != 0 && IsConsole(stream)) {
        ClearProgress();
    }
    WriteRaw(stream, text);
}

void PrintAnsi(HostStream stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (size > 0) {
        std::vector<char> text(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        WriteText(stream, WideFromAnsi(text.data()));
    }
    va_end(again);
}

std::wstring WideFromAnsi(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size > 0 ? size : 0, L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    }
    return wide;
}

void ShowProgress(int done, int total, const std::wstring& name) {
    if (!IsConsole(HostStream::err)) {
        return;
    }
    const DWORD now = GetTickCount();
    if (done != total && shownColumns != 0 && now - lastProgressTick < progressInterval) {
        return;
    }
    lastProgressTick = now;
    wchar_t counter[48];
    std::swprintf(counter, sizeof counter / sizeof counter[0], L"[%d/%d] ", done, total);
    // The end of the name is what tells files apart; the line must not wrap, or the next redraw
    // starts on the wrong row.
    const int room = ConsoleWidth() - 1 - static_cast<int>(std::wcslen(counter));
    std::size_t start = name.size();
    int columns = 0;
    while (start > 0 && columns + ColumnsOf(name[start - 1]) <= room) {
        columns += ColumnsOf(name[start - 1]);
        --start;
    }
    // Never half a surrogate pair.
    if (start < name.size() && name[start] >= 0xDC00 && name[start] <= 0xDFFF) {
        ++start;
    }
    columns += static_cast<int>(std::wcslen(counter));
    // Drawn over the last one, with blanks where that was longer.
    std::wstring line = L"\r" + std::wstring(counter) + name.substr(start);
    if (shownColumns > columns) {
        line.append(static_cast<std::size_t>(shownColumns - columns), L' ');
        columns = shownColumns;
    }
    WriteRaw(HostStream::err, line);
    shownColumns = columns;
}
