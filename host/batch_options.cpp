/*
 * Turns a batch command's arguments into a BatchOptions: flags, codec settings in the order given,
 * and paths. ParseBatchOptions walks the arguments once and hands a setting's name and value to
 * ParseSetting, which checks them and appends the registry value name with its number. The first
 * error is written to stderr through Fail and ends the parse with false, and by then options may
 * be partly filled.
 */
#include "host/batch_options.h"

#include <cwchar>

#include "host/host_output.h"

const char* const batchOptionsHelp =
    "  -r, --recursive    also the files in the folders inside each folder named (links to\n"
    "                     folders are not followed)\n"
    "  -q, --quiet        no ok lines, no progress, no summary: the listings and failures only\n"
    "  -v, --verbose      also name the files no codec handles and the folders left out\n"
    "  --                 everything after it is a file or folder\n";

// The quoted value names and numbers are the ones ParseSetting and the --keep-file-time branch
// store, so a change there has to be made here too.
const char* const codecSettingsHelp =
    "  -n, --dry-run      say which files would be handled, by which codec, and which not;\n"
    "                     nothing is written\n"
    "  --id3v2 3|4        the ID3v2 version the MP3 codec writes (\"WriteVersion\")\n"
    "  --id3v1 keep|add|drop\n"
    "                     an ID3v1 tag: brought up to date where there is one, written to\n"
    "                     every file, or removed (\"WriteID3v1\" 0, 1, 2)\n"
    "  --padding N        bytes of padding a rewritten tag gets (\"Padding\")\n"
    "  --keep-file-time   files keep their last-write time (\"KeepFileTime\")\n"
    "  The settings are stored under HKEY_CURRENT_USER\\Software\\Corvantis\\Sonarwell\\ID3 for\n"
    "  the run only; what was there before is put back when it ends.\n";

namespace {
// Returns false in every case, so that a caller can report and give up in one return statement.
bool Fail(const wchar_t* what, const std::wstring& argument) {
    WriteText(HostStream::err, L"swxhost: " + std::wstring(what) + L": " + argument + L"\n");
    return false;
}

bool ParseNumber(const std::wstring& text, uint32_t& value) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the loop below needs no
    // overflow test.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            // value keeps the digits read so far ("12x" leaves 12), so it counts only when the
            // result is true.
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    }
    return true;
}

// A codec setting with its value: "--id3v2 4" or "--id3v2=4".
bool ParseSetting(const std::wstring& name, const std::wstring& value, BatchOptions& options) {
    uint32_t number = 0;
    if (name == L"--id3v2") {
        if (value != L"3" && value != L"4") {
            return Fail(L"--id3v2 takes 3 or 4, not", value);
        }
        options.settings.push_back({"WriteVersion", value == L"3" ? 3u : 4u});
    } else if (name == L"--id3v1") {
        const wchar_t* const choices[] = {L"keep", L"add", L"drop"};
        // The position in choices is the number stored: keep 0, add 1, drop 2.
        for (uint32_t k = 0; k < 3; ++k) {
            if (value == choices[k]) {
                options.settings.push_back({"WriteID3v1", k});
                return true;
            }
        }
        return Fail(L"--id3v1 takes keep, add or drop, not", value);
    } else if (!ParseNumber(value, number)) {
        // The caller lets three names through, so whatever is neither --id3v2 nor --id3v1 here is
        // --padding. number was filled by the test that led to this branch.
        return Fail(L"--padding takes a number of bytes, not", value);
    } else {
        options.settings.push_back({"Padding", number});
    }
    return true;
}
} // namespace

bool ParseBatchOptions(const std::vector<std::wstring>& arguments, BatchKind kind,
                       BatchOptions& options) {
    const bool tagJob = kind == BatchKind::tagJob;
    bool filesOnly = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::wstring& argument = arguments[k];
        // A lone "-" and an empty argument are taken as paths, being too short for an option.
        // After "--" even "-r" is a path, and so is a second "--".
        if (filesOnly || argument.size() < 2 || argument[0] != L'-') {
            options.paths.push_back(argument);
            continue;
        }
        if (argument == L"--") {
            filesOnly = true;
        } else if (argument == L"--recursive") {
            options.recursive = true;
        } else if (argument == L"--quiet") {
            options.quiet = true;
        } else if (argument == L"--verbose") {
            options.verbose = true;
        } else if (tagJob && argument == L"--dry-run") {
            options.dryRun = true;
        } else if (tagJob && argument == L"--keep-file-time") {
            options.settings.push_back({"KeepFileTime", 1});
        } else if (tagJob && (argument.compare(0, 7, L"--id3v2") == 0 ||
                              argument.compare(0, 7, L"--id3v1") == 0 ||
                              argument.compare(0, 9, L"--padding") == 0)) {
            const std::size_t equals = argument.find(L'=');
            const std::wstring name = argument.substr(0, equals);
            // The branch was chosen by prefix, to let "--id3v2=4" in as well as "--id3v2". That
            // also admits "--id3v25", which this exact comparison turns away. Without '=', find
            // gives npos and substr takes the whole argument as the name.
            if (name != L"--id3v2" && name != L"--id3v1" && name != L"--padding") {
                return Fail(L"unknown option", argument);
            }
            if (equals == std::wstring::npos && k + 1 >= arguments.size()) {
                return Fail(L"a value must follow", argument);
            }
            // Stepping k consumes the next argument as the value, so that it is not read again as
            // an option or path. It is taken whatever it looks like: "--padding -r" fails on the
            // value "-r" and does not set recursive.
            const std::wstring value =
                equals != std::wstring::npos ? argument.substr(equals + 1) : arguments[++k];
            if (!ParseSetting(name, value, options)) {
                return false;
            }
        } else if (argument[1] != L'-') {
            // Short flags, also together: -rv.
            for (std::size_t at = 1; at < argument.size(); ++at) {
                // Letters take effect one by one: "-rx" has already set recursive when x is
                // refused.
                switch (argument[at]) {
                case L'r':
                    options.recursive = true;
                    break;
                case L'q':
                    options.quiet = true;
                    break;
                case L'v':
                    options.verbose = true;
                    break;
                case L'n':
                    if (tagJob) {
                        options.dryRun = true;
                        break;
                    }
                    // For the reading commands -n is as unknown as any other letter; the long
                    // forms of the tag job options fall through to the last branch in the same
                    // way.
                    return Fail(L"unknown option", argument);
                default:
                    return Fail(L"unknown option", argument);
                }
            }
        } else {
            return Fail(L"unknown option", argument);
        }
    }
    // Checked after the loop because paths and options may come in any order.
    if (options.paths.empty()) {
        WriteText(HostStream::err, L"swxhost: no file or folder named\n");
        return false;
    }
    return true;
}
