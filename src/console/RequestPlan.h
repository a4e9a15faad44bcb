#pragma once

#include "link/ReplyKind.h"

#include <cstdint>

namespace console {

enum class Request
{
    MeasurementQuery,
    ParameterRead,
    ParameterWrite,
    AddressRead,
    AddressChange,
};

// When a request looks at the port, and what the window does when it finds
// it closed.
enum class PortTest
{
    // The port is tested before anything is built; a closed port is reported
    // with a message box, the red lamp, and polling is held (CommReady false).
    BeforeBuilding,
    // The frame and its text are built first; a closed port only turns the
    // lamp red and nothing is sent.
    AfterBuilding,
};

// The bookkeeping each request does: what reply it waits for, how long that
// reply is, at which buffered count the port raises its receive event, and
// when the port is tested.
struct RequestPlan
{
    rtu::ReplyKind replyKind;
    std::int16_t replyLen;
    std::int16_t threshold;
    PortTest portTest;
};

constexpr RequestPlan planFor(Request request, int registerCount = 1)
{
    switch (request) {
    case Request::MeasurementQuery: {
        const auto len = static_cast<std::int16_t>(2 * registerCount + 5);
        return {rtu::ReplyKind::Measurement, len, len, PortTest::BeforeBuilding};
    }
    case Request::ParameterRead:
        return {rtu::ReplyKind::ParameterRead, 7, 7, PortTest::BeforeBuilding};
    case Request::ParameterWrite:
        return {rtu::ReplyKind::ParameterWrite, 6, 6, PortTest::AfterBuilding};
    case Request::AddressRead:
        // The sensor answers the address query with 6 bytes, although the
        // length recorded is that of a one-register read.
        return {rtu::ReplyKind::Address, 7, 6, PortTest::AfterBuilding};
    case Request::AddressChange:
        return {rtu::ReplyKind::Address, 6, 6, PortTest::AfterBuilding};
    }
    return {rtu::ReplyKind::None, 0, 0, PortTest::AfterBuilding};
}

} // namespace console
