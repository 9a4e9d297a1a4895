#include "system/error_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
// the folders first, then, when they are not enough, from the middle of the file name. Into a
// buffer on the stack: a message may have to be made when no memory is left.
void ShortenMiddle(const char* path, std::size_t excess, char (&shown)[errorChannelSize]) {
    const std::size_t length = std::strlen(path);
    const std::size_t cut = excess + sizeof ellipsis - 1;
    const char* slash = std::strrchr(path, '\\');
    const std::size_t folders = slash ? std::size_t(slash - path) : 0;
    if (slash && cut <= folders) {
        std::snprintf(shown, sizeof shown, "%.*s%s%s", int(folders - cut), path, ellipsis, slash);
        return;
    }
    const char* name = slash ? slash + 1 : path;
    const std::size_t nameLength = std::strlen(name);
    const std::size_t keep = std::min(nameLength, length > cut ? length - cut : 0);
    std::snprintf(shown, sizeof shown, "%.*s%s%s", int(keep / 2), name, ellipsis,
                  name + nameLength - (keep - keep / 2));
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
    if (full <= room) {
        std::snprintf(message, sizeof message, format, path, state);
        return;
    }
    char shown[errorChannelSize];
    ShortenMiddle(path, std::min(full - room, std::strlen(path)), shown);
    std::snprintf(message, sizeof message, format, shown, state);
}
