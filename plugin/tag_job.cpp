#include "plugin/tag_job.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "codec/codec_registry.h"
#include "containers/pointer_array.h"
#include "plugin/tag_mode.h"
#include "system/error_channel.h"
#include "system/path_text.h"

namespace {
// The whole buffer crosses into the host's process, so it starts zeroed: no bytes of our stack
// travel with the message, and a message too long for it is cut, never overrun.
int32_t ReportFailure(const char* format, const char* subject) {
    char message[errorChannelSize];
    std::memset(message, 0, sizeof message);
    std::snprintf(message, sizeof message, format, subject);
    ErrorChannel().Write(message);
    return tagJobFailed;
}

bool HasTagEntryPoints(const CodecModule* codec) {
    return codec != nullptr && codec->GetTags != nullptr && codec->ClearTags != nullptr &&
           codec->SetTags != nullptr && codec->DeleteAllTags != nullptr;
}

// Rewrites (TagMode 0) or removes the tags of the file through the codec of its extension.
// Returns tagJobDone, or tagJobFailed after writing a message to the error channel.
int32_t RunTagJob(const char* sourcePath) {
    if (std::strlen(sourcePath) >= static_cast<std::size_t>(pathBufferSize)) {
        return ReportFailure("Error: The path of '%.200s...' is too long to be tagged.",
                             sourcePath);
    }
    char extension[pathBufferSize];
    GetExtension(sourcePath, extension);
    const CodecModule* codec = FindCodecForExtension(extension);
    if (!HasTagEntryPoints(codec)) {
        return ReportFailure("Error: Codec for handling '%s' files has not been updated to new "
                             "tagging standard (SWX R11 or above).",
                             extension);
    }
    SetFileAttributesA(sourcePath, FILE_ATTRIBUTE_NORMAL);
    if (TagMode != 0) {
        codec->DeleteAllTags(sourcePath);
        return tagJobDone;
    }
    PointerArray list;
    if (!codec->GetTags(sourcePath, &list, nullptr)) {
        return tagJobDone;
    }
    codec->DeleteAllTags(sourcePath);
    bool written = true;
    if (list.count > 0) {
        written = codec->SetTags(sourcePath, &list);
    }
    codec->ClearTags(&list);
    if (!written) {
        // The old tags are gone by now; the host must learn that the new ones were not written.
        return ReportFailure("Error: The tags of '%s' could not be written back; the file has "
                             "lost its tags.",
                             sourcePath);
    }
    return tagJobDone;
}
} // namespace

CompressionObject::CompressionObject(const char* sourcePath, int32_t* resultCode, int32_t) {
    *resultCode = tagJobDone;
    *resultCode = RunTagJob(sourcePath);
}
