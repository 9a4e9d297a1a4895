/*
 * Joins and splits the owner and data of a PRIV body, with a single zero byte between them.
 */
#include "reference_codecs/tags/priv_frame.h"

#include "reference_codecs/tags/text_encoding.h"

namespace tags {

std::vector<uint8_t> PrivBody(const std::string& owner, const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> body;
    EncodeText(owner, Latin1, body);
    body.push_back(0);
    body.insert(body.end(), data, data + size);
    return body;
}

bool SplitPrivBody(const std::vector<uint8_t>& body, std::string& owner,
                   std::vector<uint8_t>& data) {
    const TextSpan span = FindTextEnd(body.data(), body.size(), Latin1);
    owner = DecodeText(body.data(), span.length, Latin1);
    data.clear();
    // The two lengths are equal only when no terminator was found; an owner followed by no data
    // still has one and succeeds.
    if (span.consumed == span.length) {
        return false;
    }
    data.assign(body.begin() + std::ptrdiff_t(span.consumed), body.end());
    return true;
}

} // namespace tags
