#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch.h"

// A host installation of its own in a scratch folder: swxhost.exe at the root, the plug-in in
// Compression\, the chosen fixture codecs in Playdeck\Input\, and the probe program at the root.
// Programs run from it see this tree as their install folder. Fixture calls go to log().
class ScratchInstall {
public:
    // Fixture file names such as "full_codec.dll", copied into the codec folder in this order.
    explicit ScratchInstall(const std::vector<std::string>& codecs, const std::string& root = "");

    const std::string& root() const { return root_; }
    std::string codecFolder() const { return root_ + "Playdeck\\Input\\"; }
    const std::string& log() const { return log_; }
    const ScratchFolder& scratch() const { return scratch_; }

    // Runs "swxhost ARGS" or "swx_probe ARGS" from this tree, with SWX_FIXTURE_LOG set.
    ChildResult Host(const std::string& arguments) const;
    ChildResult Probe(const std::string& arguments) const;
    // The fixture log's lines so far.
    std::vector<std::string> LogLines() const;
    void ClearLog() const;

private:
    ChildResult Run(const std::string& program, const std::string& arguments) const;

    ScratchFolder scratch_;
    std::string root_;
    std::string log_;
};

// Quotes one command line argument.
std::string Quoted(const std::string& text);
