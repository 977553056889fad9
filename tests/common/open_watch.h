// The opens of one file, watched by inotify: for tests that a file (a terminal, say) is never opened.
#ifndef LUNOXA_TESTS_OPEN_WATCH_H
#define LUNOXA_TESTS_OPEN_WATCH_H

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

struct OpenWatch {
    int fd;
    explicit OpenWatch(const std::string& path) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd >= 0 && inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
            close(fd);
            fd = -1;
        }
    }
    ~OpenWatch() {
        if (fd >= 0) close(fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    // The opens since the last call.
    int Opens() const {
        alignas(inotify_event) char events[4096];
        int count = 0;
        for (ssize_t got; (got = read(fd, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                count += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }
};

#endif
