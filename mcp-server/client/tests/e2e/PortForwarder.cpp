// A stand-in for iproxy: listens on a loopback port (the second argument, else a free one),
// prints it as one line, and forwards every connection made to it to the loopback port given
// as the first argument, byte for byte, both ways, until either side closes.

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// One direction of one forwarded connection.
void pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
    auto buffer = std::make_shared<std::array<char, 16 * 1024>>();
    from->async_read_some(asio::buffer(*buffer), [from, to, buffer](boost::system::error_code error, std::size_t size) {
        if (error) {
            boost::system::error_code ignored;
            to->shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        asio::async_write(*to, asio::buffer(*buffer, size), [from, to, buffer](boost::system::error_code written, std::size_t) {
            if (written) {
                boost::system::error_code ignored;
                from->close(ignored);
                return;
            }
            pump(from, to);
        });
    });
}

void acceptNext(tcp::acceptor& acceptor, std::uint16_t target) {
    acceptor.async_accept([&acceptor, target](boost::system::error_code error, tcp::socket accepted) {
        if (error) return;
        auto client = std::make_shared<tcp::socket>(std::move(accepted));
        auto device = std::make_shared<tcp::socket>(acceptor.get_executor());
        device->async_connect({asio::ip::address_v4::loopback(), target}, [client, device](boost::system::error_code connected) {
            if (connected) return;
            pump(client, device);
            pump(device, client);
        });
        acceptNext(acceptor, target);
    });
}

}  // namespace

int main(int argc, char** argv) {
    auto port = [](const char* text, std::uint16_t& value) {
        return std::from_chars(text, text + std::strlen(text), value).ec == std::errc();
    };
    std::uint16_t target = 0;
    std::uint16_t listening = 0;
    if (argc < 2 || argc > 3 || !port(argv[1], target) || target == 0 || (argc == 3 && !port(argv[2], listening))) {
        std::fprintf(stderr, "usage: port-forwarder <target port> [listening port]\n");
        return 2;
    }
    asio::io_context io;
    tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), listening});
    std::printf("%u\n", static_cast<unsigned>(acceptor.local_endpoint().port()));
    std::fflush(stdout);
    acceptNext(acceptor, target);
    io.run();
}
