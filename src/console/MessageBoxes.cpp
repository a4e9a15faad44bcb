/*
 * Shows the window's message boxes through a replaceable sink or a modal QMessageBox, and closes
 * lost-line boxes from code through their ToolClose.
 */
#include "console/MessageBoxes.h"

#include <algorithm>

namespace console {

void ToolClose::close()
{
    // A second call emits nothing, so a box is told to close at most once.
    if (!m_done) {
        m_done = true;
        emit closing();
    }
}

MessageBoxes::MessageBoxes(MessageSink sink, QWidget* owner)
    : QObject(owner), m_sink(std::move(sink)), m_owner(owner)
{
}

void MessageBoxes::show(const MessageBoxRequest& request)
{
    ++m_open;
    if (m_sink) {
        m_sink(request);
    } else {
        QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok, m_owner);
        if (!request.detail.isEmpty()) {
            box.setDetailedText(request.detail);
        }
        if (request.toolClose) {
            // The box is the connection's context, so the connection ends with it.
            connect(request.toolClose, &ToolClose::closing, &box,
                    [&box] { box.done(QMessageBox::Ok); });
        }
        box.exec();
    }
    --m_open;
}

void MessageBoxes::showUntilLineBack(MessageBoxRequest request)
{
    ToolClose closer;
    request.toolClose = &closer;
    m_lineBoxes.push_back(&closer);
    show(request);
    // The closer lives on this call's stack, so its pointer must leave the list before the
    // function returns.
    m_lineBoxes.erase(std::find(m_lineBoxes.begin(), m_lineBoxes.end(), &closer));
    if (m_lineBoxes.empty()) {
        emit lineBoxesClosed();
    }
}

void MessageBoxes::closeLineBoxes()
{
    // Closing one lets its handler go on only once the boxes above it have
    // returned; each is told now.
    const std::vector<ToolClose*> closers = m_lineBoxes;
    for (ToolClose* closer : closers) {
        closer->close();
    }
}

} // namespace console
