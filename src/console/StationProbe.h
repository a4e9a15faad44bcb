#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Asks one station at a time whether it is there: a query of its first
// register, on the event loop, with a time-out. A station counts as there
// when a complete reply from it passes its CRC check; anything else (silence,
// a corrupted reply, another station's reply) counts as silence.
class StationProbe : public QObject
{
    Q_OBJECT

public:
    StationProbe();
    ~StationProbe() override;

    // Opens the line; the reason when it cannot be.
    std::optional<QString> open(const QString& location, int baud);
    // Asks `station`; answered() or silent() follows, once, unless the probe
    // is closed first.
    void ask(int station, int timeoutMs);
    // Drops a request in flight without a word and closes the line.
    void close();

signals:
    // `direction` as the window shows it, in degrees; `replyMs` from the
    // request handed to the line to the reply complete.
    void answered(int station, const QString& direction, double replyMs);
    void silent(int station);
    // The line went away (adapter pulled); the probe is closed by then.
    void lineLost(const QString& why);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};
