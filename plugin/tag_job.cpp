#include "plugin/tag_job.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "codec/codec_door.h"
#include "codec/codec_registry.h"
#include "codec/tag_element.h"
#include "codec/tag_journal.h"
#include "containers/pointer_array.h"
#include "plugin/tag_mode.h"
#include "system/error_channel.h"
#include "system/file_job_lock.h"
#include "system/file_operations.h"
#include "system/path_text.h"

namespace {

// The whole buffer crosses into the host's process, so it starts zeroed: no bytes of our stack
// travel with the message. A path too long for it is shortened in the middle, so that the file's
// name and the reason still reach the host.
int32_t ReportFailure(const char* format, const char* path, const char* state = "") {
    char message[errorChannelSize];
    FormatFileMessage(message, format, path, state);
    ErrorChannel().Write(message);
    return tagJobFailed;
}

int32_t ReportNoMemory(const char* path) {
    return ReportFailure("Error: There was not enough memory to tag '%s'; it has been left as it "
                         "was.",
                         path);
}

// A message about an extension, which is cut where it does not fit.
int32_t ReportNoCodec(const char* extension) {
    char message[errorChannelSize];
    std::memset(message, 0, sizeof message);
    std::snprintf(message, sizeof message,
                  "Error: Codec for handling '%s' files has not been updated to new tagging "
                  "standard (SWX R11 or above).",
                  extension);
    ErrorChannel().Write(message);
    return tagJobFailed;
}

bool HasTagEntryPoints(const CodecModule* codec) {
    return codec != nullptr && codec->GetTags != nullptr && codec->ClearTags != nullptr &&
           codec->SetTags != nullptr && codec->DeleteAllTags != nullptr;
}

// What the file holds, as its codec's GetTags tells after a step that may have failed.
enum class TagState { none, some, unknown };

// With fingerprint, also the fingerprint of the tags the file holds, when it holds some (and
// fingerprinted tells whether it could be taken).
TagState AskTagState(const CodecModule& codec, const char* path, uint64_t* fingerprint = nullptr,
                     bool* fingerprinted = nullptr) {
    TagList list;
    bool read = false;
    if (!CallGetTags(codec.GetTags, path, &list, false, read)) {
        AbandonTagList(&list);
        return TagState::unknown;
    }
    const int32_t count = list.count;
    if (fingerprint != nullptr) {
        *fingerprinted = read && count > 0 && TagListFingerprint(list, *fingerprint);
    }
    ReturnTagList(codec.ClearTags, list);
    if (!read) {
        return TagState::unknown;
    }
    return count == 0 ? TagState::none : TagState::some;
}

// The end of a message about a file after a failed step: whose old tags were deleted, or meant
// to be, when afterDelete; whose tags were to be removed otherwise.
const char* DescribeTagState(TagState state, bool afterDelete) {
    switch (state) {
    case TagState::none:
        return afterDelete ? "the file has lost its tags" : "the file holds no tags";
    case TagState::some:
        return afterDelete ? "the file still holds tags, perhaps not all of its old ones"
                           : "the file still holds tags";
    case TagState::unknown:
        break;
    }
    return "its tags could not be read back, so their state is unknown";
}

// A file that another program holds open without sharing it makes every codec call fail, and a
// codec may take that for a file without tags. Asked only where the codec's answers cannot tell
// (it found no tags): a codec that read tags has seen the file, and SetTags answers for the
// writing. Opening the file costs as much as a fifth of a whole job.
int32_t CheckFileCanBeWritten(const char* path) {
    const FileHandle file =
        OpenFile(path, GENERIC_READ | GENERIC_WRITE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (file.IsValid()) {
        return tagJobDone;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return ReportFailure("Error: The file '%s' is in use by another program; it has been left "
                             "as it was.",
                             path);
    }
    return ReportFailure("Error: The file '%s' cannot be opened for writing; it has been left as "
                         "it was.",
                         path);
}

// The end of a message about an update that stopped after the old tags were deleted, or meant
// to be: what GetTags reads now, and whether a journal keeps the old tags for the next update
// (none is kept only for a file that had no tags to lose). A file that still holds tags other
// than its old ones (a codec that removes its kinds of tags one by one and failed midway) keeps
// the journal with a note of exactly what it holds: the next update that finds the file so
// restores the old tags, and one that finds other tags takes them for another program's, newer,
// and drops the journal. A file that holds its old tags needs no journal.
const char* StateAfterFailure(TagJournal* journal, const CodecModule& codec, const char* path) {
    uint64_t now = 0;
    bool fingerprinted = false;
    const TagState state = AskTagState(codec, path, &now, &fingerprinted);
    if (journal == nullptr) {
        return DescribeTagState(state, false);
    }
    switch (state) {
    case TagState::none:
        return "its old tags are kept in a journal beside it and will be restored by the next "
               "update";
    case TagState::some:
        if (fingerprinted && now == journal->TagsFingerprint()) {
            journal->Remove();
            return "the file still holds its old tags";
        }
        if (fingerprinted && journal->NoteWhatTheFileHolds(now)) {
            return "it holds other tags; its old tags are kept in a journal beside it for the "
                   "next update, unless the tags change first";
        }
        journal->Remove();
        return DescribeTagState(state, true);
    case TagState::unknown:
        break;
    }
    return "its tags could not be read back, so their state is unknown; its old tags are kept in "
           "a journal beside it";
}

int32_t ReportJournalDoesNotPass(const char* path, const TagJournal& journal) {
    return ReportFailure("Error: A tag journal beside '%s' does not check out (%s); it was not "
                         "applied but kept, and the file has been left as it was.",
                         path, journal.FailureReason());
}

// Whether the file holds its tags as an update cut short left them: exactly what the journal
// notes a failed update left, or, without a note (a kill leaves none), part of the journal's
// tags and nothing else, as a codec that removes or writes its kinds of tags one by one leaves
// them.
bool IsAsAnUpdateCutShortLeftIt(const TagJournal& journal, const TagList& list,
                                const TagList& journalTags) {
    uint64_t noted = 0, now = 0;
    if (journal.HoldsFileFingerprint(noted)) {
        return TagListFingerprint(list, now) && noted == now;
    }
    return IsPartOfTagList(list, journalTags);
}

// Keeps the codec's list in the file's journal before DeleteAllTags. A journal an interrupted
// update left goes, as the file holds tags, which are newer, unless the file holds what that
// update left: then the journal stays and its tags, in restored, are the ones to write. One that
// does not check out stays, and the update does not go on.
int32_t KeepInJournal(TagJournal& journal, const TagList& list, const char* path,
                      TagList& restored) {
    JournalWrite result = journal.Write(list);
    if (result == JournalWrite::exists) {
        const JournalCheck check = journal.Read(restored);
        if (check == JournalCheck::doesNotPass) {
            journal.RemoveTemporary();
            return ReportJournalDoesNotPass(path, journal);
        }
        if (check == JournalCheck::valid && IsAsAnUpdateCutShortLeftIt(journal, list, restored)) {
            journal.RemoveTemporary();
            return tagJobDone;
        }
        FreeTagList(&restored);
        result = journal.PutInPlace(true);
    }
    if (result == JournalWrite::written) {
        return tagJobDone;
    }
    return ReportFailure("Error: The old tags of '%s' could not be saved in a journal beside it "
                         "(%s); the file has been left as it was.",
                         path, journal.FailureReason());
}

// Rewrites the tags: GetTags, DeleteAllTags, SetTags with the codec's own list (when it holds
// elements), ClearTags. A file without tags whose journal an interrupted update left gets the
// journal's tags instead, as does one that holds what a failed update noted it left. Any step
// that fails or faults ends the job with what is known of the file.
int32_t UpdateTags(const CodecModule& codec, const char* path, const FileKey& key) {
    TagList list;
    bool read = false;
    if (!CallGetTags(codec.GetTags, path, &list, false, read)) {
        AbandonTagList(&list);
        return ReportFailure("Error: The codec faulted while reading the tags of '%s'; the file "
                             "has been left as it was.",
                             path);
    }
    if (!read) {
        ReturnTagList(codec.ClearTags, list);
        return ReportFailure("Error: The tags of '%s' could not be read; the file has been left "
                             "as it was.",
                             path);
    }
    TagJournal journal(path, key);
    // Built by the library from the journal of an interrupted update, and freed here.
    TagList restored;
    TagList* toWrite = &list;
    if (list.count == 0) {
        if (CheckFileCanBeWritten(path) != tagJobDone) {
            ReturnTagList(codec.ClearTags, list);
            return tagJobFailed;
        }
        const JournalCheck check = journal.Read(restored);
        journal.RemoveTemporary();
        if (check == JournalCheck::doesNotPass) {
            ReturnTagList(codec.ClearTags, list);
            return ReportJournalDoesNotPass(path, journal);
        }
        uint64_t noted = 0;
        // The file held tags after the failed update and holds none now: another program removed
        // them, which the old tags must not undo.
        if (check == JournalCheck::valid && journal.HoldsFileFingerprint(noted)) {
            FreeTagList(&restored);
            journal.Remove();
        }
        toWrite = &restored;
    } else if (KeepInJournal(journal, list, path, restored) != tagJobDone) {
        ReturnTagList(codec.ClearTags, list);
        return tagJobFailed;
    } else if (restored.count > 0) {
        toWrite = &restored;
    }
    TagJournal* const keeping = toWrite->count > 0 ? &journal : nullptr;
    // A note of what the file holds is true only until the file changes: a restore cut short by a
    // kill would otherwise leave a file that no longer matches it, and lose the journal.
    uint64_t noted = 0;
    if (toWrite == &restored && restored.count > 0 && journal.HoldsFileFingerprint(noted) &&
        !journal.ClearNote()) {
        ReturnTagList(codec.ClearTags, list);
        FreeTagList(&restored);
        return ReportFailure("Error: The tag journal beside '%s' could not be brought up to date; "
                             "the file has been left as it was.",
                             path);
    }

    if (!CallDeleteAllTags(codec.DeleteAllTags, path)) {
        ReturnTagList(codec.ClearTags, list);
        FreeTagList(&restored);
        return ReportFailure("Error: The codec faulted while removing the old tags of '%s'; %s.",
                             path, StateAfterFailure(keeping, codec, path));
    }
    bool written = true;
    if (toWrite->count > 0 && !CallSetTags(codec.SetTags, path, toWrite, written)) {
        AbandonTagList(toWrite);
        if (toWrite == &restored) {
            ReturnTagList(codec.ClearTags, list);
        }
        return ReportFailure("Error: The codec faulted while writing the tags of '%s'; %s.", path,
                             StateAfterFailure(keeping, codec, path));
    }

    // A fault in ClearTags after this costs the codec its own memory of the list, not the user a
    // tag: the job is done all the same.
    ReturnTagList(codec.ClearTags, list);
    FreeTagList(&restored);
    if (!written) {
        return ReportFailure("Error: The tags of '%s' could not be written back; %s.", path,
                             StateAfterFailure(keeping, codec, path));
    }
    // Written: a journal that cannot be removed now is dropped by the next update, as the file
    // holds tags.
    if (keeping != nullptr) {
        journal.Remove();
    }
    return tagJobDone;
}

// A remove after which the codec cannot read the file: one it left as it was is one it does not
// take (not its format, or damaged), which is no reason to doubt its tags.
int32_t ReportUnreadableAfterRemove(const char* path, const FileStamp& before) {
    if (SameFileStamp(before, ReadFileStamp(path))) {
        return ReportFailure("Error: The tags of '%s' could not be removed: the codec cannot read "
                             "the file; it has been left as it was.",
                             path);
    }
    return ReportFailure("Error: The tags of '%s' could not be read back after they were "
                         "removed, so whether the file still holds tags is unknown.",
                         path);
}

// Removes every tag, then asks the codec whether the file still holds any: DeleteAllTags gives
// no answer of its own.
int32_t RemoveTags(const CodecModule& codec, const char* path, const FileKey& key) {
    // A file left as it was keeps its journal too: it may hold the only copy of its tags.
    if (CheckFileCanBeWritten(path) != tagJobDone) {
        return tagJobFailed;
    }
    // A remove drops the journal an interrupted update left with the tags: it holds them too.
    // Before DeleteAllTags, so that a remove cut short never has them brought back.
    TagJournal journal(path, key);
    if (journal.NamesThisFile()) {
        journal.Remove();
    }
    journal.RemoveTemporary();
    const FileStamp before = ReadFileStamp(path);
    const bool returned = CallDeleteAllTags(codec.DeleteAllTags, path);
    const TagState state = AskTagState(codec, path);
    if (!returned) {
        return ReportFailure("Error: The codec faulted while removing the tags of '%s'; %s.", path,
                             DescribeTagState(state, false));
    }
    if (state == TagState::some) {
        return ReportFailure("Error: The tags of '%s' could not be removed; the file still holds "
                             "tags.",
                             path);
    }
    if (state == TagState::unknown) {
        return ReportUnreadableAfterRemove(path, before);
    }
    return tagJobDone;
}

// Attributes that stop a codec from writing the file or replacing it.
const DWORD attributesInTheWay =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Attributes SetFileAttributesA can give back. The archive bit is the system's: a rewritten
// file keeps the one it has now, so that backups see the change.
const DWORD attributesToRestore = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                  FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

// Clears the attributes in the codec's way for the job and puts the file's own back afterwards,
// also when the codec has replaced the file by a new one.
class FileAttributesForJob {
public:
    FileAttributesForJob(const char* path, DWORD attributes) : path_(path), original_(attributes) {
        if (original_ & attributesInTheWay) {
            SetAttributes(original_ & ~attributesInTheWay);
        }
    }
    ~FileAttributesForJob() {
        // A file with none of them has nothing to get back: a new file the codec put in its
        // place starts without them too.
        if ((original_ & attributesToRestore) == 0) {
            return;
        }
        const DWORD now = GetFileAttributesA(path_);
        if (now == INVALID_FILE_ATTRIBUTES) {
            return;
        }
        const DWORD wanted = (original_ & attributesToRestore) | (now & FILE_ATTRIBUTE_ARCHIVE);
        if ((now & (attributesToRestore | FILE_ATTRIBUTE_ARCHIVE)) != wanted) {
            SetAttributes(wanted);
        }
    }
    FileAttributesForJob(const FileAttributesForJob&) = delete;
    FileAttributesForJob& operator=(const FileAttributesForJob&) = delete;

private:
    void SetAttributes(DWORD attributes) const {
        SetFileAttributesA(path_, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    }

    const char* path_;
    DWORD original_;
};

// Rewrites (TagMode 0) or removes the tags of the file through the codec of its extension.
// Returns tagJobDone, or tagJobFailed after writing a message naming the file or its extension
// to the error channel.
int32_t RunTagJob(const char* sourcePath) {
    if (std::strlen(sourcePath) >= static_cast<std::size_t>(pathBufferSize)) {
        return ReportFailure("Error: The path of '%s' is too long to be tagged.", sourcePath);
    }
    // One key for every spelling of the file, so that jobs through its short and its long name
    // wait for each other and find each other's journal.
    const FileKey key = MakeFileKey(sourcePath);
    // Taken before the attributes are read: another job may have cleared them for its work.
    const FileJobLock oneJobAtATime(key);
    const DWORD attributes = GetFileAttributesA(sourcePath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return ReportFailure("Error: The file '%s' does not exist.", sourcePath);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ReportFailure("Error: '%s' is a folder, not a file.", sourcePath);
    }
    // Without memory for the registry no codec can be found, which is no fault of the codec's.
    if (GetCodecRegistry() == nullptr) {
        return ReportNoMemory(sourcePath);
    }
    // A name the code page cannot hold comes by its short name, whose extension is cut short.
    char extension[pathBufferSize];
    GetLongNameExtension(sourcePath, extension);
    const CodecModule* codec = FindCodecForExtension(extension);
    if (!HasTagEntryPoints(codec)) {
        return ReportNoCodec(extension);
    }
    const FileAttributesForJob clearedForJob(sourcePath, attributes);
    // Read once: a thread attach elsewhere may store a new mode while this job runs.
    const uint32_t mode = TagMode;
    return mode != 0 ? RemoveTags(*codec, sourcePath, key) : UpdateTags(*codec, sourcePath, key);
}

} // namespace

int32_t ReportNoObjectForJob(const char* sourcePath) {
    return ReportNoMemory(sourcePath);
}

CompressionObject::CompressionObject(const char* sourcePath, int32_t* resultCode, int32_t) {
    *resultCode = tagJobDone;
    *resultCode = RunTagJob(sourcePath);
}
