// The program's runs: a fresh folder with a copy of lunoxa and its settings, a start on the display
// in use, its window found, its end awaited or forced; and other programs started on that display.
#include "harness.h"
// After GoogleTest, as the harness has it.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "processes.h"

namespace fs = std::filesystem;

namespace lx {

pid_t StartProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all = {
        {"DISPLAY", DisplayName()}, {"HOME", (WorkFolder() / "home").string()}, {"NO_AT_BRIDGE", "1"}};
    // Later assignments overwrite earlier ones, so a caller's variable wins over the session's,
    // and the session's over the defaults above.
    for (const auto& [name, value] : SessionEnv()) all[name] = value;
    for (const auto& [name, value] : env) all[name] = value;
    return Spawn(argv, all, WorkFolder() / "programs.log");
}

void EndProgram(pid_t pid) { EndProcess(pid); }

App::~App() {
    // A negative status means the end has not been collected yet; the evidence is saved first,
    // while the program can still be running.
    if (pid > 0 && status < 0) {
        SaveEvidence("left-running");
        Finish(*this);
    }
}

// Polls without blocking until the child is reaped. An end can be collected only once, so the
// status is kept in app and later calls answer from it.
bool Exited(App& app, waits::Ms timeout) {
    return WaitUntil(
        [&] {
            if (app.status >= 0) return true;
            int raw = 0;
            if (waitpid(app.pid, &raw, WNOHANG) != app.pid) return false;
            // An exit gives its own code, a death by signal 128 plus the signal's number: SIGKILL
            // (9) gives 137.
            app.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        },
        timeout);
}

void Finish(App& app) {
    // A pid of 0 would make kill signal the tests' own process group, and a reaped pid may already
    // belong to another process.
    if (app.pid <= 0 || app.status >= 0) return;
    kill(app.pid, SIGTERM);
    if (Exited(app, std::chrono::seconds(2))) return;
    kill(app.pid, SIGKILL);
    // Waits again after SIGKILL so that the child is reaped and its status recorded.
    Exited(app);
}

void Prepare(App& app, const std::string& ini) {
    static int runs = 0;
    // The counter keeps several runs within one test apart.
    app.folder = WorkFolder() / (TestName() + "-" + std::to_string(++runs));
    fs::remove_all(app.folder);
    fs::create_directories(app.folder / "home" / "run");
    // XDG_RUNTIME_DIR, which Start points here, must be accessible to its owner alone.
    fs::permissions(app.folder / "home" / "run", fs::perms::owner_all);
    // Another build of the program can be tried with the same suites.
    const char* program = std::getenv("LUNOXA_PROGRAM_UNDER_TEST");
    fs::copy_file(program && *program ? program : LUNOXA_PROGRAM, app.folder / "lunoxa");
    if (!ini.empty()) WriteFile(app.Ini(), ini);
}

bool Start(App& app, const std::map<std::string, std::string>& env, bool waitForWindow) {
    std::map<std::string, std::string> all = {{"DISPLAY", DisplayName()},
                                              {"HOME", (app.folder / "home").string()},
                                              {"XDG_RUNTIME_DIR", (app.folder / "home" / "run").string()},
                                              {"XDG_CONFIG_HOME", (app.folder / "home" / "config").string()},
                                              {"NO_AT_BRIDGE", "1"}};
    for (const auto& [name, value] : SessionEnv()) all[name] = value;
    for (const auto& [name, value] : env) all[name] = value;
    app.pid = Spawn({(app.folder / "lunoxa").string()}, all, app.folder / "output.log");
    if (app.pid == 0) return false;
    if (!waitForWindow) return true;
    // The title is asked for anew on each poll, as a window can exist before it has its name.
    // app.client may therefore be set even when this fails.
    bool found = WaitUntil([&] {
        std::vector<Window> clients = ClientsOf(app.pid);
        if (clients.empty()) return false;
        app.client = clients[0];
        return Property(app.client, "_NET_WM_NAME").find("Ver") != std::string::npos;
    });
    if (!found) SaveEvidence("no-window");
    return found;
}

}  // namespace lx
