#pragma once

#include <set>
#include <string>

#include "codec/codec_registry.h"
#include "host/batch_options.h"
#include "host/file_list.h"

// The codec that would handle a file, found by its long name's extension; null when no codec
// announces it.
CodecModule* AnnouncingCodec(const HostFile& file);
// Why no codec can tag the file, in swxhost's words ("no codec in FOLDER announces '.ogg' files");
// empty when the announcing codec has the four tag entry points.
std::wstring WhyNoCodecTags(const HostFile& file);

// What one batch command did with each file, counted and reported: results on stdout, failures
// and the summary on stderr, progress on a console.
class BatchReport {
public:
    // doneWord names what "done" means for the command: "updated", "read", …
    BatchReport(const BatchOptions& options, const wchar_t* doneWord);

    void Progress(int index, int total, const HostFile& file) const;
    // The file's result line on stdout unless quiet.
    void Done(const std::wstring& line);
    // A file's listing on stdout, also when quiet: it is what was asked for.
    void Listed(const std::wstring& listing);
    // "failed…: NAME: why" on stderr, always.
    void Failed(const std::wstring& line);
    // A file no codec handles: named when it was named on the command line or with -v.
    void NoCodec(const HostFile& file, const std::wstring& why);
    // Files left out that are no files of the run, named with -v: links, folders without -r.
    void LeftOut(const FileList& list);
    // Whether a file found in a folder is one of the run's: not a link to a file outside the
    // folder, nor one reached before through a link; named with -v when it is not.
    bool Admit(const HostFile& file);
    // The run was stopped with this many files not handled yet.
    void Stopped(int left) { left_ = left; }

    // The summary (unless quiet) and the exit status: 0 all done, 1 some failed or the run was
    // stopped, 3 none failed but some had no codec.
    int Finish() const;

    const BatchOptions& options() const { return options_; }

private:
    const BatchOptions& options_;
    const wchar_t* doneWord_;
    int done_ = 0;
    int failed_ = 0;
    int noCodec_ = 0;
    int left_ = 0;
    std::set<std::wstring> seen_; // the final paths of the files found in folders so far
};
