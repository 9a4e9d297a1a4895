// swxhost formats, info and tags: the support library's codec access, used directly.
#include <cstdio>
#include <cstring>
#include <vector>

#include <windows.h>

#include "codec/codec_guard.h"
#include "codec/codec_registry.h"
#include "codec/format_filter.h"
#include "codec/tag_file.h"
#include "codec/track_info.h"
#include "host/batch_options.h"
#include "host/batch_report.h"
#include "host/file_list.h"
#include "host/host_command.h"
#include "host/host_output.h"
#include "system/path_text.h"

namespace {

// A text of an element in its wide form, or its narrow one where the codec gave no wide form.
std::wstring TextOf(const DualText* text) {
    if (text == nullptr) {
        return std::wstring();
    }
    // The wide form comes first, as the narrow one can hold only what the ANSI code page has. With
    // neither, the text is empty, so callers can join the result without a test.
    if (text->Wide() != nullptr) {
        return text->Wide();
    }
    return text->Narrow() != nullptr ? WideFromAnsi(text->Narrow()) : std::wstring();
}

// A text of the track information record: UTF-8 where it came from the tags, the ANSI code page
// where it came from GetTrackInfo or the file name; told apart as DualText tells them.
std::wstring RecordText(const char* text) {
    DualText value;
    value.SetUtf8(text);
    return TextOf(&value);
}

int RunFormats(const std::vector<std::wstring>& arguments) {
    // The command takes no arguments, so any argument is a usage error.
    if (!arguments.empty()) {
        return 2;
    }
    CodecRegistry* registry = GetCodecRegistry();
    if (registry == nullptr) {
        return 1;
    }
    // Each pair takes at most a description, an extension and three terminators.
    std::vector<char> filter(
        (codecDescriptionSize + codecExtensionSize + 3) * (registry->formats.count + 1), 0);
    // The list is a run of terminated strings, description and pattern in turn. The room for one
    // pair more than there are formats keeps the buffer from being empty when no codec is loaded.
    const int32_t pairs = BuildFormatFilterList(filter.data(), filter.size());
    const char* at = filter.data();
    for (int32_t pair = 0; pair < pairs; ++pair) {
        // For "MP3 files" and "*.mp3", the pattern starts 10 bytes after the description and the
        // next pair 6 bytes after the pattern.
        const char* pattern = at + std::strlen(at) + 1;
        PrintAnsi(HostStream::out, "%s\t%s\n", at, pattern);
        at = pattern + std::strlen(pattern) + 1;
    }
    // Skipped libraries are part of the listing, not a failure: the command still returns 0.
    for (int32_t k = 0; k < registry->skipped.count; ++k) {
        const SkippedLibrary* skipped =
            static_cast<const SkippedLibrary*>(registry->skipped.items[k]);
        // Stays empty for the other reasons, so their line ends after the reason text.
        char detail[48] = "";
        if (skipped->reason == LibrarySkip::notLoadable) {
            std::snprintf(detail, sizeof detail, " (error %ld)",
                          static_cast<long>(skipped->detail));
        } else if (skipped->reason == LibrarySkip::faulted) {
            std::snprintf(detail, sizeof detail, " (format %ld)",
                          static_cast<long>(skipped->detail));
        }
        PrintAnsi(HostStream::out, "skipped: %s: %s%s\n", skipped->libraryPath,
                  LibrarySkipText(skipped->reason), detail);
    }
    return 0;
}

// Runs a reading command on every file of the arguments that a codec announces; the others are
// counted as having no codec. read prints the file's block and returns false after a failed line.
template <typename ReadFile>
int ReadEachFile(const std::vector<std::wstring>& arguments, ReadFile read) {
    BatchOptions options;
    // Nothing has been collected or printed by the report yet, so a usage error leaves no
    // half-done batch behind.
    if (!ParseBatchOptions(arguments, BatchKind::reading, options)) {
        return 2;
    }
    BatchReport report(options, L"read");
    const FileList list = CollectFiles(options.paths, true, options.recursive);
    // Folders and links that were left out are reported before the first file, while the list is
    // at hand.
    report.LeftOut(list);
    const int total = static_cast<int>(list.files.size());
    for (int k = 0; k < total; ++k) {
        const HostFile& file = list.files[k];
        report.Progress(k + 1, total, file);
        // Asked before Admit and before the file is touched, so a file without a codec is counted
        // as such even when it could not be read.
        CodecModule* codec = AnnouncingCodec(file);
        if (codec == nullptr) {
            report.NoCodec(file, WhyNoCodecTags(file));
            continue;
        }
        if (!report.Admit(file)) {
            continue;
        }
        // An empty narrow name means that the ANSI code page cannot hold the file's name. It is
        // treated like a missing file, because the codec calls below take only narrow names.
        const DWORD attributes =
            file.narrow.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(file.narrow.c_str());
        // CollectFiles has already opened up the folders, but it passes missing arguments on; this
        // is where they fail, each with its own line.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            report.Failed(L"failed: " + file.name + L": cannot be read\n");
            continue;
        }
        std::wstring block;
        // A null result means success. The readers return string literals, so the text outlives
        // their locals; a new reader has to return text that lasts as well.
        const wchar_t* failure = read(file, *codec, block);
        if (failure != nullptr) {
            report.Failed(L"failed: " + file.name + L": " + failure + L"\n");
            continue;
        }
        // The block ends its own lines, so the last line end leaves a blank line between files. A
        // file without tags shows only its heading and that blank line.
        report.Listed(L"== " + file.name + L"\n" + block + L"\n");
    }
    return report.Finish();
}

const wchar_t* ReadInfo(const HostFile& file, CodecModule&, std::wstring& block) {
    // Zeroed first, so that a field the reading leaves alone prints as 0 or empty, not as leftover
    // memory.
    TrackInfo record = {};
    CopyPath(record.path, file.narrow.c_str());
    char genre[trackGenreSize];
    // The count runs on across files, so only a change matters: 2 before and 2 after is a clean
    // read, 2 before and 3 after is a fault in this file.
    const int faults = GuardedFaultCount();
    ReadTrackInfo(&record, genre, true);
    if (GuardedFaultCount() != faults) {
        return L"the codec faulted";
    }
    // Every field is printed even when it is empty or 0, so each file gives the same twelve labels
    // in the same order, which a script can rely on.
    block =
        L"artist: " + RecordText(record.artist) + L"\ntitle: " + RecordText(record.title) +
        L"\nalbum: " + RecordText(record.album) + L"\ngenre: " + RecordText(genre) + L"\nyear: " +
        std::to_wstring(record.year) + L"\ntrack: " + std::to_wstring(record.trackNumber) +
        L"\nfileInfo1: " + std::to_wstring(record.fileInfo1) + L"\nfileInfo2: " +
        std::to_wstring(record.fileInfo2) + L"\nfileInfo3: " + std::to_wstring(record.fileInfo3) +
        L"\nfileInfo4: " + std::to_wstring(record.fileInfo4) + L"\nfileInfo5: " +
        std::to_wstring(record.fileInfo5) + L"\nextraInfo: " + std::to_wstring(record.extraInfo) +
        L"\n";
    return nullptr;
}

const wchar_t* ReadTagList(const HostFile& file, CodecModule& codec, std::wstring& block) {
    TagList tags;
    TagFile tagFile(file.narrow.c_str());
    const int faults = GuardedFaultCount();
    const bool read =
        tagFile.ReadTags(&tags, codec.GetIDTagElement, codec.GetTags, codec.ClearTags);
    // A fault spoils the list even when ReadTags reports success, as it may be only partly filled.
    // When the reading also returned false, the message names the failed reading, not the fault.
    if (GuardedFaultCount() != faults || !read) {
        // The list is freed on this path too, since elements may have been added before the
        // failure.
        FreeTagList(&tags);
        return read ? L"the codec faulted" : L"the codec could not read the tags";
    }
    for (int32_t index = 0; index < tags.count; ++index) {
        const TagElement* element = static_cast<const TagElement*>(tags.items[index]);
        block += TextOf(element->name) + L"=" + TextOf(element->value);
        // Binary data is shown by its size alone: a NAME without text and with 2048 bytes gives
        // "NAME= [2048 bytes]".
        if (element->dataLength != 0) {
            block += L" [" + std::to_wstring(element->dataLength) + L" bytes]";
        }
        block += L"\n";
    }
    // The elements are needed up to here; block holds copies of their texts, so it stays valid
    // afterwards.
    FreeTagList(&tags);
    return nullptr;
}

int RunInfo(const std::vector<std::wstring>& arguments) {
    return ReadEachFile(arguments, ReadInfo);
}

int RunTags(const std::vector<std::wstring>& arguments) {
    return ReadEachFile(arguments, ReadTagList);
}

const HostCommand formatsCommand = {"formats", "",
                                    "lists the codecs' formats as DESCRIPTION<TAB>PATTERN, sorted, "
                                    "then each library skipped and why",
                                    "", &RunFormats};
// info and tags share the same options help because both parse their arguments in ReadEachFile; an
// option added for one applies to both.
const HostCommand infoCommand = {"info", "[OPTIONS] FILE|FOLDER...",
                                 "prints the track information of each file below a line "
                                 "\"== NAME\"",
                                 batchOptionsHelp, &RunInfo};
const HostCommand tagsCommand = {"tags", "[OPTIONS] FILE|FOLDER...",
                                 "prints each file's tags as NAME=VALUE below a line \"== NAME\", "
                                 "read through its codec",
                                 batchOptionsHelp, &RunTags};
// Objects in one source file are constructed in the order they are defined, so each command has to
// stand above its registration, which runs before main and takes it by reference.
const HostCommandRegistration formatsRegistration(formatsCommand);
const HostCommandRegistration infoRegistration(infoCommand);
const HostCommandRegistration tagsRegistration(tagsCommand);

} // namespace
