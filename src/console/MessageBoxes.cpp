#include "console/MessageBoxes.h"

namespace console {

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
        box.exec();
    }
    if (--m_open == 0) {
        emit allClosed();
    }
}

} // namespace console
