#include "kit/session/shell.h"

#include "dos/host.h"
#include "kit/base/write_all.h"
#include "kit/doorkit.h"
#include "kit/session/chat.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *getenv_text(const char *name) {
    return std::getenv(name);
}

// The child: the terminal as its standard input, output and error, nothing
// else of the door's open, every signal as the system sets it.
[[noreturn]] void run_child(const std::vector<std::string> &programs, int in_fd,
                            int out_fd, const std::string &dir) {
    signals_child_defaults();
    if (in_fd != 0) dup2(in_fd, 0);
    if (out_fd != 1) dup2(out_fd, 1);
    dup2(out_fd, 2);
    close_range(3, ~0U, 0);
    if (!dir.empty() && dos_host().chdir(dir.c_str()) != 0)
        std::fprintf(stderr, "velnora: %s: %s\n", dir.c_str(),
                     std::strerror(errno));
    for (const std::string &p : programs) {
        execlp(p.c_str(), p.c_str(), static_cast<char *>(nullptr));
        std::fprintf(stderr, "velnora: cannot run the shell %s: %s\n",
                     p.c_str(), std::strerror(errno));
    }
    _exit(127);
}

} // namespace

std::vector<std::string> shell_candidates(const char *(*env)(const char *)) {
    std::vector<std::string> programs;
    for (const char *name : {"COMSPEC", "SHELL"})
        if (const char *v = env(name); v && *v) programs.emplace_back(v);
    programs.emplace_back("/bin/sh");
    return programs;
}

void shell_run() {
    if (!kit.console.is_open()) return;
    TextScreen saved = kit.screen;
    kit_write("\n\rThe sysop has gone to a DOS shell: please wait...\n\r");
    kit_flush();

    std::vector<std::string> programs = shell_candidates(getenv_text);
    kit_console_suspend(kit.console);
    const char note[] = "Velnora: the caller waits; leave the shell "
                        "(exit) to go back to the door.\r\n";
    write_all(kit.console.output_fd(), std::string_view(note, sizeof note - 1));
    signals_shell_begin();
    bool carrier = true;
    pid_t pid = fork();
    if (pid == 0)
        run_child(programs, kit.console.input_fd(), kit.console.output_fd(),
                  kit.door_directory);
    if (pid > 0)
        carrier = kit_wait_child(pid);
    else
        std::fprintf(stderr, "velnora: cannot start a shell: %s\n",
                     std::strerror(errno));
    signals_shell_end();
    kit.console.resume();
    if (!carrier || signals_hang_up_pending()) {
        kit_end(exit_code::carrier_lost, false); // the wait ends the door
        return;
    }
    // The caller was told to wait: the shell's time is not inactivity.
    kit_time_active();
    kit_put_back_screen(saved);
}
