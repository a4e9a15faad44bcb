#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

struct HostAndPort
{
    std::string host;
    std::uint16_t port = 0;
};

// "127.0.0.1:5020", "[::1]:5020", "localhost:5020"; the port 0 to 65535.
// Nothing when the text is not of that form.
std::optional<HostAndPort> parseHostAndPort(std::string_view text);

// Whether `host` (a numeric address or "localhost") is a loopback address:
// 127.0.0.0/8, ::1, or 127.x mapped into IPv6. False for anything else,
// including names other than "localhost".
bool isLoopback(std::string_view host);
// Whether `host` is a numeric address or "localhost".
bool isListenableHost(std::string_view host);

// A listening TCP socket, closed with this object. POSIX sockets, like the
// pseudo-terminal the sensor serves otherwise.
class ListeningSocket
{
public:
    // Throws std::runtime_error with the system's reason when the address
    // cannot be listened on (taken, not this machine's).
    ListeningSocket(const std::string& host, std::uint16_t port);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int fd() const { return m_fd; }
    // The port listened on: the one the system chose when 0 was asked for.
    std::uint16_t port() const { return m_port; }
    // "127.0.0.1:40123", "[::1]:40123".
    const std::string& endpoint() const { return m_endpoint; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::string m_endpoint;
};

// "127.0.0.1:54321" for the peer of a connected socket.
std::string peerName(int fd);

} // namespace sim
