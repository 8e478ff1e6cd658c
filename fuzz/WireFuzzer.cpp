// SPDX-License-Identifier: GPL-3.0-or-later
// The connection-manager service's frame decoder over any byte stream, as the service reads
// it from a client and the client from the service: frames are found without reading past
// the bytes, a request that decodes encodes back to the very same payload, and a reply that
// decodes is stable through another encode and decode.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/rasman/Protocol.h"

namespace {

using namespace rasman::wire;

void checkPayload(const std::uint8_t* payload, std::size_t size) {
    // The decoder must not lean on bytes past the payload: give it an exact copy.
    const std::vector<std::uint8_t> exact(payload, payload + size);
    if (const auto request = decodeRequest(exact.data(), exact.size())) {
        FUZZ_CHECK(encode(*request) == exact);
    }
    if (const auto reply = decodeReply(exact.data(), exact.size())) {
        const std::vector<std::uint8_t> once = encode(*reply);
        const auto again = decodeReply(once.data(), once.size());
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(encode(*again) == once);
        FUZZ_CHECK(again->index() == reply->index());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t offset = 0;
    while (offset < size) {
        const FrameView f = decodeFrame(data + offset, size - offset);
        if (f.status != FrameView::Complete) {
            FUZZ_CHECK(f.status == FrameView::Incomplete || size - offset >= kHeaderSize);
            break;
        }
        FUZZ_CHECK(f.consumed == kHeaderSize + f.payloadSize);
        FUZZ_CHECK(f.consumed <= size - offset);
        FUZZ_CHECK(f.payloadSize <= kMaxPayload);
        checkPayload(f.payload, f.payloadSize);
        // The frame the encoder makes of this payload is the frame just read.
        std::vector<std::uint8_t> frame;
        FUZZ_CHECK(
            appendFrame(frame, std::vector<std::uint8_t>(f.payload, f.payload + f.payloadSize)));
        FUZZ_CHECK(std::equal(frame.begin(), frame.end(), data + offset));
        offset += f.consumed;
    }
    // The whole input read as one payload too, so that short inputs reach every decoder.
    checkPayload(data, size);
    return 0;
}
