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
#include "host/host_command.h"
#include "system/path_text.h"

namespace {

// The file's codec, or null after a line saying why there is none to use.
CodecModule* CodecForFile(const char* path) {
    char extension[pathBufferSize];
    GetExtension(path, extension);
    CodecModule* codec = FindCodecForExtension(extension);
    if (codec == nullptr) {
        std::printf("%s: no codec handles %s\n", path, extension);
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::printf("%s: cannot be read\n", path);
        return nullptr;
    }
    return codec;
}

int RunFormats(int argc, char**) {
    if (argc != 1) {
        return PrintUsage();
    }
    CodecRegistry* registry = GetCodecRegistry();
    if (registry == nullptr) {
        return 1;
    }
    // Each pair takes at most a description, an extension and three terminators.
    std::vector<char> filter(
        (codecDescriptionSize + codecExtensionSize + 3) * (registry->formats.count + 1), 0);
    const int32_t pairs = BuildFormatFilterList(filter.data(), filter.size());
    const char* at = filter.data();
    for (int32_t pair = 0; pair < pairs; ++pair) {
        const char* pattern = at + std::strlen(at) + 1;
        std::printf("%s\t%s\n", at, pattern);
        at = pattern + std::strlen(pattern) + 1;
    }
    for (int32_t k = 0; k < registry->skipped.count; ++k) {
        const SkippedLibrary* skipped =
            static_cast<const SkippedLibrary*>(registry->skipped.items[k]);
        std::printf("skipped: %s: %s", skipped->libraryPath, LibrarySkipText(skipped->reason));
        if (skipped->reason == LibrarySkip::notLoadable) {
            std::printf(" (error %ld)", static_cast<long>(skipped->detail));
        } else if (skipped->reason == LibrarySkip::faulted) {
            std::printf(" (format %ld)", static_cast<long>(skipped->detail));
        }
        std::printf("\n");
    }
    return 0;
}

int RunInfo(int argc, char** argv) {
    if (argc < 2) {
        return PrintUsage();
    }
    int status = 0;
    for (int k = 1; k < argc; ++k) {
        if (CodecForFile(argv[k]) == nullptr) {
            status = 1;
            continue;
        }
        TrackInfo record = {};
        CopyPath(record.path, argv[k]);
        char genre[trackGenreSize];
        const int faults = GuardedFaultCount();
        ReadTrackInfo(&record, genre, true);
        if (GuardedFaultCount() != faults) {
            std::printf("%s: the codec faulted\n", argv[k]);
            status = 1;
            continue;
        }
        std::printf("artist: %s\ntitle: %s\nalbum: %s\ngenre: %s\nyear: %u\ntrack: %u\n",
                    record.artist, record.title, record.album, genre, record.year,
                    record.trackNumber);
        std::printf("fileInfo1: %u\nfileInfo2: %ld\nfileInfo3: %u\nfileInfo4: %ld\n"
                    "fileInfo5: %ld\nextraInfo: %u\n\n",
                    record.fileInfo1, static_cast<long>(record.fileInfo2), record.fileInfo3,
                    static_cast<long>(record.fileInfo4), static_cast<long>(record.fileInfo5),
                    record.extraInfo);
    }
    return status;
}

int RunTags(int argc, char** argv) {
    if (argc < 2) {
        return PrintUsage();
    }
    int status = 0;
    for (int k = 1; k < argc; ++k) {
        CodecModule* codec = CodecForFile(argv[k]);
        if (codec == nullptr) {
            status = 1;
            continue;
        }
        TagList tags;
        TagFile file(argv[k]);
        const int faults = GuardedFaultCount();
        const bool read =
            file.ReadTags(&tags, codec->GetIDTagElement, codec->GetTags, codec->ClearTags);
        if (GuardedFaultCount() != faults || !read) {
            std::printf("%s: %s\n", argv[k],
                        read ? "the codec faulted" : "the codec could not read the tags");
            FreeTagList(&tags);
            status = 1;
            continue;
        }
        for (int32_t index = 0; index < tags.count; ++index) {
            const TagElement* element = static_cast<const TagElement*>(tags.items[index]);
            std::printf("%s=%s", element->name->Narrow(),
                        element->value != nullptr ? element->value->Narrow() : "");
            if (element->dataLength != 0) {
                std::printf(" [%ld bytes]", static_cast<long>(element->dataLength));
            }
            std::printf("\n");
        }
        std::printf("\n");
        FreeTagList(&tags);
    }
    return status;
}

const HostCommand formatsCommand = {"formats", "",
                                    "lists the codecs' formats as DESCRIPTION<TAB>PATTERN, sorted, "
                                    "then each library skipped and why",
                                    &RunFormats};
const HostCommand infoCommand = {"info", "FILE...", "prints the track information of each file",
                                 &RunInfo};
const HostCommand tagsCommand = {
    "tags", "FILE...", "prints each file's tags as NAME=VALUE, read through its codec", &RunTags};
const HostCommandRegistration formatsRegistration(formatsCommand);
const HostCommandRegistration infoRegistration(infoCommand);
const HostCommandRegistration tagsRegistration(tagsCommand);

} // namespace
