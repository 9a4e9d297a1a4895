/*
 * Keeps the audio pages of the last few files in a fixed table under one lock. A lookup finds the
 * slot by path, then asks for an equal version. Storing reuses the path's slot or takes the next
 * in turn.
 */
#include "reference_codecs/ogg/known_audio_pages.h"

#include <mutex>

namespace {

struct Known {
    FileVersion version;
    ogg::AudioPages pages;
};

// A few files, for threads that work on files of their own at once; the oldest goes first.
constexpr std::size_t keptFiles = 8;
std::mutex knownLock;
Known known[keptFiles];
std::size_t nextSlot = 0;

// Callers hold knownLock while they use the pointer, which leads into the shared table.
Known* SlotOf(const std::string& path) {
    for (Known& entry : known) {
        if (!entry.version.path.empty() && entry.version.path == path) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

bool LookUpAudioPages(const FileVersion& version, ogg::AudioPages& pages) {
    const std::lock_guard<std::mutex> lock(knownLock);
    const Known* entry = SlotOf(version.path);
    if (entry == nullptr || !(entry->version == version)) {
        return false;
    }
    pages = entry->pages;
    return true;
}

void KeepAudioPages(const FileVersion& version, const ogg::AudioPages& pages) {
    const std::lock_guard<std::mutex> lock(knownLock);
    Known* entry = SlotOf(version.path);
    if (entry == nullptr) {
        entry = &known[nextSlot];
        // Refreshing a known path leaves nextSlot alone.
        nextSlot = (nextSlot + 1) % keptFiles;
    }
    entry->version = version;
    entry->pages = pages;
}
