// Programs the harness starts on its displays, each with an environment of its own, and ends by
// process id; used by the sessions and the program's runs.
#ifndef LUNOXA_LINUX_PROCESSES_H
#define LUNOXA_LINUX_PROCESSES_H

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lx {

// Starts a program with the given environment added to a clean one (PATH, the locale and GDK_SCALE
// kept), its output appended to a file; returns its process id, 0 when it cannot. With keepFd, that
// descriptor is the program's descriptor 3. The program dies with the driver, so that a driver
// ended by a timeout leaves no display behind.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::filesystem::path& output, int keepFd = -1);
// Starts a program that announces itself with one line on descriptor 3 (Xvfb's display number, a
// bus daemon's address), and reads that line: empty if the program ends first.
pid_t SpawnAnnouncing(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::filesystem::path& output, std::string& line);
// SIGTERM, then SIGKILL when it has not ended within two seconds; reaps it.
void EndProcess(pid_t pid);

}  // namespace lx

#endif
