/*
 * Lays out a small host installation in a scratch folder and runs programs from it. The
 * constructor creates the folders and copies in the host, the plug-in, the probe and the chosen
 * codecs. Host and Probe both go through Run, which names the log file in the environment;
 * LogLines then reads that file back.
 */
#include "support/scratch_install.h"

#include <sstream>

#include "test_paths.h"

namespace {
void Copy(const std::string& from, const std::string& to) {
    CopyFileA(from.c_str(), to.c_str(), FALSE);
}

// Make creates only folders that are followed by a backslash, so "x" must become "x\". An empty
// root stays empty and means the scratch folder itself.
std::string AsFolder(std::string relative) {
    if (!relative.empty() && relative.back() != '\\') {
        relative += '\\';
    }
    return relative;
}
} // namespace

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// root_ and log_ are built from scratch_, which must stay declared before them. The log lies at
// the top of the scratch folder, outside any root subfolder.
ScratchInstall::ScratchInstall(const std::vector<std::string>& codecs, const std::string& root)
    : root_(scratch_.Make(AsFolder(root))), log_(scratch_.path() + "fixture.log") {
    scratch_.Make(AsFolder(root) + "Compression\\");
    scratch_.Make(AsFolder(root) + "Playdeck\\Input\\");
    Copy(SWX_STAGE_DIR "\\swxhost.exe", root_ + "swxhost.exe");
    Copy(SWX_STAGE_DIR "\\Compression\\swxtag.dll", root_ + "Compression\\swxtag.dll");
    Copy(SWX_FIXTURE_DIR "\\swx_probe.exe", root_ + "swx_probe.exe");
    for (const std::string& codec : codecs) {
        Copy(std::string(SWX_FIXTURE_DIR "\\") + codec, codecFolder() + codec);
    }
}

ChildResult ScratchInstall::Run(const std::string& program, const std::string& arguments) const {
    const ScopedEnvironmentVariable logVariable("SWX_FIXTURE_LOG", log_);
    return RunChild(Quoted(root_ + program) + " " + arguments);
}

ChildResult ScratchInstall::Host(const std::string& arguments) const {
    return Run("swxhost.exe", arguments);
}

ChildResult ScratchInstall::Probe(const std::string& arguments) const {
    return Run("swx_probe.exe", arguments);
}

std::vector<std::string> ScratchInstall::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(log_));
    std::string line;
    while (std::getline(in, line)) {
        // The log is read as binary, so the CR of a CR LF ending is still there.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

void ScratchInstall::ClearLog() const {
    DeleteFileA(log_.c_str());
}
