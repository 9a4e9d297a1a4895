#include "reference_codecs/flac/flac_disk_file.h"

namespace {

// ByteSource over the open file. The scan takes a failed read as the absence of what it looked
// for, so a read error inside the file is remembered: a plan made from such a scan would write
// the wrong file.
class FileSource : public mp3::ByteSource {
public:
    explicit FileSource(CodecFile& file) : file_(file) {}
    uint64_t Size() const override { return file_.Size(); }
    bool Read(uint64_t position, void* buffer, std::size_t count) override {
        if (position > file_.Size() || count > file_.Size() - position) {
            return false;
        }
        const bool read = file_.ReadAt(position, buffer, count);
        failed_ = failed_ || !read;
        return read;
    }
    bool Failed() const { return failed_; }

private:
    CodecFile& file_;
    bool failed_ = false;
};

} // namespace

bool FlacDiskFile::Scan(flac::FlacScan& scan) {
    if (!file_.IsOpen()) {
        return false;
    }
    FileSource source(file_);
    return flac::ScanFlac(source, scan) && !source.Failed();
}

bool FlacDiskFile::Apply(const flac::FlacScan& scan, const flac::WritePlan& plan,
                         bool keepFileTime) {
    if (!file_.IsOpen() || plan.keepFrom > plan.keepTo || plan.keepTo > scan.fileSize) {
        return false;
    }
    FileWritePlan bytes;
    bytes.head = plan.head.data();
    bytes.headSize = plan.head.size();
    bytes.keepFrom = plan.keepFrom;
    bytes.keepTo = plan.keepTo;
    bytes.tail = plan.tail.data();
    bytes.tailSize = plan.tail.size();
    return plan.inPlace ? file_.WriteInPlace(bytes, keepFileTime)
                        : file_.Rewrite(bytes, keepFileTime);
}
