// Programs the harness starts, with an environment of its own each, and ends by process id; the
// memory they took.
#include "harness.h"
#include "processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace lx {

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const fs::path& output,
            int keepFd) {
    std::map<std::string, std::string> all;
    for (const char* name : {"PATH", "LANG", "LC_ALL", "GDK_SCALE"})
        if (const char* value = std::getenv(name)) all[name] = value;
    // The caller's values come after the inherited ones and replace them; one equal to UNSET is
    // then left out of the entries altogether.
    for (const auto& [name, value] : env) all[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : all)
        if (value != UNSET) entries.push_back(name + "=" + value);
    // These arrays point into argv and entries, and are built before the fork because allocating
    // memory in the child may deadlock on a lock another thread held.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid < 0 ? 0 : pid;
    // The child: only calls that are safe between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, its death signal will never come, so the child
    // has to notice the new parent and leave.
    if (getppid() != parent) _exit(127);
    int in = open("/dev/null", O_RDONLY), out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // The copy made by dup2 stays open across exec.
    if (keepFd >= 0) dup2(keepFd, 3);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when exec fails; the caller already has a process id by then.
    _exit(127);
}

pid_t SpawnAnnouncing(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const fs::path& output, std::string& line) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 0;
    pid_t pid = Spawn(argv, env, output, pipeFds[1]);
    // The parent's own write end has to be closed, or the read below would never see the end of
    // the pipe if the program ends without a newline.
    close(pipeFds[1]);
    line.clear();
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipeFds[0]);
    return pid;
}

void EndProcess(pid_t pid) {
    // To kill(), 0 means the caller's whole process group and -1 nearly every process.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // 200 polls of 10 ms make the two seconds; the waitpid that sees the end also reaps the
    // process.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

long long PeakBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The kernel gives this figure in kB: "VmHWM: 2048 kB" returns 2097152.
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

}  // namespace lx
