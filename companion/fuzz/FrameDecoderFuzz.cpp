// The frame decoder both ends run on their sockets, and the envelope read from each body.
// The first byte sets the size of the pieces the rest arrives in; the bodies must be the
// ones a plain walk over the whole stream finds.

#include "companion/CompanionMessage.h"
#include "companion/Frame.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace tessik::companion;

namespace {

constexpr std::uint64_t kMaxBody = 4096;

std::vector<std::string> expectedBodies(std::string_view stream) {
    std::vector<std::string> bodies;
    while (stream.size() >= kFrameHeaderSize) {
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < kFrameHeaderSize; ++i) length = (length << 8) | static_cast<std::uint8_t>(stream[i]);
        if (length > kMaxBody || stream.size() - kFrameHeaderSize < length) break;
        if (length > 0) bodies.emplace_back(stream.substr(kFrameHeaderSize, length));
        stream.remove_prefix(kFrameHeaderSize + length);
    }
    return bodies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 16 + 1;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    FrameDecoder decoder(kMaxBody);
    std::vector<std::string> bodies;
    bool oversized = false;
    for (std::size_t at = 0; at < stream.size() && !oversized; at += piece) {
        decoder.append(stream.substr(at, piece));
        std::string body;
        for (auto status = decoder.next(body); status != FrameDecoder::Status::NeedMore; status = decoder.next(body)) {
            if (status == FrameDecoder::Status::Oversized) {
                oversized = true;
                break;
            }
            bodies.push_back(body);
        }
    }
    if (bodies != expectedBodies(stream)) std::abort();

    for (const auto& body : bodies) {
        for (auto set : {KindSet::Shared, KindSet::Probe}) {
            auto message = CompanionMessage::decode(body, set);
            if (message && !message->encode(set)) std::abort();
        }
    }
    return 0;
}
