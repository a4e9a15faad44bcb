// wx-bench-mapped [--idle-ms N] -- PROGRAM [ARGS...]
//
// Starts PROGRAM on the X display of $DISPLAY and prints, on one line:
//   mapped_ms=  from just before the fork to the map of its first top-level
//               window, in milliseconds
//   rss_kb=     its resident memory (VmRSS) after N ms (default 3000) idle
//   pss_kb=     the same with shared pages split among their users
// then stops it with SIGTERM. The display should be one of its own, so the
// first window mapped there is the program's.
//
// The map is caught as an event on the root window rather than by polling
// for the window, so the figure does not depend on a poll period.

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long fieldKb(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
    }
    return -1;
}

void stop(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return;
        }
        usleep(10'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

int usage()
{
    std::fprintf(stderr, "usage: wx-bench-mapped [--idle-ms N] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int idleMs = 3000;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--idle-ms") == 0 && first + 1 < argc) {
            idleMs = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        } else {
            return usage();
        }
    }
    if (first >= argc) {
        return usage();
    }

    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x) != 0) {
        std::fprintf(stderr, "wx-bench-mapped: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    // A round trip, so the server listens before the program can map anything.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    const double started = nowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        close(xcb_get_file_descriptor(x));
        execvp(argv[first], argv + first);
        std::perror("execvp");
        _exit(127);
    }

    double mapped = -1;
    while (mapped < 0) {
        if (nowMs() - started > 30'000) {
            std::fprintf(stderr, "wx-bench-mapped: no window within 30 s\n");
            stop(child);
            return 1;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "wx-bench-mapped: %s ended before mapping a window\n",
                         argv[first]);
            return 1;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && mapped < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->override_redirect == 0) {
                    mapped = nowMs() - started;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(x) != 0) {
            std::fprintf(stderr, "wx-bench-mapped: lost the display\n");
            stop(child);
            return 1;
        }
        pollfd display{xcb_get_file_descriptor(x), POLLIN, 0};
        if (mapped < 0) {
            poll(&display, 1, 5);
        }
    }

    usleep(static_cast<useconds_t>(idleMs) * 1000);
    const std::string proc = "/proc/" + std::to_string(child);
    const long rss = fieldKb(proc + "/status", "VmRSS:");
    const long pss = fieldKb(proc + "/smaps_rollup", "Pss:");
    stop(child);
    xcb_disconnect(x);
    std::printf("mapped_ms=%.2f rss_kb=%ld pss_kb=%ld\n", mapped, rss, pss);
    return rss < 0 ? 1 : 0;
}
