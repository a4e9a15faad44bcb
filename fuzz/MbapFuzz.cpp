// The Modbus TCP stream reader with whatever a peer may send: any bytes, in
// pieces of any size, then the match against a request in flight, the RTU
// frame each ADU becomes, and the monitor's words for it.
//
// Input: bytes 0-1 the request's transaction id, byte 2 its unit id, then
// chunks: a length byte m and m bytes.

#include "link/Crc16.h"
#include "link/MbapFrame.h"
#include "link/MbapMatch.h"
#include "link/MbapMeaning.h"
#include "link/MbapReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// Every ADU handed out is one its length field frames, and is exactly the
// bytes it was read from.
void check(const mbap::Adu& adu, mbap::AduReader::Status status,
           std::span<const std::uint8_t> readFrom, const mbap::Adu& request)
{
    require(adu.length >= mbap::kMinLength && adu.length <= mbap::kMaxLength);
    require(adu.length == adu.pdu.size() + 1);
    require((status == mbap::AduReader::Status::Frame) == (adu.protocol == 0));
    const auto wire = mbap::wireBytes(adu);
    require(wire.size() == readFrom.size() &&
            std::equal(wire.begin(), wire.end(), readFrom.begin()));

    const auto rtu = mbap::toRtu(adu);
    require(rtu.size() == adu.pdu.size() + 3 && rtu::crcMatches(rtu));
    const mbap::ReplyMatch match = mbap::matchReply(request, adu);
    require(match.answers() == match.why.empty());
    if (match.answers()) {
        require(adu.protocol == 0 && adu.transaction == request.transaction &&
                adu.unit == request.unit && (adu.pdu[0] & 0x7F) == request.pdu[0]);
    }
    const auto requestFrame = mbap::toRtu(request);
    require(!mbap::describeAdu(rtu::Direction::Reply, adu, requestFrame).empty());
    require(!mbap::describeAdu(rtu::Direction::Request, adu).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    const mbap::Adu request{.transaction = static_cast<std::uint16_t>(data[0] << 8 | data[1]),
                            .length = 6,
                            .unit = data[2],
                            .pdu = {0x03, 0x00, 0x00, 0x00, 0x01}};
    std::span<const std::uint8_t> rest(data + 3, size - 3);

    mbap::AduReader reader;
    mbap::Adu adu;
    // The bytes taken since the last frame ended, which the reader must hold.
    std::vector<std::uint8_t> taken;
    while (!rest.empty()) {
        const std::size_t length = std::min<std::size_t>(rest[0], rest.size() - 1);
        // A piece of its own, so a read past its end is caught.
        const std::vector<std::uint8_t> piece(rest.begin() + 1, rest.begin() + 1 + length);
        rest = rest.subspan(1 + length);

        std::span<const std::uint8_t> left(piece);
        while (!left.empty()) {
            const auto step = reader.read(left, adu);
            require(step.used <= left.size());
            taken.insert(taken.end(), left.begin(), left.begin() + step.used);
            left = left.subspan(step.used);
            require(taken.size() <= mbap::kMaxAdu);
            switch (step.status) {
            case mbap::AduReader::Status::NeedMore:
                require(left.empty() && step.used > 0);
                require(std::equal(taken.begin(), taken.end(), reader.held().begin(),
                                   reader.held().end()));
                break;
            case mbap::AduReader::Status::Frame:
            case mbap::AduReader::Status::Foreign:
                require(step.used > 0 && reader.held().empty());
                check(adu, step.status, taken, request);
                taken.clear();
                break;
            case mbap::AduReader::Status::Broken:
                require(reader.broken() && !reader.why().empty());
                require(reader.held().size() == mbap::kHeaderSize);
                require(std::equal(taken.begin(), taken.end(), reader.held().begin(),
                                   reader.held().end()));
                require(reader.read(left, adu).used == 0);
                // What the caller does: a new connection, a fresh start.
                reader.reset();
                taken.clear();
                break;
            }
        }
    }
    return 0;
}
