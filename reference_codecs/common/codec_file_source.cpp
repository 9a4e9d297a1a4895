/*
 * Reads byte ranges of the codec file, refusing any that reach outside it.
 */
#include "reference_codecs/common/codec_file_source.h"

bool CodecFileSource::Read(uint64_t position, void* buffer, std::size_t count) {
    // Subtracting avoids the overflow that position + count could give.
    if (position > file_.Size() || count > file_.Size() - position) {
        return false;
    }
    const bool read = file_.ReadAt(position, buffer, count);
    failed_ = failed_ || !read;
    return read;
}
