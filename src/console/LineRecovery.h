#pragma once

#include <QObject>

namespace serial {
class MSComm;
}

namespace console {

class MessageBoxes;
struct LinkState;

// Polling goes on by itself once a lost line is back, and nothing waits for
// the operator then. A query that found the port closed marked the link not
// ready (CommReady false), and so held polling; when the serial component
// has the line open again, the link is marked ready as it was when the line
// went. The message that told of the loss closes itself; the query that
// showed it marks the link not ready once it is closed, so the link is marked
// ready after that. A port whose device was missing when it was chosen is
// ready once the device is plugged in, as the choice would have made it.
class LineRecovery : public QObject
{
    Q_OBJECT

public:
    LineRecovery(LinkState& state, const serial::MSComm& comm, MessageBoxes& boxes,
                 QObject* parent = nullptr);

    // The serial component reports these.
    void lost();
    void regained();
    void appeared();
    // The line was found gone when another window gave it back, and that
    // window has told the operator: polling holds until the line is back,
    // as after a query that found the port closed.
    void holdUntilBack();

private:
    void afterLineBoxes();

    LinkState& m_state;
    const serial::MSComm& m_comm;
    MessageBoxes& m_boxes;
    bool m_readyWhenLost = false;
    bool m_readyAfterBoxes = false;
};

} // namespace console
