// wx-bench-traffic [--frames N] [--csv FILE]
//
// The line monitor with a full record: N frames (default 100000, the
// record's capacity), half requests and half their replies, go through the
// serial component's tap into the window's traffic record, as polling would
// put them there. Then "通讯记录…" opens the monitor, and every row is saved
// as CSV. Prints one line of key=value figures:
//   frames          rows the record holds
//   heap_kb         heap in use added by the frames (malloc's own count)
//   rss_kb          resident memory added by the frames
//   feed_us_per_frame  time to take one frame into the record (µs)
//   open_ms         the click on "通讯记录…" -> the end of the table's first
//                   paint on the display
//   open_rss_kb     resident memory added by opening the monitor
//   save_ms         saving every row as CSV (meanings, times, the file)
//   csv_kb          size of that file

#include "console/FontMap.h"
#include "console/TrafficFeed.h"
#include "console/frmMain.h"
#include "console/frmTraffic.h"
#include "serial/MSComm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

long rssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

long heapKb()
{
    // Small blocks in the arenas and large ones mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Stamps the end of the first paint of a widget.
class FirstPaint : public QObject
{
public:
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || at) {
            return false;
        }
        const bool handled = watched->event(event);
        at = Clock::now();
        return handled;
    }
};

// A read reply of one register with its CRC: the direction changes with
// every frame, so each row's text is its own.
QByteArray replyFor(int n)
{
    std::uint8_t frame[7] = {0x01,
                             0x03,
                             0x02,
                             static_cast<std::uint8_t>((n % 3600) >> 8),
                             static_cast<std::uint8_t>(n % 3600),
                             0,
                             0};
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < 5; ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                  : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    frame[5] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[6] = static_cast<std::uint8_t>(crc >> 8);
    return {reinterpret_cast<const char*>(frame), 7};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int frames = 100000;
    std::string csvPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < argc) {
            csvPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: wx-bench-traffic [--frames N] [--csv FILE]\n");
            return 2;
        }
    }
    console::installDesignFonts();

    QTemporaryDir folder;
    int boxes = 0;
    console::frmMain window(folder.path(),
                            [&](const console::frmMain::MessageBoxRequest&) { ++boxes; });
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    malloc_trim(0);

    const long heapBefore = heapKb();
    const long rssBefore = rssKb();
    serial::MSComm& comm = window.comm();
    const QByteArray query("\x01\x03\x00\x00\x00\x01\x84\x0A", 8);
    // 50 ms polls, each answered after 8 ms: the times a real session has.
    qint64 at = serial::MSComm::steadyNowNs() - static_cast<qint64>(frames) * 25'000'000;
    const auto fed = Clock::now();
    for (int n = 0; n < frames / 2; ++n) {
        emit comm.bytesSent(query, at);
        emit comm.bytesReceived(replyFor(n), at + 8'000'000);
        at += 50'000'000;
    }
    const double feedUs = ms(Clock::now() - fed) * 1000.0 / frames;
    const long heapAfter = heapKb();
    const long rssAfter = rssKb();

    auto* open = window.findChild<QPushButton*>(QStringLiteral("cmdTraffic"));
    if (open == nullptr) {
        std::fprintf(stderr, "wx-bench-traffic: no cmdTraffic\n");
        return 1;
    }
    FirstPaint paint;
    app.installEventFilter(&paint);
    const long rssBeforeOpen = rssKb();
    const auto pressed = Clock::now();
    open->click();
    auto* monitor = window.findChild<console::frmTraffic*>(QStringLiteral("console::frmTraffic"));
    auto* table =
        monitor != nullptr ? monitor->findChild<QAbstractItemView*>("lstFrames") : nullptr;
    if (table == nullptr) {
        std::fprintf(stderr, "wx-bench-traffic: the monitor did not open\n");
        return 1;
    }
    app.removeEventFilter(&paint);
    table->viewport()->installEventFilter(&paint);
    paint.at.reset();
    while (!paint.at) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (ms(Clock::now() - pressed) > 10000) {
            std::fprintf(stderr, "wx-bench-traffic: the table never painted\n");
            return 1;
        }
    }
    const double openMs = ms(*paint.at - pressed);
    const long rssOpened = rssKb();

    const QString path = csvPath.empty() ? QDir(folder.path()).filePath(QStringLiteral("t.csv"))
                                         : QString::fromStdString(csvPath);
    const auto saving = Clock::now();
    const bool saved = monitor->saveTo(path);
    const double saveMs = ms(Clock::now() - saving);

    std::printf("frames=%zu heap_kb=%ld rss_kb=%ld feed_us_per_frame=%.3f open_ms=%.2f "
                "open_rss_kb=%ld save_ms=%.1f csv_kb=%lld saved=%d boxes=%d\n",
                window.traffic().log().size(), heapAfter - heapBefore, rssAfter - rssBefore, feedUs,
                openMs, rssOpened - rssBeforeOpen, saveMs,
                static_cast<long long>(QFile(path).size() / 1024), saved ? 1 : 0, boxes);
    return saved ? 0 : 1;
}
