// wx-bench-window [--seconds S] [--interval MS] [--pace] [--raw FILE] [--paint-census]
//                 [--monitor off|closed|open]
//
// The real window polls the simulated sensor ("循环" every MS milliseconds,
// default 50) for S seconds (default 30) on a display of its own, with the
// sensor in this process so that both sides stamp their moments with the
// same monotonic clock. Prints one line of key=value figures:
//   requests       requests the sensor acted on
//   rate           requests per second, first to last
//   int_p50/p99/max   request-to-request interval (ms)
//   err_p99/max    |interval - MS| (ms)
//   decoded        replies whose value the window showed
//   lat_p50/p99/max   last reply byte written -> txtValue_0 holds it (ms)
//   flush_p50/p99/max last reply byte written -> the window's repaint with
//                  it handed to the display (ms)
//   gui_cpu_ms_per_poll  CPU of the window's thread per request (ms)
//   boxes          message boxes the window raised (0 in a clean run)
// With --raw, every interval and latency goes to FILE as well; with
// --paint-census, the paint events of each widget and the time each window
// spent repainting go to stderr. --monitor open opens the line monitor
// ("通讯记录…") before polling starts; off cuts the traffic record off the
// serial component, as if there were none (closed, the default, is the tool
// as it starts).

#include "console/FontMap.h"
#include "console/TrafficFeed.h"
#include "console/frmMain.h"
#include "serial/MSComm.h"

#include "SimulatedSensor.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Successive replies must differ, or the value box would not change and the
// reply could not be told from its predecessor. 37 is prime to 3600, so no
// value repeats within 3600 replies.
std::uint16_t directionFor(int reply)
{
    return static_cast<std::uint16_t>((100 + 37 * reply) % 3600);
}

QString shownText(std::uint16_t tenths)
{
    return QString::asprintf("%.1f", tenths / 10.0);
}

double ms(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
           (static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

// Stamps the end of the first repaint of the window after the value changed:
// the top-level update request paints every dirty widget and hands the
// result to the display.
class FlushTimer : public QObject
{
public:
    bool pending = false;
    std::vector<std::pair<Clock::time_point, QString>> flushed;
    QString value;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest || !pending) {
            return false;
        }
        pending = false;
        const bool handled = watched->event(event);
        flushed.emplace_back(Clock::now(), value);
        return handled;
    }
};

// Which widgets repaint, and how often: where a poll's drawing goes; and how
// long each window took to repaint (painting and handing the picture to the
// display).
class PaintCensus : public QObject
{
public:
    std::map<QString, int> paints;
    std::map<QString, double> repaintMs;
    bool counting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (counting && event->type() == QEvent::Paint) {
            ++paints[watched->objectName() + QStringLiteral(" (") +
                     QString::fromLatin1(watched->metaObject()->className()) + QStringLiteral(")")];
        }
        if (counting && event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            const auto start = Clock::now();
            const bool handled = watched->event(event);
            repaintMs[watched->objectName()] += ms(Clock::now() - start);
            return handled;
        }
        return false;
    }
};

struct Options
{
    int seconds = 30;
    int interval = 50;
    bool pace = false;
    int rate = 9600;
    std::string raw;
    bool census = false;
    std::string monitor = "closed";
};

bool parse(int argc, char** argv, Options& out)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--seconds" && more) {
            out.seconds = std::atoi(argv[++i]);
        } else if (arg == "--interval" && more) {
            out.interval = std::atoi(argv[++i]);
        } else if (arg == "--pace") {
            out.pace = true;
        } else if (arg == "--paint-census") {
            out.census = true;
        } else if (arg == "--raw" && more) {
            out.raw = argv[++i];
        } else if (arg == "--monitor" && more) {
            out.monitor = argv[++i];
        } else {
            return false;
        }
    }
    return out.seconds > 0 && out.interval > 0 &&
           (out.monitor == "off" || out.monitor == "closed" || out.monitor == "open");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: wx-bench-window [--seconds S] [--interval MS] [--pace] [--raw FILE]"
                     " [--monitor off|closed|open]\n");
        return 2;
    }
    console::installDesignFonts();

    QTemporaryDir folder;
    {
        QFile settings(QDir(folder.path()).filePath(QStringLiteral("comm.set")));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write(QStringLiteral("4,%1\r\n").arg(options.rate).toLatin1()) < 0) {
            std::fprintf(stderr, "wx-bench-window: cannot write comm.set\n");
            return 1;
        }
    }
    sim::SensorOptions sensorOptions;
    sensorOptions.direction = directionFor(0);
    sensorOptions.pace = options.pace;
    sensorOptions.lineRate = options.rate;
    sim::SimulatedSensor sensor(folder.path().toStdString(), 4, sensorOptions);
    std::atomic<int> heard{0};
    // The sensor has answered this request already: the value goes to the next.
    sensor.setListener([&](const sim::Exchange& entry) {
        if (entry.kind == sim::Exchange::Kind::Request) {
            sensor.setDirection(directionFor(++heard));
        }
    });

    int boxes = 0;
    console::frmMain window(folder.path(),
                            [&](const console::frmMain::MessageBoxRequest&) { ++boxes; });
    auto* value = window.findChild<QLineEdit*>(QStringLiteral("txtValue_0"));
    auto* period = window.findChild<QLineEdit*>(QStringLiteral("txtTimerSet"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("cmdOneM"));
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("cmdStopOnce"));
    auto* counter = window.findChild<QLabel*>(QStringLiteral("lblCounter"));
    if (value == nullptr || period == nullptr || start == nullptr || stop == nullptr ||
        counter == nullptr || !window.comm().PortOpen()) {
        std::fprintf(stderr, "wx-bench-window: the window is not as expected\n");
        return 1;
    }

    std::vector<std::pair<Clock::time_point, QString>> shown;
    shown.reserve(static_cast<std::size_t>(options.seconds) * 1000 / options.interval + 64);
    FlushTimer flush;
    flush.flushed.reserve(shown.capacity());
    QObject::connect(value, &QLineEdit::textChanged, [&](const QString& text) {
        shown.emplace_back(Clock::now(), text);
        flush.pending = true;
        flush.value = text;
    });
    window.installEventFilter(&flush);
    PaintCensus census;
    if (options.census) {
        app.installEventFilter(&census);
    }

    if (options.monitor == "off") {
        QObject::disconnect(&window.comm(), nullptr, &window.traffic(), nullptr);
    }
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (options.monitor == "open") {
        auto* open = window.findChild<QPushButton*>(QStringLiteral("cmdTraffic"));
        if (open == nullptr) {
            std::fprintf(stderr, "wx-bench-window: no cmdTraffic\n");
            return 1;
        }
        open->click();
        auto* monitor = window.findChild<QWidget*>(QStringLiteral("frmTraffic"));
        while (monitor->windowHandle() == nullptr || !monitor->windowHandle()->isExposed()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // Side by side, as a technician would place them.
        monitor->move(window.frameGeometry().left(), window.frameGeometry().bottom() + 1);
    }
    // Let the first paint and the font caches settle before polling starts.
    Clock::time_point pressed;
    Clock::time_point stopped;
    QTimer::singleShot(500, Qt::PreciseTimer, [&] {
        period->setText(QString::number(options.interval));
        sensor.clearLog();
        pressed = Clock::now();
        census.counting = true;
        start->click();
    });
    double cpuStart = 0;
    QTimer::singleShot(500, Qt::PreciseTimer, [&] { cpuStart = threadCpuMs(); });
    double cpuEnd = 0;
    QTimer::singleShot(500 + options.seconds * 1000, Qt::PreciseTimer, [&] {
        stop->click();
        stopped = Clock::now();
        cpuEnd = threadCpuMs();
        census.counting = false;
    });
    // Time for the last reply to come in before counting.
    QTimer::singleShot(500 + options.seconds * 1000 + 500, Qt::PreciseTimer,
                       [&] { QApplication::quit(); });
    QApplication::exec();

    std::vector<Clock::time_point> requests;
    std::map<QString, Clock::time_point> replyEnd;
    for (const auto& entry : sensor.log()) {
        if (entry.kind == sim::Exchange::Kind::Request) {
            requests.push_back(entry.at);
        } else if (entry.kind == sim::Exchange::Kind::Reply && entry.lastByteAt &&
                   entry.bytes.size() >= 5) {
            const auto tenths = static_cast<std::uint16_t>((entry.bytes[3] << 8) | entry.bytes[4]);
            replyEnd[shownText(tenths)] = *entry.lastByteAt;
        }
    }

    std::vector<double> intervals;
    std::vector<double> errors;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        intervals.push_back(ms(requests[i] - requests[i - 1]));
        errors.push_back(std::abs(intervals.back() - options.interval));
    }
    const double span = requests.size() > 1 ? ms(requests.back() - requests.front()) / 1e3 : NAN;
    const double rate = static_cast<double>(requests.size() - 1) / span;

    std::set<QString> decoded;
    std::vector<double> latency;
    for (const auto& [at, text] : shown) {
        const auto end = replyEnd.find(text);
        if (end != replyEnd.end() && decoded.insert(text).second) {
            latency.push_back(ms(at - end->second));
        }
    }
    for (const auto& [text, end] : replyEnd) {
        if (decoded.count(text) == 0) {
            std::fprintf(stderr, "not shown: reply %s, last byte %.3f ms after the press\n",
                         qPrintable(text), ms(end - pressed));
        }
    }
    if (!requests.empty()) {
        std::fprintf(stderr,
                     "first request %.3f ms after the press, last %.3f ms before the stop\n",
                     ms(requests.front() - pressed), ms(stopped - requests.back()));
    }
    std::vector<double> toScreen;
    for (const auto& [at, text] : flush.flushed) {
        const auto end = replyEnd.find(text);
        if (end != replyEnd.end()) {
            toScreen.push_back(ms(at - end->second));
        }
    }

    std::printf(
        "requests=%zu rate=%.4f int_p50=%.3f int_p99=%.3f int_max=%.3f err_p99=%.3f "
        "err_max=%.3f decoded=%zu tool_polls=%lld lat_n=%zu lat_p50=%.4f lat_p99=%.4f "
        "lat_max=%.4f flush_n=%zu flush_p50=%.4f flush_p99=%.4f flush_max=%.4f "
        "gui_cpu_ms_per_poll=%.4f boxes=%d\n",
        requests.size(), rate, quantile(intervals, 0.5), quantile(intervals, 0.99),
        quantile(intervals, 1.0), quantile(errors, 0.99), quantile(errors, 1.0), decoded.size(),
        counter->text().toLongLong() - 1, latency.size(), quantile(latency, 0.5),
        quantile(latency, 0.99), quantile(latency, 1.0), toScreen.size(), quantile(toScreen, 0.5),
        quantile(toScreen, 0.99), quantile(toScreen, 1.0),
        requests.empty() ? NAN : (cpuEnd - cpuStart) / static_cast<double>(requests.size()), boxes);

    for (const auto& [name, count] : census.paints) {
        std::fprintf(stderr, "paints %6d %s\n", count, qPrintable(name));
    }
    for (const auto& [name, total] : census.repaintMs) {
        std::fprintf(stderr, "repaint %s %.3f ms per poll\n", qPrintable(name),
                     requests.empty() ? NAN : total / static_cast<double>(requests.size()));
    }
    if (!options.raw.empty()) {
        if (FILE* out = std::fopen(options.raw.c_str(), "w")) {
            for (double v : intervals) {
                std::fprintf(out, "interval %.4f\n", v);
            }
            for (double v : latency) {
                std::fprintf(out, "latency %.4f\n", v);
            }
            for (double v : toScreen) {
                std::fprintf(out, "flush %.4f\n", v);
            }
            std::fclose(out);
        }
    }
    return 0;
}
