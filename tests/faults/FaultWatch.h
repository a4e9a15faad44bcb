#pragma once

#include "console/WindowFixture.h"

#include "ReplyFaults.h"
#include "SimulatedSensor.h"
#include "link/Crc16.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <set>
#include <string>

// Generous, for the sanitizer build on a loaded machine; every wait ends as
// soon as its condition holds.
inline constexpr int kWaitMs = 10000;

// The boxes that show values decoded from replies, and the station box (with
// the address box beside it) that later requests go to.
inline const char* const kValueBoxes[] = {"txtValue_0", "txtValue_1", "txtsetValue_4",
                                          "txtStationID", "txtSetID_0"};

// What the window did while a test ran: every text each value box showed, and
// the most the serial component's buffer and the reply text ever held.
class WindowWatch
{
public:
    explicit WindowWatch(frmMain& window) : m_window(window)
    {
        for (const char* name : kValueBoxes) {
            auto* box = window.findChild<QLineEdit*>(QString::fromLatin1(name));
            EXPECT_NE(box, nullptr) << name;
            if (box != nullptr) {
                m_connections.push_back(QObject::connect(
                    box, &QLineEdit::textChanged,
                    [this, name](const QString& text) { m_shown[name].push_back(text); }));
            }
        }
        auto* reply = window.findChild<QPlainTextEdit*>(QStringLiteral("txtState"));
        EXPECT_NE(reply, nullptr);
        if (reply != nullptr) {
            m_connections.push_back(
                QObject::connect(reply, &QPlainTextEdit::textChanged, [this, reply] {
                    const qsizetype length = reply->toPlainText().size();
                    m_longestReply = std::max(m_longestReply, length);
                    m_bytesShown += length / 3;
                }));
        }
        // Connected after the window's own handler, so this sees the buffer
        // as the handler left it: full when the event was an overflow.
        m_connections.push_back(QObject::connect(&window.comm(), &serial::MSComm::OnComm, [this] {
            m_mostBuffered = std::max(m_mostBuffered, m_window.comm().InBufferCount());
        }));
    }

    ~WindowWatch()
    {
        for (const auto& connection : m_connections) {
            QObject::disconnect(connection);
        }
    }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    const std::vector<QString>& shown(const char* box) { return m_shown[box]; }
    int mostBuffered() const { return std::max(m_mostBuffered, m_window.comm().InBufferCount()); }
    qsizetype longestReply() const { return m_longestReply; }
    // Received bytes the reply text has shown so far, over all events.
    qsizetype bytesShown() const { return m_bytesShown; }

private:
    frmMain& m_window;
    std::vector<QMetaObject::Connection> m_connections;
    std::map<std::string, std::vector<QString>> m_shown;
    int m_mostBuffered = 0;
    qsizetype m_longestReply = 0;
    qsizetype m_bytesShown = 0;
};

// Each text a value box could rightly show from the replies the sensor sent:
// the values carried by every run of bytes on the line that passes its CRC
// and answers a request the tool sent (its station and function code, and a
// byte count of twice the registers asked for), wherever a read happened to
// start. The window sees a contiguous stretch of the line after each request
// clears its buffer, so nothing else can ever be a reading.
struct CarriedValues
{
    std::set<QString> direction; // txtValue_0, from two-register replies
    std::set<QString> pulses;    // txtValue_1
    std::set<QString> parameter; // txtsetValue_4, from one-register replies
    std::set<QString> station;   // txtStationID and txtSetID_0, from address replies

    const std::set<QString>& forBox(const std::string& box) const
    {
        if (box == "txtStationID" || box == "txtSetID_0") {
            return station;
        }
        return box == "txtValue_0" ? direction : box == "txtValue_1" ? pulses : parameter;
    }
};

inline CarriedValues carriedBy(const std::vector<sim::Exchange>& log)
{
    std::vector<std::uint8_t> line;
    std::vector<std::vector<std::uint8_t>> requests;
    for (const auto& entry : log) {
        if (entry.kind == sim::Exchange::Kind::Reply) {
            line.insert(line.end(), entry.bytes.begin(), entry.bytes.end());
        } else if (entry.bytes.size() == 8 && rtu::crcMatches(entry.bytes)) {
            requests.push_back(entry.bytes);
        }
    }
    const auto word = [&](std::size_t at) { return 256 * line[at] + line[at + 1]; };
    // A read of `registers` registers was sent to the station and function
    // code the run at `at` starts with.
    const auto answersARead = [&](std::size_t at, int registers) {
        return std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
            return request[0] == line[at] && request[1] == line[at + 1] &&
                   request[5] == registers && line[at + 2] == 2 * registers;
        });
    };
    const auto askedForTheAddress =
        std::any_of(requests.begin(), requests.end(),
                    [](const auto& r) { return r[0] == 0xFA && r[1] == 0x25; });
    CarriedValues out;
    const std::span<const std::uint8_t> all(line);
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (at + 9 <= line.size() && rtu::crcMatches(all.subspan(at, 9)) && answersARead(at, 2)) {
            out.direction.insert(QString::number(word(at + 3) / 10.0, 'f', 1));
            const int pulses = word(at + 5);
            out.pulses.insert(pulses == 0xFFFF ? QStringLiteral("0") : QString::number(pulses));
        }
        if (at + 7 <= line.size() && rtu::crcMatches(all.subspan(at, 7)) && answersARead(at, 1)) {
            out.parameter.insert(QString::number(word(at + 3)));
        }
        if (at + 6 <= line.size() && askedForTheAddress && line[at] == 0xFA &&
            line[at + 1] == 0x25 && line[at + 2] == 0x01 && rtu::crcMatches(all.subspan(at, 6))) {
            out.station.insert(QString::number(line[at + 3]));
        }
    }
    return out;
}

// Replies the sensor spoilt with `fault`.
inline std::size_t spoilt(const std::vector<sim::Exchange>& log, sim::Fault fault)
{
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& entry) {
        return entry.kind == sim::Exchange::Kind::Reply && entry.note == sim::faultName(fault);
    }));
}

inline std::size_t replies(const std::vector<sim::Exchange>& log)
{
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const auto& entry) {
        return entry.kind == sim::Exchange::Kind::Reply;
    }));
}

// The window in its temporary folder on COM4, the simulated sensor there.
class SensorWindowTest : public WindowTest
{
protected:
    void startWith(sim::SensorOptions options)
    {
        writeCommSet("4,9600\r\n");
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
        watch = std::make_unique<WindowWatch>(*window);
    }

    void TearDown() override
    {
        if (window) {
            click("cmdStopOnce");
        }
        watch.reset();
        sensor.reset();
    }

    bool waitForText(const char* name, const QString& expected)
    {
        return QTest::qWaitFor([&] { return text(name) == expected; }, kWaitMs);
    }

    // Waits while the window runs until the sensor's log satisfies `holds`.
    template <typename Predicate> bool waitForLog(Predicate holds)
    {
        return QTest::qWaitFor([&] { return holds(sensor->log()); }, kWaitMs);
    }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    std::unique_ptr<WindowWatch> watch;
};
