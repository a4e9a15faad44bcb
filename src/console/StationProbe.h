#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace bus {
struct Traffic;
}

namespace console {

// Asks one station at a time whether it is there: a query of its first
// register, on the event loop, with a time-out. A station is there when it
// answers: with its direction (a complete reply whose CRC checks), with an
// exception, or with a damaged reply (named in place of the direction).
// Silence and replies from other stations count as nobody there.
class StationProbe : public QObject
{
    Q_OBJECT

public:
    // Sees every frame the probe's requests put on the line and get back.
    using Tap = std::function<void(const bus::Traffic&)>;

    StationProbe();
    ~StationProbe() override;

    // For the next opening and those after it.
    void setTap(Tap tap) { m_tap = std::move(tap); }

    // Opens the line; the reason when it cannot be.
    std::optional<QString> open(const QString& location, int baud);
    // Asks `station`; answered() or silent() follows, once, unless the probe
    // is closed first.
    void ask(int station, int timeoutMs);
    // Drops a request in flight without a word and closes the line.
    void close();

signals:
    // `direction` as the window shows it, in degrees, or what was wrong with
    // the answer; `replyMs` from the request written to the reply complete.
    void answered(int station, const QString& direction, double replyMs);
    void silent(int station);
    // The line went away (adapter pulled); the probe is closed by then.
    // `why` is in the window's language.
    void lineLost(const QString& why);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    Tap m_tap;
};

} // namespace console
