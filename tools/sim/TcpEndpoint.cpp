#include "TcpEndpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int kBacklog = 8;

// "localhost" is the one name taken: it is what people type, and it means
// loopback everywhere. Any other name could resolve anywhere.
std::string numeric(std::string_view host)
{
    return host == "localhost" ? std::string("127.0.0.1") : std::string(host);
}

// AI_NUMERICHOST makes getaddrinfo fail on a name instead of asking a resolver, so nothing here
// waits on the network. The first result is copied out before the list is freed.
std::optional<sockaddr_storage> address(std::string_view host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(numeric(host).c_str(), service.c_str(), &hints, &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    sockaddr_storage out{};
    std::memcpy(&out, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    return out;
}

std::string describe(const sockaddr_storage& where)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (where.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(where);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(where);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
}

} // namespace

std::optional<HostAndPort> parseHostAndPort(std::string_view text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    // In "[::1]:5020" the last colon is at 5, so host is "[::1]" and loses its brackets below.
    // Three characters are the least that leave something between them: "[]" is refused.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt; // an IPv6 address goes in brackets
    }
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars takes no sign for an unsigned and stops at the first character it cannot use, so
    // "-1" and "50x" are refused. 70000 fits `port` and fails the range test, rather than being
    // wrapped into 16 bits.
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        port > 65535) {
        return std::nullopt;
    }
    return HostAndPort{std::string(host), static_cast<std::uint16_t>(port)};
}

bool isListenableHost(std::string_view host)
{
    return address(host, 0).has_value();
}

bool isLoopback(std::string_view host)
{
    const auto where = address(host, 0);
    if (!where) {
        return false;
    }
    if (where->ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(*where);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(*where);
    if (IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) {
        return true;
    }
    // A mapped address keeps the IPv4 one in its last four bytes, so byte 12 is its first octet:
    // 127 in ::ffff:127.0.0.1.
    return IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127;
}

ListeningSocket::ListeningSocket(const std::string& host, std::uint16_t port)
{
    auto where = address(host, port);
    if (!where) {
        throw std::runtime_error(host + " is not a numeric address");
    }
    m_fd = ::socket(where->ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    // A simulator restarted on its port right away finds it free.
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const auto size = static_cast<socklen_t>(where->ss_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                                          : sizeof(sockaddr_in));
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&*where), size) != 0 ||
        ::listen(m_fd, kBacklog) != 0) {
        // errno is read before close can change it. The descriptor is closed here because a
        // constructor that throws gets no destructor call.
        const std::string why = std::strerror(errno);
        ::close(m_fd);
        throw std::runtime_error("cannot listen on " + describe(*where) + ": " + why);
    }
    // With port 0 the system picks the port at bind, so the address is read back and both
    // m_endpoint and m_port are taken from it.
    socklen_t length = sizeof *where;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&*where), &length);
    m_endpoint = describe(*where);
    m_port = where->ss_family == AF_INET6
                 ? ntohs(reinterpret_cast<const sockaddr_in6&>(*where).sin6_port)
                 : ntohs(reinterpret_cast<const sockaddr_in&>(*where).sin_port);
}

ListeningSocket::~ListeningSocket()
{
    ::close(m_fd);
}

std::string peerName(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return "?";
    }
    return describe(peer);
}

} // namespace sim
