// wx-bench-wind --cpu open|closed [--seconds S]
// wx-bench-wind --repaint
// wx-bench-wind --open
// wx-bench-wind --memory
//
// The wind window's figures, each printed as one line of key=value pairs.
//   --cpu     the real window polls the simulated sensor (in this process)
//             every 50 ms for S seconds (default 30) with an hour of readings
//             already in its log, the direction changing with every reply;
//             "open" with the wind window open beside it on the 1-hour
//             trend, "closed" without it. CPU per poll: of every thread but
//             the sensor's (tool_ms_per_poll), of the window's thread alone
//             (gui_ms_per_poll), of the whole process (process_ms_per_poll).
//   --repaint the trend repainted on each span, with 1 minute and with 1 hour
//             of readings behind it: microseconds per repaint, with the
//             flush to the display (trend_*) and the drawing alone (draw_*).
//   --open    an hour of readings in the log, then "风向趋势…" pressed: time
//             to the end of the wind window's first paint (ms).
//   --memory  24 hours of readings at 50 ms (1,728,000) appended to a
//             readings log, then an hour more: the log's bytes and the
//             resident memory it added (MB).

#include "console/FontMap.h"
#include "console/frmMain.h"
#include "console/frmWind.h"
#include "serial/MSComm.h"

#include "SimulatedSensor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <vector>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
           (static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Where the vane points at the n-th poll: it swings back and forth, ±40
// degrees about south in about 9 s, so every reply moves the needle.
std::uint16_t swingAt(long long n)
{
    return static_cast<std::uint16_t>(
        std::lround(1800 + 400 * std::sin(static_cast<double>(n) / 30.0) + n % 3));
}

// `minutes` of readings at 50 ms ending now, the vane swinging as above.
void fill(readings::ReadingsLog& log, int minutes)
{
    const std::int64_t end = nowMs();
    const int count = minutes * 60 * 20;
    for (int i = 0; i < count; ++i) {
        readings::Reading r;
        r.monoMs = end - static_cast<std::int64_t>(count - i) * 50;
        r.wallMs = r.monoMs;
        r.station = 1;
        // Counted back from the newest, so the last minute is the same
        // whatever the history behind it.
        r.raw = swingAt(-(count - i));
        log.append(r);
    }
}

struct Setup
{
    QTemporaryDir folder;
    std::unique_ptr<sim::SimulatedSensor> sensor;
    std::unique_ptr<console::frmMain> window;
    int boxes = 0;
    int heard = 0; // on the sensor's thread only
    std::atomic<double> sensorCpuMs{0};

    bool start()
    {
        QFile settings(QDir(folder.path()).filePath(QStringLiteral("comm.set")));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("4,9600\r\n") < 0) {
            return false;
        }
        settings.close();
        sim::SensorOptions options;
        options.direction = 100;
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        // Every reply carries a new direction: the needle and the value box
        // move at every poll.
        sensor->setListener([this](const sim::Exchange& entry) {
            if (entry.kind == sim::Exchange::Kind::Request) {
                sensor->setDirection(swingAt(++heard));
            }
            // The sensor's own CPU, to take out of the process's: it stands
            // for a device on the line, not for the tool.
            sensorCpuMs = cpuMs(RUSAGE_THREAD);
        });
        window = std::make_unique<console::frmMain>(
            folder.path(), [this](const console::frmMain::MessageBoxRequest&) { ++boxes; });
        window->show();
        while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return window->comm().PortOpen();
    }

    template <typename T> T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    console::frmWind* openWind(int spanIndex)
    {
        find<QPushButton>("cmdWind")->click();
        auto* wind = window->findChild<console::frmWind*>();
        // Beside the main window, as an operator would put it, not over it.
        wind->move(window->frameGeometry().bottomLeft() + QPoint(0, 30));
        while (wind->windowHandle() == nullptr || !wind->windowHandle()->isExposed()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        wind->findChild<QComboBox*>(QStringLiteral("cboSpan"))->setCurrentIndex(spanIndex);
        return wind;
    }

    // Runs the event loop, sleeping while there is nothing to do.
    static void settle(int msToWait)
    {
        QEventLoop loop;
        QTimer::singleShot(msToWait, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

int cpu(bool open, int seconds)
{

    Setup s;
    if (!s.start()) {
        std::fprintf(stderr, "wx-bench-wind: the window did not start\n");
        return 1;
    }
    fill(s.window->readingsLog(), 60);
    if (open) {
        s.openWind(2);
    }
    s.settle(300);
    s.find<QLineEdit>("txtTimerSet")->setText(QStringLiteral("50"));
    s.find<QPushButton>("cmdOneM")->click();
    s.settle(1000); // past the first polls and the first paints of new texts
    s.sensor->clearLog();
    const double gui0 = cpuMs(RUSAGE_THREAD);
    const double all0 = cpuMs(RUSAGE_SELF);
    const double sensor0 = s.sensorCpuMs;
    s.settle(seconds * 1000);
    const double gui1 = cpuMs(RUSAGE_THREAD);
    const double all1 = cpuMs(RUSAGE_SELF);
    const double sensor1 = s.sensorCpuMs;
    std::size_t polls = 0;
    for (const auto& entry : s.sensor->log()) {
        polls += entry.kind == sim::Exchange::Kind::Request ? 1 : 0;
    }
    s.find<QPushButton>("cmdStopOnce")->click();
    if (polls == 0) {
        std::fprintf(stderr, "wx-bench-wind: no polls\n");
        return 1;
    }
    const auto* wind = s.window->findChild<console::frmWind*>();
    const auto perPoll = [&](double ms) { return ms / static_cast<double>(polls); };
    std::printf("window=%s polls=%zu rate=%.3f tool_ms_per_poll=%.4f gui_ms_per_poll=%.4f "
                "process_ms_per_poll=%.4f hour_readings=%zu boxes=%d\n",
                open ? "open" : "closed", polls, static_cast<double>(polls) / seconds,
                perPoll((all1 - all0) - (sensor1 - sensor0)), perPoll(gui1 - gui0),
                perPoll(all1 - all0), wind != nullptr ? wind->span(2).directions().count() : 0,
                s.boxes);
    return 0;
}

// Microseconds per repaint of `plot`, the least of nine rounds of 80 (the
// least is the one other work on the machine disturbed least): with
// the flush to the display (repaint) and the drawing alone into an image.
std::pair<double, double> repaintCost(QWidget* plot)
{
    QImage image(plot->size(), QImage::Format_RGB32);
    std::vector<double> shown;
    std::vector<double> drawn;
    for (int round = 0; round < 9; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < 80; ++i) {
            plot->repaint();
        }
        shown.push_back(ms(Clock::now() - start) * 1000.0 / 80);
        start = Clock::now();
        for (int i = 0; i < 80; ++i) {
            plot->render(&image);
        }
        drawn.push_back(ms(Clock::now() - start) * 1000.0 / 80);
    }
    std::sort(shown.begin(), shown.end());
    std::sort(drawn.begin(), drawn.end());
    return {shown.front(), drawn.front()};
}

int repaint()
{
    std::printf("repaints=400");
    for (int minutes : {1, 60}) {
        Setup s;
        if (!s.start()) {
            return 1;
        }
        fill(s.window->readingsLog(), minutes);
        console::frmWind* wind = s.openWind(0);
        auto* spans = wind->findChild<QComboBox*>(QStringLiteral("cboSpan"));
        auto* plot = wind->findChild<QWidget*>(QStringLiteral("plotWind"));
        const char* names[] = {"1min", "10min", "1h"};
        for (int span = 0; span < 3; ++span) {
            spans->setCurrentIndex(span);
            s.settle(100);
            for (int i = 0; i < 20; ++i) {
                plot->repaint();
            }
            const auto [shown, drawn] = repaintCost(plot);
            std::printf(" trend_%s_history_%dmin_us=%.1f draw_%s_history_%dmin_us=%.1f",
                        names[span], minutes, shown, names[span], minutes, drawn);
        }
    }
    std::printf("\n");
    return 0;
}

// Stamps the end of the first paint of a widget.
class FirstPaint : public QObject
{
public:
    bool done = false;
    Clock::time_point at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (done || event->type() != QEvent::Paint ||
            watched->objectName() != QStringLiteral("plotWind")) {
            return false;
        }
        done = true;
        watched->event(event);
        at = Clock::now();
        return true;
    }
};

int openTime()
{
    Setup s;
    if (!s.start()) {
        return 1;
    }
    fill(s.window->readingsLog(), 60);
    s.settle(300);
    FirstPaint first;
    qApp->installEventFilter(&first);
    const auto start = Clock::now();
    s.find<QPushButton>("cmdWind")->click();
    while (!first.done) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    qApp->removeEventFilter(&first);
    const auto* wind = s.window->findChild<console::frmWind*>();
    std::printf("open_ms=%.2f hour_readings=%zu\n", ms(first.at - start),
                wind->span(2).directions().count());
    return 0;
}

int memory()
{
    const double before = residentMb();
    readings::ReadingsLog log;
    const std::int64_t day = 24LL * 3600 * 20;
    readings::Reading r;
    r.station = 1;
    r.second = 100;
    for (std::int64_t i = 0; i < day; ++i) {
        r.monoMs = i * 50;
        r.wallMs = 1'798'700'000'000LL + i * 50;
        r.raw = static_cast<std::uint16_t>(i % 3600);
        log.append(r);
    }
    const double day_rss = residentMb() - before;
    const std::size_t dayBytes = log.bytesHeld();
    const std::size_t dayCount = log.size();
    for (std::int64_t i = day; i < day + day / 24; ++i) {
        r.monoMs = i * 50;
        r.wallMs = 1'798'700'000'000LL + i * 50;
        log.append(r);
    }
    std::printf("readings=%zu log_mb=%.2f rss_added_mb=%.2f bytes_per_reading=%.2f "
                "after_25h_readings=%zu after_25h_log_mb=%.2f after_25h_rss_added_mb=%.2f\n",
                dayCount, static_cast<double>(dayBytes) / 1048576.0, day_rss,
                static_cast<double>(dayBytes) / static_cast<double>(dayCount), log.size(),
                static_cast<double>(log.bytesHeld()) / 1048576.0, residentMb() - before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--memory") {
        return memory();
    }
    QApplication app(argc, argv);
    console::installDesignFonts();
    if (mode == "--cpu" && argc > 2) {
        const bool open = std::strcmp(argv[2], "open") == 0;
        const int seconds = argc > 4 && std::strcmp(argv[3], "--seconds") == 0
                                ? std::max(1, std::atoi(argv[4]))
                                : 30;
        return cpu(open, seconds);
    }
    if (mode == "--repaint") {
        return repaint();
    }
    if (mode == "--open") {
        return openTime();
    }
    std::fprintf(stderr, "usage: wx-bench-wind --cpu open|closed [--seconds S] | --repaint | "
                         "--open | --memory\n");
    return 2;
}
