#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feed {

// Where the feed goes: mqtt://[USER@]HOST[:PORT]/TOPIC, or mqtts:// for TLS.
// The port is 1883 by default, 8883 with TLS; HOST may be an IPv6 address in
// brackets. TOPIC is the root of the feed's topics (no wildcards).
struct BrokerAddress
{
    bool tls = false;
    std::string host;
    int port = 0;
    std::string topic;
    std::string user; // empty when the address names none

    // "HOST:PORT", as reports name the broker.
    std::string where() const;
};

// Empty, with `error` set in the window's language, for an address that is
// not one. A password in the address is refused: it would show in the
// process's arguments.
std::optional<BrokerAddress> parseBrokerAddress(std::string_view text, std::string& error);

} // namespace feed
