// Whole runs over a real line: the simulated sensor on a pseudo-terminal,
// polled the way the tool polls it, its vane set by the turntable command
// through its control socket, the record and the certificate written and
// read back. This is the loop an unattended run goes through.
#include "ChildProcess.h"
#include "SerialLine.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include "certificate/Certificate.h"
#include "link/Crc16.h"
#include "verify/RecordFiles.h"
#include "verify/RecordNames.h"
#include "verify/ReferencePoints.h"
#include "verify/VerificationRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <variant>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Limits each wait for the simulator, the turntable or a recorded step, so that a stuck partner
// does not hold up the loop for good.
constexpr auto kWait = 10s;

// The first test repeats these figures as options of the simulator program, and both must change
// together, because the expected errors are worked out from here. With half the hysteresis to each
// side, the error stays within 0.7 + 0.9 + 0.25 = 1.85 degrees, inside the tolerance of 3.
const sim::VaneProfile kProfile{.offsetDeg = 0.7,
                                .sineAmplitudeDeg = 0.9,
                                .sineHarmonic = 2,
                                .sinePhaseDeg = 15,
                                .hysteresisDeg = -0.5,
                                .noiseDeg = 0.05};

sim::VaneTurn vaneTurn(verify::Turn turn)
{
    return turn == verify::Turn::Clockwise ? sim::VaneTurn::Clockwise
                                           : sim::VaneTurn::CounterClockwise;
}

// Shortens a run: five samples per step, after 500 ms of rest within 0.5 degrees on at least five
// readings. Polling every 50 ms gives about ten in that time, so a lost reply or two does not keep
// a step from settling. A list of points that the parser refuses makes std::get throw.
verify::RunSettings quickSettings(const char* points, double tolerance)
{
    verify::RunSettings settings;
    settings.pointsText = points;
    settings.points = std::get<std::vector<verify::Tenths>>(verify::parseReferencePoints(points));
    settings.toleranceDeg = tolerance;
    settings.samples = 5;
    settings.settle = {500, 0.5, 5};
    return settings;
}

// Reads register 0 of station 1 every 50 ms; a reply that does not come
// whole with its CRC is no reading.
class Poller
{
public:
    explicit Poller(std::string path) : m_path(std::move(path)) { reopen(); }

    // The new line is opened before the assignment destroys the old one; if opening throws, the
    // old one stays in place.
    void reopen() { m_line = std::make_unique<SerialLine>(m_path, 9600); }

    // Gives one reading, or nothing if the line fails or the reply is incomplete or damaged.
    // Callers simply poll again.
    std::optional<readings::Reading> poll()
    {
        // Station 1, function 3, first register 0, one register. The CRC follows with its low byte
        // first, as Modbus RTU has it.
        std::vector<std::uint8_t> request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
        const std::uint16_t crc = rtu::modbusCrc(request);
        request.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        request.push_back(static_cast<std::uint8_t>(crc >> 8));
        // Taken before the request goes out, so a reading is never stamped later than it was
        // measured. The pulled-cable test relies on this when it compares times.
        const auto sent = Clock::now();
        std::vector<std::uint8_t> reply;
        try {
            m_line->write(request);
            // A whole reply is station, function, byte count, two data bytes and two CRC bytes.
            reply = m_line->read(7, 500ms);
        } catch (const std::runtime_error&) {
            return std::nullopt; // the cable is out
        }
        std::this_thread::sleep_until(sent + 50ms); // the poll interval, not a wait for a result
        // The length is tested first, since the indexing after it needs all seven bytes. The CRC
        // covers the first five and is put together from the low byte in reply[5] and the high
        // byte in reply[6].
        if (reply.size() != 7 || reply[0] != 0x01 || reply[1] != 0x03 || reply[2] != 0x02 ||
            rtu::modbusCrc(std::span(reply).first(5)) != (reply[5] | reply[6] << 8)) {
            return std::nullopt;
        }
        readings::Reading reading;
        reading.monoMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(sent.time_since_epoch()).count();
        reading.wallMs = QDateTime::currentMSecsSinceEpoch();
        reading.station = 1;
        // The register comes high byte first: 0x0E, 0x0F is 14 * 256 + 15 = 3599, or 359.9
        // degrees.
        reading.raw = static_cast<std::uint16_t>(reply[3] << 8 | reply[4]);
        return reading;
    }

private:
    std::string m_path;
    std::unique_ptr<SerialLine> m_line;
};

// Call this once the run has ended, because the end time is the moment of the call. The serial
// number carries a line end, as a scanner may send it, and a slash: the first must be gone from
// the record, the second must stay there but not reach the file names.
verify::VerificationRecord recordOf(const verify::VerificationRun& run, QDateTime started)
{
    verify::VerificationRecord record;
    record.program = "test";
    record.started = started;
    record.ended = QDateTime::currentDateTime();
    record.operatorName = QString::fromUtf8("自动");
    record.serial = verify::cleanSerial(QString::fromUtf8("WX 7140D/0099\r\n"));
    record.station = 1;
    record.port = "COM4";
    record.baudRate = 9600;
    record.rangeCoefficient = 1000;
    record.settings = run.settings();
    record.summary = run.summary();
    return record;
}

// Works on the JSON as read back from disk, so a figure lost or changed in writing shows up as
// well as one measured wrongly. A direction other than "cw" is taken as counter-clockwise.
void expectTheProfilesErrors(const QJsonObject& root, const sim::VaneProfile& profile)
{
    for (const QJsonValue& value : root["steps"].toArray()) {
        const QJsonObject step = value.toObject();
        const auto turn = step["direction"].toString() == "cw" ? sim::VaneTurn::Clockwise
                                                               : sim::VaneTurn::CounterClockwise;
        EXPECT_NEAR(step["error_deg"].toDouble(),
                    sim::vaneError(profile, step["reference_deg"].toDouble(), turn), 0.1)
            << "step " << step["step"].toInt();
        // The number of samples set in quickSettings.
        EXPECT_EQ(step["readings"].toArray().size(), 5);
    }
    for (const QJsonValue& value : root["hysteresis"].toArray()) {
        EXPECT_NEAR(value["hysteresis_deg"].toDouble(), profile.hysteresisDeg, 0.1);
    }
}

TEST(UnattendedRun, TheTurntableCommandTurnsTheSimulatedVaneForEveryStep)
{
    // Declared before the simulator so that it is destroyed after it: the serial link and the
    // control socket both lie in this folder.
    TempFolder folder;
    const std::string socket = (folder.path() / "COM4.vane").string();
    ChildProcess simulator({WX_SIM_PROGRAM, "--folder", folder.path().string(), "--port", "4",
                            "--vane", socket, "--vane-speed", "720", "--vane-offset", "0.7",
                            "--vane-sine", "0.9,2,15", "--vane-hysteresis", "-0.5", "--vane-noise",
                            "0.05"});
    // The line and the socket are used only after this message; tried earlier, they might not
    // exist yet.
    ASSERT_TRUE(simulator.waitForLine("vane control at", kWait)) << simulator.output();
    Poller poller((folder.path() / "COM4").string());

    const QDateTime started = QDateTime::currentDateTime();
    // Four points, out and back, make the eight steps expected in the record.
    verify::VerificationRun run(quickSettings("0-270/90", 3.0));
    while (!run.ended()) {
        // A copy, because the run moves on to its next step while this one's number is still
        // needed below.
        const verify::Step step = *run.currentStep();
        ChildProcess turntable({WX_TURNTABLE_PROGRAM, "--socket", socket,
                                verify::angleText(step.reference),
                                std::string(verify::turnCode(step.turn))});
        // The command has to finish before placed() tells the run that the vane stands at its
        // point.
        ASSERT_EQ(turntable.finish(kWait), 0) << turntable.output();
        run.placed();
        run.record();
        // Ends when the step is recorded, when the run is over or when time is up; the assertion
        // after the loop tells these apart.
        for (const auto deadline = Clock::now() + kWait; !run.ended() && Clock::now() < deadline;) {
            const auto reading = poller.poll();
            if (reading && run.feed(*reading).stepDone) {
                break;
            }
        }
        // ended() is asked first, since a finished run has no current step to look at.
        ASSERT_TRUE(run.ended() || run.currentStep()->number == step.number + 1)
            << "step " << step.number << " not recorded: " << run.stateText();
    }

    const verify::VerificationRecord record = recordOf(run, started);
    // The result is either the saved files or the reason for failure, and the certificate is made
    // from the same record as the other files.
    const auto saved = verify::saveRecord(QString::fromStdString(folder.path().string()), record,
                                          certificate::certificatePdf(record));
    ASSERT_TRUE(std::holds_alternative<verify::SavedRecord>(saved))
        << std::get<QString>(saved).toStdString();
    const verify::SavedRecord& files = std::get<verify::SavedRecord>(saved);
    // The space and the slash of the serial number become underscores in the name, while the JSON
    // keeps them.
    EXPECT_TRUE(files.baseName.startsWith("WX_7140D_0099-"));

    QFile json(files.files[0]);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(root["serial"].toString(), "WX 7140D/0099");
    EXPECT_EQ(root["steps"].toArray().size(), 8);
    expectTheProfilesErrors(root, kProfile);
    EXPECT_EQ(root["verdict"].toString(), QString::fromUtf8("合格"));

    // The text of the PDF is checked only where pdftotext is installed; the argument "-" sends it
    // to standard output.
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        QProcess pdftotext;
        pdftotext.start("pdftotext", {files.files[2], "-"});
        ASSERT_TRUE(pdftotext.waitForFinished(30'000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        EXPECT_TRUE(text.contains("WX 7140D/0099"));
        EXPECT_TRUE(text.contains(QString::fromUtf8("合格")));
    }
}

TEST(UnattendedRun, APulledCableMidStepIsWaitedOutAndNothingBeforeItIsUsed)
{
    TempFolder folder;
    sim::SensorOptions options;
    options.vane = sim::VaneSettings{.profile = kProfile};
    // Runs inside the test's own process, so that the line can be dropped and restored at a chosen
    // moment.
    sim::SimulatedSensor sensor(folder.path(), 4, options);
    Poller poller(sensor.linkPath());

    verify::VerificationRun run(quickSettings("0,180", 3.0));
    std::int64_t restoredAt = 0;
    bool pulled = false;
    while (!run.ended()) {
        const verify::Step step = *run.currentStep();
        // The first step starts two degrees off the point, and is turned onto
        // it while the cable is out: a reading from before the loss would
        // pull the mean away by more than the profile's error allows.
        sensor.vane()->turnTo(step.referenceDeg() + (pulled ? 0 : 2), vaneTurn(step.turn));
        run.placed();
        run.record();
        for (const auto deadline = Clock::now() + kWait; !run.ended() && Clock::now() < deadline;) {
            // Waits until two of the five samples are taken, so that there is something to throw
            // away when the line goes.
            if (!pulled && run.live().taken == 2) {
                sensor.dropLine();
                EXPECT_FALSE(poller.poll()) << "no reply over a pulled cable";
                // The run is told of the loss before the vane moves and of the return only after
                // the line is open again, so it takes the whole move as unseen.
                run.lineLost();
                sensor.vane()->turnTo(step.referenceDeg(), vaneTurn(step.turn));
                sensor.restoreLine();
                poller.reopen();
                // On the same steady clock as monoMs and read before the next poll, so each later
                // reading is stamped at or after it.
                restoredAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 Clock::now().time_since_epoch())
                                 .count();
                run.lineRestored();
                pulled = true;
            }
            const auto reading = poller.poll();
            if (reading && run.feed(*reading).stepDone) {
                break;
            }
        }
    }
    ASSERT_TRUE(pulled);
    const verify::RunSummary summary = run.summary();
    // Two points, out and back.
    ASSERT_EQ(summary.steps.size(), 4U);
    const verify::StepResult& first = summary.steps[0];
    ASSERT_EQ(first.readings.size(), 5U);
    for (const auto& reading : first.readings) {
        // The 500 ms are the settling span from quickSettings, which has to pass anew before the
        // first sample is taken.
        EXPECT_GE(reading.monoMs, restoredAt + 500) << "settled again after the loss first";
    }
    for (const verify::StepResult& step : summary.steps) {
        // Had the two samples from before the loss been kept, 2 degrees off, they would have moved
        // the mean of five by 2 * 2 / 5 = 0.8 degrees, far beyond the 0.1 allowed.
        EXPECT_NEAR(*step.error,
                    sim::vaneError(kProfile, step.step.referenceDeg(), vaneTurn(step.step.turn)),
                    0.1);
    }
}

} // namespace
