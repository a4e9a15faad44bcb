#pragma once

#include "SensorModel.h"
#include "link/LineTiming.h"
#include "link/Protocol.h"
#include "link/RequestFrame.h"
#include "stations/Exchange.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Sensors on one line, each answered in-process by the simulated sensor's
// own model, and the line's time as the wire takes it: the 3.5-character gap
// and the request, then the reply, or the time-out after the request has
// left. Two sensors that both answer spoil each other's reply.
class ModelLine
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit ModelLine(int baud = rtu::kDefaultRate) : m_baud(baud) {}

    // A sensor with its address (and further stations it answers for, as the
    // simulator does with --address 1,2); its direction fixed, in tenths.
    sim::SensorModel& plug(std::uint8_t address, std::uint16_t direction = 1800,
                           std::vector<std::uint8_t> more = {})
    {
        m_sensors.push_back(std::make_unique<sim::SensorModel>(address, 1000, direction, 7, more));
        return *m_sensors.back();
    }
    void unplug(const sim::SensorModel& sensor)
    {
        std::erase_if(m_sensors, [&](const auto& s) { return s.get() == &sensor; });
    }
    void unplugAll() { m_sensors.clear(); }

    void waitUntil(TimePoint moment) { now = std::max(now, moment); }

    // Sends `frame` and returns how it ended; the reply stays valid until the
    // next exchange.
    stations::Exchange exchange(const rtu::RequestFrame& frame, std::chrono::milliseconds timeout)
    {
        sent.push_back(frame);
        now += ns(rtu::interFrameGapNs(m_baud) + rtu::wireTimeNs(frame.size(), m_baud));
        std::vector<std::vector<std::uint8_t>> answers;
        for (const auto& sensor : m_sensors) {
            auto answer = sensor->answer(std::span<const std::uint8_t, 8>(frame));
            if (!answer.reply.empty()) {
                answers.push_back(std::move(answer.reply));
            }
        }
        if (answers.empty()) {
            now += timeout;
            return {stations::Outcome::TimedOut, {}, 0};
        }
        std::size_t longest = 0;
        for (const auto& answer : answers) {
            longest = std::max(longest, answer.size());
        }
        now += ns(rtu::wireTimeNs(static_cast<std::int64_t>(longest), m_baud));
        if (answers.size() > 1) {
            return {stations::Outcome::Damaged, {}, 0};
        }
        m_reply = std::move(answers.front());
        if (m_reply[1] & rtu::kExceptionBit) {
            return {stations::Outcome::Exception, m_reply, m_reply[2]};
        }
        return {stations::Outcome::Answered, m_reply, 0};
    }

    TimePoint now{std::chrono::hours(1)};
    std::vector<rtu::RequestFrame> sent;

private:
    static std::chrono::nanoseconds ns(std::int64_t count)
    {
        return std::chrono::nanoseconds(count);
    }

    int m_baud;
    std::vector<std::unique_ptr<sim::SensorModel>> m_sensors;
    std::vector<std::uint8_t> m_reply;
};
