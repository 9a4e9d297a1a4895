#include "codec/format_filter.h"

#include <cstdio>
#include <cstring>

#include "codec/codec_registry.h"
#include "containers/narrow_text_list.h"

namespace {

const char marker[] = "-IFM-";
const std::size_t markerLength = sizeof marker - 1;
const std::size_t longestListedExtension = 6;
const std::size_t entrySize = codecDescriptionSize + markerLength + 1 + codecExtensionSize;

// Entries "description-IFM-*extension", sorted: the marker follows the description in the sort
// key, so a description continued by a space sorts before the shorter one.
void CollectSortedEntries(NarrowTextList& entries) {
    CodecRegistry* registry = GetCodecRegistry();
    if (registry == nullptr) {
        return;
    }
    for (int32_t index = 0; index < registry->formats.count; ++index) {
        const CodecFormat* format = static_cast<const CodecFormat*>(registry->formats.items[index]);
        if (std::strlen(format->extension) > longestListedExtension) {
            continue;
        }
        char entry[entrySize];
        std::snprintf(entry, sizeof entry, "%.*s%s*%.*s", codecDescriptionSize - 1,
                      format->description, marker, codecExtensionSize - 1, format->extension);
        entries.Add(entry);
    }
    entries.Sort(true);
}

// Writes the pairs from output on; with a bound, none that would leave no room for the final
// empty text. Returns the pairs written and leaves end at the final empty text's place.
int32_t WritePairs(const NarrowTextList& entries, char* output, const std::size_t* bound,
                   std::size_t& end) {
    int32_t pairs = 0;
    end = 0;
    for (int32_t index = 0; index < entries.count; ++index) {
        char entry[entrySize];
        std::strncpy(entry, entries.ItemAt(index)->Text(), entrySize - 1);
        entry[entrySize - 1] = 0;
        char* at = std::strstr(entry, marker);
        if (at == nullptr) {
            continue;
        }
        *at = 0;
        const char* pattern = at + markerLength;
        const std::size_t descriptionBytes = std::strlen(entry) + 1;
        const std::size_t patternBytes = std::strlen(pattern) + 1;
        if (bound != nullptr && end + descriptionBytes + patternBytes + 1 > *bound) {
            break;
        }
        std::memcpy(output + end, entry, descriptionBytes);
        end += descriptionBytes;
        std::memcpy(output + end, pattern, patternBytes);
        end += patternBytes;
        ++pairs;
    }
    return pairs;
}

} // namespace

void BuildFormatFilterList(char* output) {
    NarrowTextList entries;
    CollectSortedEntries(entries);
    std::size_t end;
    WritePairs(entries, output, nullptr, end);
}

int32_t BuildFormatFilterList(char* output, std::size_t outputSize) {
    NarrowTextList entries;
    CollectSortedEntries(entries);
    if (outputSize == 0) {
        return 0;
    }
    std::size_t end;
    const int32_t pairs = WritePairs(entries, output, &outputSize, end);
    output[end] = 0;
    return pairs;
}
