// The Messages API's reply bodies as the direct runner reads them, TessikMCP's replies as
// its tools and the observer read them, and the network-log lines the observer picks out.
#include "core/agent/DirectTools.h"
#include "core/agent/HTTPObserverRunner.h"
#include "core/agent/MessagesAPI.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto reply = varnel::MessagesAPI::readBody(body);
    if (reply.content) {
        for (const auto& block : *reply.content) (void)block.contains("type");
    }
    (void)varnel::DirectTools::readToolReply(body);
    (void)varnel::networkRequestLines(body);
    return 0;
}
