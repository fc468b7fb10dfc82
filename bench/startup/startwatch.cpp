// startwatch: starts a program and times how long its first top-level window takes to be
// mapped and to be painted on the X display.
//
// Usage: startwatch [--timeout MS] -- program [arguments...]
// Prints "<mapped ms> <painted ms> <cpu ms>": the times since just before the program was
// started, and the processor time its threads had used when the painting was seen (less
// disturbed by other load than the elapsed times). Then ends the program with SIGKILL. Exit
// status 1 if no window was painted in time or the display fails.
//
// The clock starts before the program is spawned, so loading its libraries counts. "Mapped" is
// the first window mapped on the root (with a window manager, the frame it puts the program's
// window in); "painted" is the first drawing into the program's own window after that: Qt
// creates its windows without a background, so the server draws nothing there itself.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

extern char** environ;

namespace {
double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Processor time used so far by every thread of process pid, in ms (-1 if unknown).
double cpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    double total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = tasks + "/" + entry->d_name + "/schedstat";
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            unsigned long long ns = 0;
            if (std::fscanf(file, "%llu", &ns) == 1)
                total += static_cast<double>(ns) / 1e6;
            std::fclose(file);
        }
    }
    closedir(dir);
    return total;
}

int usage() {
    std::fprintf(stderr, "usage: startwatch [--timeout MS] -- program [arguments...]\n");
    return 2;
}

struct Watch {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    uint8_t damageEvent = 0;
    std::set<xcb_window_t> created; // top-level windows created since the start
    xcb_window_t client = 0;        // the program's window once known
    double mapped = -1;
    double painted = -1;

    void onEvent(const xcb_generic_event_t* event, double at) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            if (mapped >= 0 && painted < 0 && damage->drawable == client)
                painted = at;
            return;
        }
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            // Watch every new top-level window for drawing; which one is the program's shows
            // only when it is mapped or reparented.
            const auto* create = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (create->parent != root)
                return;
            created.insert(create->window);
            xcb_damage_create(conn, xcb_generate_id(conn), create->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(conn);
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            // A window manager puts the program's window into a frame of its own.
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (client == 0 && reparent->parent != root && created.count(reparent->window))
                client = reparent->window;
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event != root || mapped >= 0 || !created.count(map->window))
                return;
            mapped = at;
            if (client == 0) // no window manager: the program's window itself
                client = map->window;
            return;
        }
        default:
            return;
        }
    }
};
} // namespace

int main(int argc, char* argv[]) {
    int timeoutMs = 20000;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        }
        if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
            timeoutMs = std::atoi(argv[++first]);
            continue;
        }
        return usage();
    }
    if (first >= argc)
        return usage();

    Watch watch;
    int screenNumber = 0;
    watch.conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(watch.conn)) {
        std::fprintf(stderr, "startwatch: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(watch.conn));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    watch.root = screens.data->root;

    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(watch.conn, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "startwatch: the display has no DAMAGE extension\n");
        return 1;
    }
    watch.damageEvent = damage->first_event;
    std::free(xcb_damage_query_version_reply(watch.conn, xcb_damage_query_version(watch.conn, 1, 1),
                                             nullptr));

    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        watch.conn,
        xcb_change_window_attributes_checked(watch.conn, watch.root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        std::fprintf(stderr, "startwatch: cannot watch the root window\n");
        return 1;
    }

    const double start = nowMs();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::fprintf(stderr, "startwatch: cannot start %s\n", argv[first]);
        return 1;
    }

    pollfd fd{xcb_get_file_descriptor(watch.conn), POLLIN, 0};
    double cpu = -1;
    while (watch.painted < 0 && !xcb_connection_has_error(watch.conn)) {
        const double left = start + timeoutMs - nowMs();
        if (left <= 0)
            break;
        poll(&fd, 1, static_cast<int>(left) + 1);
        while (xcb_generic_event_t* event = xcb_poll_for_event(watch.conn)) {
            watch.onEvent(event, nowMs());
            std::free(event);
        }
        if (watch.painted >= 0)
            cpu = cpuMs(pid);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            break;
        }
    }
    if (pid != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    xcb_disconnect(watch.conn);
    if (watch.painted < 0) {
        std::fprintf(stderr, "startwatch: %s showed no window (%s)\n", argv[first],
                     pid == 0 ? "it ended" : "timed out");
        return 1;
    }
    std::printf("%.1f %.1f %.1f\n", watch.mapped - start, watch.painted - start, cpu);
    return 0;
}
