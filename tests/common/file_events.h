// Events of a file, or of one name in a folder, counted by inotify as they happen: for tests that a
// file (a terminal, say) is never opened, or of how many writes a file gets.
#ifndef LUNOXA_TESTS_FILE_EVENTS_H
#define LUNOXA_TESTS_FILE_EVENTS_H

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>

struct FileEvents {
    int fd;
    std::uint32_t mask;
    std::string name;
    // The events on path of the kinds given; with an entry, path is a folder and only that entry's events count.
    FileEvents(const std::string& path, std::uint32_t events, const std::string& entry = std::string())
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), mask(events), name(entry) {
        if (fd >= 0 && inotify_add_watch(fd, path.c_str(), mask) < 0) {
            close(fd);
            fd = -1;
        }
    }
    ~FileEvents() {
        if (fd >= 0) close(fd);
    }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;
    // The events since the last call.
    int Count() const {
        alignas(inotify_event) char events[4096];
        int count = 0;
        for (ssize_t got; (got = read(fd, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                count += (event->mask & mask) != 0 && (name.empty() || (event->len && name == event->name));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }
};

#endif
