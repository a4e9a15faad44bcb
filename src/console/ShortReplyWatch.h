#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace serial {
class MSComm;
}

namespace console {

// A reply that stops short of the receive threshold raises no receive event
// (the exception 01 85 01 83 50 to a read of one register, say). Once the
// framing rule says the line's silence has ended it (a frame gap after its
// last byte, longer for a frame still short of the length it announces, as
// a USB adapter may hold bytes back), this says what came, so the window can
// show it; nothing else is done with it.
class ShortReplyWatch : public QObject
{
    Q_OBJECT

public:
    explicit ShortReplyWatch(serial::MSComm& comm, QObject* parent = nullptr);

signals:
    // The bytes of the reply cut short, left in the component's buffer.
    void cutShort(const QByteArray& bytes);

private:
    bool shortOfThreshold() const;
    void watch();
    void look();

    serial::MSComm& m_comm;
    QTimer m_silence;
    // A request went out and no receive event has come for it yet.
    bool m_awaitingReply = false;
};

} // namespace console
