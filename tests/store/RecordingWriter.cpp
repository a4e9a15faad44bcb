// A recording program for the tests that kill one mid-way: records made-up
// readings, one every INTERVAL_MS of real time, and says on standard output
// how many it has appended and how many are committed, as each changes.
//
//   store-writer FILE FIRST_INDEX COUNT T0_MS INTERVAL_MS
//
// Reading i is at T0_MS + i * 10 ms, of station 1 + i % 3, its register
// (i * 7) % 3600, or 0xFFFF for every 50th: the test knows every reading
// without being told.
#include "store/Recorder.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

readings::Reading readingNumber(long long i, long long t0)
{
    readings::Reading r;
    r.wallMs = t0 + i * 10;
    r.monoMs = r.wallMs;
    r.station = static_cast<std::uint8_t>(1 + i % 3);
    r.raw = i % 50 == 49 ? 0xFFFF : static_cast<std::uint16_t>((i * 7) % 3600);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: store-writer FILE FIRST_INDEX COUNT T0_MS INTERVAL_MS\n");
        return 2;
    }
    const std::string path = argv[1];
    const long long first = std::atoll(argv[2]);
    const long long count = std::atoll(argv[3]);
    const long long t0 = std::atoll(argv[4]);
    const auto interval = std::chrono::milliseconds(std::atoll(argv[5]));

    std::string error;
    auto recorder = store::Recorder::open(path, {}, error);
    if (!recorder) {
        std::printf("error %s\n", error.c_str());
        return 1;
    }
    std::uint64_t committedSaid = 0;
    auto next = std::chrono::steady_clock::now();
    for (long long i = first; i < first + count; ++i) {
        recorder->append(readingNumber(i, t0));
        std::printf("appended %lld\n", i + 1);
        recorder->deliver();
        // Watched every millisecond until the next reading is due, so the
        // test hears of a commit as soon as it is done.
        next += interval;
        while (std::chrono::steady_clock::now() < next) {
            const std::uint64_t committed = recorder->counts().committed;
            if (committed != committedSaid) {
                committedSaid = committed;
                std::printf("committed %llu\n", static_cast<unsigned long long>(first) + committed);
            }
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    recorder.reset();
    std::printf("done\n");
    return 0;
}
