/*
 * Finds the codec for a file, explains why one cannot write tags, and keeps the tally of a batch
 * run. Done, Listed, Failed and NoCodec each raise a counter whether or not a line is printed, so
 * quiet and verbose change the output but not the exit status. Admit and LeftOut deal with what
 * the folder search turned up, and Finish turns the counters into the summary and the status.
 */
#include "host/batch_report.h"

#include "host/host_output.h"
#include "system/install_folder.h"
#include "system/path_text.h"

CodecModule* AnnouncingCodec(const HostFile& file) {
    const std::string extension = ExtensionOf(file.name);
    return extension.empty() ? nullptr : FindCodecForExtension(extension.c_str());
}

std::wstring WhyNoCodecTags(const HostFile& file) {
    const CodecModule* codec = AnnouncingCodec(file);
    const std::string extension = ExtensionOf(file.name);
    const std::wstring shownExtension =
        L"'" +
        (extension.empty() ? file.name.substr(file.name.rfind(L'.')) : WideFromAnsi(extension)) +
        L"'";
    if (codec == nullptr) {
        char folder[pathBufferSize];
        GetCodecFolder(folder, false);
        return L"no codec in " + WideFromAnsi(folder) + L" announces " + shownExtension + L" files";
    }
    // Names the first entry point that is absent, in this order: a codec with neither ClearTags
    // nor SetTags is reported as lacking ClearTags.
    const char* missing = codec->GetTags == nullptr         ? "GetTags"
                          : codec->ClearTags == nullptr     ? "ClearTags"
                          : codec->SetTags == nullptr       ? "SetTags"
                          : codec->DeleteAllTags == nullptr ? "DeleteAllTags"
                                                            : nullptr;
    if (missing == nullptr) {
        return std::wstring();
    }
    return L"the codec that announces " + shownExtension + L" files (" +
           WideFromAnsi(codec->libraryPath) + L") cannot write tags: it has no " +
           WideFromAnsi(missing);
}

// Keeps a reference to options and the bare doneWord pointer, so both must outlive the report.
BatchReport::BatchReport(const BatchOptions& options, const wchar_t* doneWord)
    : options_(options), doneWord_(doneWord) {}

void BatchReport::Progress(int index, int total, const HostFile& file) const {
    if (!options_.quiet) {
        ShowProgress(index, total, file.name);
    }
}

void BatchReport::Done(const std::wstring& line) {
    ++done_;
    if (!options_.quiet) {
        WriteText(HostStream::out, line);
    }
}

void BatchReport::Listed(const std::wstring& listing) {
    // Shares its counter with Done, so a file should be reported through one of the two, not both.
    ++done_;
    WriteText(HostStream::out, listing);
}

void BatchReport::Failed(const std::wstring& line) {
    ++failed_;
    WriteText(HostStream::err, line);
}

void BatchReport::NoCodec(const HostFile& file, const std::wstring& why) {
    ++noCodec_;
    // A dry run is asked for to learn just this.
    if (file.named || options_.verbose || options_.dryRun) {
        WriteText(HostStream::err, L"no codec: " + file.name + L": " + why + L"\n");
    }
}

void BatchReport::LeftOut(const FileList& list) {
    for (const std::wstring& folder : list.unreadableFolders) {
        // An unreadable folder counts as a failure: it adds one to the total in the summary and
        // makes the exit status 1. The links and folders below are named but not counted.
        Failed(L"failed: " + folder + L": the folder cannot be read\n");
    }
    if (!options_.verbose) {
        return;
    }
    for (const std::wstring& link : list.linksNotFollowed) {
        WriteText(HostStream::err, L"left out: " + link + L": a link to a folder, not followed\n");
    }
    for (const std::wstring& folder : list.foldersNotEntered) {
        WriteText(HostStream::err, L"left out: " + folder + L": a folder, entered only with -r\n");
    }
}

bool BatchReport::Admit(const HostFile& file) {
    // seen_ is carried from call to call, which is how a file reached a second time is recognised.
    // A file turned away here enters none of the counters.
    const FoundFile found = CheckFoundFile(file, seen_);
    if (found != FoundFile::inside && options_.verbose) {
        WriteText(HostStream::err,
                  L"left out: " + file.name +
                      (found == FoundFile::seenBefore
                           ? L": the same file as one before it\n"
                           : L": a link to a file outside the folder, not followed\n"));
    }
    return found == FoundFile::inside;
}

namespace {
std::wstring Count(int count, const wchar_t* what) {
    return std::to_wstring(count) + L" " + what;
}
} // namespace

int BatchReport::Finish() const {
    // Comes first, so that the summary does not land on the progress line.
    ClearProgress();
    // With 5 done, 1 failed and 2 without a codec, the summary reads "8 files: 5 updated, 1
    // failed, 2 without a codec" when doneWord is "updated". Parts that are zero are left out,
    // except the done count.
    const int files = done_ + failed_ + noCodec_ + left_;
    if (!options_.quiet) {
        std::wstring summary =
            Count(files, files == 1 ? L"file: " : L"files: ") + Count(done_, doneWord_);
        if (failed_ != 0) {
            summary += L", " + Count(failed_, L"failed");
        }
        if (noCodec_ != 0) {
            summary += L", " + Count(noCodec_, L"without a codec");
        }
        if (left_ != 0) {
            summary += L", " + Count(left_, L"not handled: stopped by Ctrl+C");
        }
        WriteText(HostStream::err, summary + L"\n");
    }
    // A failure or a stop outranks a missing codec: 1 failed and 2 without a codec give 1, while 2
    // without a codec alone give 3.
    return failed_ != 0 || left_ != 0 ? 1 : noCodec_ != 0 ? 3 : 0;
}
