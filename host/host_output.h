#pragma once

#include <string>

// Where swxhost writes: its results to stdout, failures, progress and the summary to stderr.
enum class HostStream { out, err };

// Writes text as a person or a program reading it needs it, whatever the code pages are: to a
// console as wide text, and into a pipe or a file as UTF-8 with "\n" line ends. A progress line
// on the console is cleared first.
void WriteText(HostStream stream, const std::wstring& text);
// printf into WriteText, for the support library's narrow texts (the ANSI code page).
void PrintAnsi(HostStream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether the stream is a console a person watches, as learnt at the first line written.
bool IsConsole(HostStream stream);

std::wstring WideFromAnsi(const std::string& text);

// "[DONE/TOTAL] NAME" on stderr, redrawn in place, when stderr is a console; nothing otherwise.
// Redrawn at most every tenth of a second, and always for the last file.
void ShowProgress(int done, int total, const std::wstring& name);
// Takes the progress line off the console.
void ClearProgress();
