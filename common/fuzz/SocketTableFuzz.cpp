// The kernel's socket tables as common/PortHolder.h reads them: whatever the text, the
// listeners' verdict is one of its values and a connection's owner is found only on a line
// that names both of its addresses.

#include "common/PortHolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view table(reinterpret_cast<const char*>(data), size);
    for (bool ipv6 : {false, true}) {
        auto held = tessik::foldListeners(table, ipv6, 8686, 1000, tessik::PortHolder::nobody);
        if (held != tessik::PortHolder::nobody && held != tessik::PortHolder::thisUser &&
            held != tessik::PortHolder::anotherAccount)
            std::abort();
    }
    constexpr std::string_view local = "0100007F:D431", remote = "0100007F:21EE";
    if (tessik::SocketTable::parse(table).find(local, remote) &&
        (table.find(local) == std::string_view::npos || table.find(remote) == std::string_view::npos))
        std::abort();
    return 0;
}
