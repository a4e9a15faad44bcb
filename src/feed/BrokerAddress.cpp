/*
 * Turns the text of a broker address into its parts in one pass from left to right. The scheme
 * goes first and sets TLS and the default port, then the text up to the first slash yields user,
 * host and port, and what follows the slash becomes the topic. The first rule broken ends the
 * parse with a message quoting the address through the masking helper.
 */
#include "feed/BrokerAddress.h"

#include <charconv>

namespace feed {

std::string BrokerAddress::where() const
{
    // Neither a host name nor an IPv4 address contains a colon, so one here means IPv6. Brackets
    // then keep the port apart: host ::1 with port 1883 gives [::1]:1883.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

namespace {

// The address as an error may quote it: a password in it is never repeated.
std::string shown(std::string_view text)
{
    std::string out(text);
    const auto scheme = out.find("://");
    const auto at = out.find('@', scheme == std::string::npos ? 0 : scheme + 3);
    const auto slash = out.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    // An @ after the first slash belongs to the topic, not to a user. With no slash, npos compares
    // greater than any position, so the test still holds.
    if (scheme != std::string::npos && at != std::string::npos && at < slash) {
        const auto colon = out.find(':', scheme + 3);
        // A missing colon is npos and fails this test, leaving a bare user name as it is; bob:pw@h
        // becomes bob:***@h.
        if (colon < at) {
            out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    return "“" + out + "”";
}

} // namespace

std::optional<BrokerAddress> parseBrokerAddress(std::string_view text, std::string& error)
{
    // Taken before the prefixes are cut off, so errors quote the whole address.
    const std::string quoted = shown(text);
    BrokerAddress address;
    if (text.starts_with("mqtt://")) {
        text.remove_prefix(7);
        address.port = 1883;
    } else if (text.starts_with("mqtts://")) {
        text.remove_prefix(8);
        address.tls = true;
        address.port = 8883;
    } else {
        error = "MQTT 地址 " + quoted + " 应以 mqtt:// 或 mqtts:// 开头";
        return std::nullopt;
    }
    const auto slash = text.find('/');
    std::string_view authority = text.substr(0, slash);
    const std::string_view topic =
        slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos) {
            error = "MQTT 地址 " + quoted + " 中不能写口令（会出现在进程的命令行里），请用口令文件";
            return std::nullopt;
        }
        address.user = std::string(user);
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "MQTT 地址 " + quoted + " 中的 IPv6 地址缺少“]”";
            return std::nullopt;
        }
        address.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            error = "MQTT 地址 " + quoted + " 的主机名后只能是“:端口”";
            return std::nullopt;
        }
        port = rest.empty() ? rest : rest.substr(1);
    } else {
        const auto colon = authority.rfind(':');
        address.host = std::string(authority.substr(0, colon));
        port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
    }
    if (address.host.empty()) {
        error = "MQTT 地址 " + quoted + " 缺少服务器的主机名";
        return std::nullopt;
    }
    // The second test catches a colon with nothing after it: from_chars then fails on the empty
    // range instead of the default port being kept.
    if (!port.empty() || authority.ends_with(':')) {
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // Comparing the end pointer rejects trailing characters, as in 1883x.
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            error = "MQTT 地址 " + quoted + " 的端口应为 1 到 65535";
            return std::nullopt;
        }
        address.port = value;
    }
    std::string_view root = topic;
    // Trailing slashes would leave an empty level once the station is appended: wind/ becomes
    // wind.
    while (root.ends_with('/')) {
        root.remove_suffix(1);
    }
    if (root.empty()) {
        error = "MQTT 地址 " + quoted + " 缺少主题，例如 mqtt://" + address.where() + "/风向/台架1";
        return std::nullopt;
    }
    if (root.find_first_of("+#") != std::string_view::npos ||
        root.find("//") != std::string_view::npos) {
        error = "MQTT 地址 " + quoted + " 的主题中不能有“+”、“#”或空的层级";
        return std::nullopt;
    }
    address.topic = std::string(root);
    return address;
}

} // namespace feed
