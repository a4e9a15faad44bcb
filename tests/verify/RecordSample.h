/*
 * Builds the verification record that the tests for certificates, files and JSON start from.
 * sampleReadings turns raw register values into timed readings, and sampleRecord passes them
 * through the real measureStep and summarize, so its means, errors and verdicts are computed and
 * not typed in. Tests elsewhere compare against exact numbers from here, so a changed value has to
 * be changed there too.
 */
#pragma once

#include "verify/StepResult.h"
#include "verify/VerificationRecord.h"

#include <QTimeZone>

#include <vector>

// A small run as the record's files see it: 0° and 90° both ways, one step
// with readings out of range, one skipped, the errors across north.
inline std::vector<readings::Reading> sampleReadings(std::int64_t wallMs,
                                                     std::initializer_list<std::uint16_t> raws)
{
    // Raw values are tenths of a degree, placed 100 ms apart from the given time on.
    std::vector<readings::Reading> out;
    for (std::uint16_t raw : raws) {
        readings::Reading r;
        r.monoMs = wallMs;
        r.wallMs = wallMs;
        r.station = 7;
        r.raw = raw;
        out.push_back(r);
        wallMs += 100;
    }
    return out;
}

inline constexpr std::int64_t kSampleStartMs = 1'777'600'000'000; // 2026-05-01, 01:46:40 UTC

inline verify::VerificationRecord sampleRecord(bool skipOne = true)
{
    using verify::Turn;
    verify::VerificationRecord record;
    record.program = "wx7140d";
    record.started = QDateTime::fromMSecsSinceEpoch(kSampleStartMs);
    record.ended = QDateTime::fromMSecsSinceEpoch(kSampleStartMs + 95'000);
    record.operatorName = QString::fromUtf8("张工");
    record.serial = QString::fromUtf8("WX-2026/0042");
    record.station = 7;
    record.port = "COM4";
    record.baudRate = 19200;
    record.rangeCoefficient = 1500;
    record.settings.pointsText = "0,90";
    // Tenths of a degree, matching the text "0,90" above.
    record.settings.points = {0, 900};
    record.settings.toleranceDeg = 2.5;
    record.settings.samples = 3;
    // In order: the span in milliseconds, the band in degrees and the least number of readings.
    record.settings.settle = {1500, 0.4, 6};

    std::vector<verify::StepResult> steps;
    steps.push_back(verify::measureStep(
        {1, 0, Turn::Clockwise}, sampleReadings(kSampleStartMs + 10'000, {3592, 3592, 3593}), 2.5));
    // 0xFFFF is out of range, so two of the three readings count.
    steps.push_back(verify::measureStep({2, 900, Turn::Clockwise},
                                        sampleReadings(kSampleStartMs + 30'000, {905, 0xFFFF, 906}),
                                        2.5));
    steps.push_back(verify::measureStep({3, 900, Turn::CounterClockwise},
                                        sampleReadings(kSampleStartMs + 50'000, {870, 871, 870}),
                                        2.5));
    if (skipOne) {
        steps.push_back(verify::skippedStep({4, 0, Turn::CounterClockwise}));
    } else {
        // Three readings of 0.2° pass this step, but the run still fails on step 3, which is 2.97°
        // off with 2.5° allowed.
        steps.push_back(verify::measureStep({4, 0, Turn::CounterClockwise},
                                            sampleReadings(kSampleStartMs + 70'000, {2, 2, 2}),
                                            2.5));
    }
    record.summary = verify::summarize(record.settings, std::move(steps), false);
    return record;
}
