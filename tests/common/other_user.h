// Another real user of this machine, for the cases of files another user made, planted or holds:
// the user nobody, whom only root can act as, in a child process of its own.
#ifndef LUNOXA_TESTS_OTHER_USER_H
#define LUNOXA_TESTS_OTHER_USER_H

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The other user's ids: false (the test is skipped) unless the run is root's and there is one.
inline bool OtherUser(uid_t& uid, gid_t& gid) {
    const passwd* entry = getpwnam("nobody");
    if (!entry || geteuid() != 0) return false;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

// Runs work as the other user in a child process that then waits until it is killed, so that what
// it holds (a lock) stays held; done when work reported success. The child is ended by its process
// id when this goes.
struct AsOtherUser {
    pid_t pid = 0;
    bool done = false;
    AsOtherUser(uid_t uid, gid_t gid, const std::function<bool()>& work) {
        int answer[2];
        if (pipe(answer) != 0) return;
        pid = fork();
        if (pid == 0) {
            const char ok = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && work() ? 'y' : 'n';
            if (write(answer[1], &ok, 1) == 1) pause();
            _exit(0);
        }
        close(answer[1]);
        char ok = 0;
        done = pid > 0 && read(answer[0], &ok, 1) == 1 && ok == 'y';
        close(answer[0]);
    }
    ~AsOtherUser() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    AsOtherUser(const AsOtherUser&) = delete;
    AsOtherUser& operator=(const AsOtherUser&) = delete;
};

#endif
