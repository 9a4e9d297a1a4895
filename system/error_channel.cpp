#include "system/error_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// A namespace-scope object, so it is built during static initialisation and destroyed from the
// module's exit list at unload.
SharedDataBlock errorChannel(errorChannelName, errorChannelSize);

const char ellipsis[] = "...";

// The length of the formatted text.
std::size_t FormattedLength(const char* format, const char* path, const char* state) {
    const int length = std::snprintf(nullptr, 0, format, path, state);
    return length > 0 ? std::size_t(length) : 0;
}

// The path without excess characters from its middle, "..." in their place: cut from the end of
// the folders first, then, when they are not enough, from the middle of the file name.
std::string ShortenMiddle(const std::string& path, std::size_t excess) {
    const std::size_t cut = excess + sizeof ellipsis - 1;
    const std::size_t slash = path.rfind('\\');
    if (slash != std::string::npos && cut <= slash) {
        return path.substr(0, slash - cut) + ellipsis + path.substr(slash);
    }
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t keep = std::min(name.size(), path.size() > cut ? path.size() - cut : 0);
    return name.substr(0, keep / 2) + ellipsis + name.substr(name.size() - (keep - keep / 2));
}
} // namespace

SharedDataBlock& ErrorChannel() {
    return errorChannel;
}

void FormatFileMessage(char (&message)[errorChannelSize], const char* format, const char* path,
                       const char* state) {
    std::memset(message, 0, sizeof message);
    const std::size_t room = sizeof message - 1;
    const std::size_t full = FormattedLength(format, path, state);
    std::string shown = path;
    if (full > room) {
        shown = ShortenMiddle(shown, std::min(full - room, shown.size()));
    }
    std::snprintf(message, sizeof message, format, shown.c_str(), state);
}
