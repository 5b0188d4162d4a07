/*
 * Runs the sysop's shell on the door's terminal, blocking in kit_wait_child until it ends.
 * shell_run sets up in layers (screen copied, console suspended, signals switched) and undoes them
 * in reverse order. A lost caller is only noted through kit_end, and the screen is then not put
 * back.
 */
#include "kit/session/shell.h"

#include "kit/base/write_all.h"
#include "kit/confine/shell_helper.h"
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

// Gives std::getenv, which returns char *, the const char * signature that shell_candidates takes.
const char *getenv_text(const char *name) {
    return std::getenv(name);
}

// The child: every signal as the system sets it, then the shell.
[[noreturn]] void run_child(const std::vector<std::string> &programs, int in_fd,
                            int out_fd, const std::string &dir) {
    // Ignored signals stay ignored across exec, so without this the shell would inherit the door's
    // ignored SIGINT and SIGQUIT.
    signals_child_defaults();
    shell_exec(programs, in_fd, out_fd, dir);
}

} // namespace

std::vector<std::string> shell_candidates(const char *(*env)(const char *)) {
    std::vector<std::string> programs;
    // With COMSPEC unset and SHELL=/bin/bash the list is /bin/bash, /bin/sh.
    for (const char *name : {"COMSPEC", "SHELL"})
        if (const char *v = env(name); v && *v) programs.emplace_back(v);
    programs.emplace_back("/bin/sh");
    return programs;
}

void shell_run() {
    if (!kit.console.is_open()) return;
    // Copied before the notice below is written over it.
    TextScreen saved = kit.screens.screen();
    kit_write("\n\rThe sysop has gone to a DOS shell: please wait...\n\r");
    kit_flush();

    std::vector<std::string> programs = shell_candidates(getenv_text);
    kit_console_suspend(kit.console);
    const char note[] = "Velnora: the caller waits; leave the shell "
                        "(exit) to go back to the door.\r\n";
    // Written straight to the terminal, as kit_write would show it to the caller too.
    write_all(kit.console.output_fd(), std::string_view(note, sizeof note - 1));
    // Before the fork, so that even a shell that ends at once wakes the wait through SIGCHLD.
    signals_shell_begin();
    bool carrier = true;
    // A confined door cannot start programs: its helper starts the shell.
    pid_t pid =
        shell_helper_running()
            ? shell_helper_run(programs, kit.console.input_fd(),
                               kit.console.output_fd(), kit.door_directory)
            : fork();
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
