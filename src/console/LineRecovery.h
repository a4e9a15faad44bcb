#pragma once

#include <QObject>

class MSComm;

namespace console {

class MessageBoxes;
struct LinkState;

// Polling goes on by itself once a lost line is back. A query that found the
// port closed marked the link not ready (CommReady false), and so held
// polling; when the serial component has the line open again, the link is
// marked ready as it was when the line went. A query's message about the
// closed port may still be open then: the query marks the link not ready once
// the box is closed, so the link is marked ready after that.
class LineRecovery : public QObject
{
    Q_OBJECT

public:
    LineRecovery(LinkState& state, const MSComm& comm, MessageBoxes& boxes,
                 QObject* parent = nullptr);

    // The serial component reports these.
    void lost();
    void regained();

private:
    void afterBoxes();

    LinkState& m_state;
    const MSComm& m_comm;
    MessageBoxes& m_boxes;
    bool m_readyWhenLost = false;
    bool m_readyAfterBoxes = false;
};

} // namespace console
