#pragma once

#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/tags/byte_source.h"

// The cores' ByteSource over an open codec file. The scans take a read that fails as the absence
// of what they looked for, so a read error inside the file is remembered: a plan made from such
// a scan would write the wrong file.
class CodecFileSource : public tags::ByteSource {
public:
    explicit CodecFileSource(CodecFile& file) : file_(file) {}
    uint64_t Size() const override { return file_.Size(); }
    bool Read(uint64_t position, void* buffer, std::size_t count) override;
    bool Failed() const { return failed_; }
    const CodecFile& File() const { return file_; }

private:
    CodecFile& file_;
    bool failed_ = false;
};
