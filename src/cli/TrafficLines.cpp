/*
 * Writes one line for each traffic event, labelled by its kind and timed from the object's
 * creation. Request bytes are kept from one call to the next, because a reply is described against
 * the request before it.
 */
#include "cli/TrafficLines.h"

#include "cli/FieldLine.h"
#include "cli/Report.h"
#include "link/FrameMeaning.h"
#include "link/HexText.h"

namespace cli {

void TrafficLines::show(const bus::Traffic& traffic)
{
    const char* what = "";
    bool request = false;
    switch (traffic.kind) {
    case bus::Traffic::Kind::Sent:
        what = "发送";
        request = true;
        // Must be stored before any reply is shown.
        m_request = traffic.bytes;
        break;
    case bus::Traffic::Kind::Reply:
    case bus::Traffic::Kind::Exception:
        what = "接收";
        break;
    case bus::Traffic::Kind::Stray:
        // Tells whether the stray just seen was late, hence the call order.
        what = m_late.lastWasLate() ? "接收（晚到：请求已超时，此应答不予采用）"
                                    : "接收（不是所等的应答，忽略）";
        break;
    case bus::Traffic::Kind::Damaged:
        what = "接收（损坏）";
        break;
    case bus::Traffic::Kind::TimedOut:
        what = "超时";
        break;
    }
    std::string hex = rtu::requestText(traffic.bytes);
    if (!hex.empty()) {
        hex.pop_back();
    }
    // Nanoseconds to milliseconds: 1,234,567 becomes 1.235.
    std::string line =
        fixedText(static_cast<double>((traffic.at - m_begun).count()) / 1e6, 3) + " ms  " + what;
    // An event without bytes gets only its time and label.
    if (!traffic.bytes.empty()) {
        const rtu::FrameMeaning meaning =
            request ? rtu::describeFrame(rtu::Direction::Request, traffic.bytes)
                    : rtu::describeFrame(rtu::Direction::Reply, traffic.bytes, m_request);
        line += "  " + hex + "  " + meaning.words + "；CRC " + meaning.crc.text;
    }
    say(line + "\n");
}

} // namespace cli
