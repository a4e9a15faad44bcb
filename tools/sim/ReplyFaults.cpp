/*
 * Damages a finished reply the way a bad line would, and maps faults to their names and back.
 * spoilReply() works on a copy and draws random bytes from the caller's generator, so a run with
 * the same seed and the same calls repeats its bytes. Both name lookups search the one table,
 * which keeps the two directions in step.
 */
#include "ReplyFaults.h"

#include "link/Crc16.h"

#include <array>
#include <utility>

namespace sim {

namespace {

constexpr std::array<std::pair<Fault, std::string_view>, 12> kNames{{
    {Fault::None, "none"},
    {Fault::BadCrc, "bad-crc"},
    {Fault::Silence, "silence"},
    {Fault::ShortReply, "short"},
    {Fault::Garbage, "garbage"},
    {Fault::Noise, "noise"},
    {Fault::CloseMidReply, "close-mid-reply"},
    {Fault::WrongTransaction, "wrong-transaction"},
    {Fault::WrongProtocol, "wrong-protocol"},
    {Fault::LengthZero, "length-0"},
    {Fault::LengthMax, "length-65535"},
    {Fault::HalfHeader, "half-header"},
}};

std::vector<std::uint8_t> randomBytes(std::size_t count, std::minstd_rand& random)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() >> 8);
    }
    // By chance random bytes can end in their own CRC; a fault must never
    // pass for a good reply.
    if (rtu::crcMatches(bytes)) {
        // The CRC computed over the other bytes stays the same while its stored half changes, so
        // the match is broken for certain.
        bytes.back() ^= 0xFF;
    }
    return bytes;
}

} // namespace

std::vector<std::uint8_t> spoilReply(Fault fault, std::span<const std::uint8_t> reply,
                                     std::size_t noiseBytes, std::minstd_rand& random)
{
    std::vector<std::uint8_t> out(reply.begin(), reply.end());
    switch (fault) {
    case Fault::None:
        break;
    case Fault::BadCrc:
        if (!out.empty()) {
            out.back() ^= 0xFF;
        }
        break;
    case Fault::Silence:
        out.clear();
        break;
    case Fault::ShortReply:
        // Half, rounded down: 7 bytes become 3. A single byte is kept, since halving it would
        // leave nothing and look like silence.
        out.resize(out.size() > 1 ? out.size() / 2 : out.size());
        break;
    case Fault::Garbage:
        out = randomBytes(out.size(), random);
        break;
    case Fault::Noise:
        // The length comes from the caller and has nothing to do with the reply's, so even an
        // empty reply gives a burst.
        out = randomBytes(noiseBytes, random);
        break;
    case Fault::CloseMidReply:
    case Fault::WrongTransaction:
    case Fault::WrongProtocol:
    case Fault::LengthZero:
    case Fault::LengthMax:
    case Fault::HalfHeader:
        // Faults of a TCP stream, made where the stream is written.
        break;
    }
    return out;
}

std::string_view faultName(Fault fault)
{
    for (const auto& [kind, name] : kNames) {
        if (kind == fault) {
            return name;
        }
    }
    // Reached only by a fault that has no row in the table, so a new fault needs one there too.
    return "?";
}

std::optional<Fault> faultNamed(std::string_view name)
{
    for (const auto& [kind, known] : kNames) {
        if (known == name) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace sim
