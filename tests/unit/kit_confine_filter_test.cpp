// The system call allow-list as the kernel would run it, on this build's
// architecture (under qemu-user for arm64, armhf and s390x, whose kernel
// interface the emulator gives but whose filters it does not apply: the
// program is run here by the test's own evaluator instead).
#include "kit/confine/sanitized.h"
#include "kit/confine/syscall_filter.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/seccomp.h>

#include <sys/ioctl.h>
#include <sys/syscall.h>

namespace {

constexpr std::uint64_t no_args[6] = {};

std::uint32_t verdict(int nr, const std::uint64_t (&args)[6] = no_args,
                      std::uint32_t arch = syscall_filter_arch()) {
    static const std::vector<sock_filter> program = syscall_filter_program();
    return syscall_filter_verdict(program, arch, nr, args);
}

TEST(ConfineFilter, AllowsWhatASessionCallsAndRefusesTheRest) {
    constexpr std::uint32_t allow = SECCOMP_RET_ALLOW;
    const std::uint32_t trap = syscall_filter_refusal();
    struct Case {
        const char *what;
        int nr;
        std::uint32_t want;
    } cases[] = {
        {"read", __NR_read, allow},
        {"write", __NR_write, allow},
        {"openat", __NR_openat, allow},
        {"close", __NR_close, allow},
        {"ppoll", __NR_ppoll, allow},
        {"rt_sigreturn", __NR_rt_sigreturn, allow},
        {"exit_group", __NR_exit_group, allow},
        {"renameat", __NR_renameat, allow},
        {"inotify_add_watch", __NR_inotify_add_watch, allow},
        {"clock_nanosleep", __NR_clock_nanosleep, allow},
        {"sendmsg", __NR_sendmsg, allow},
        {"wait4", __NR_wait4, allow},
        {"execve", __NR_execve, trap},
        {"execveat", __NR_execveat, trap},
        {"socket", __NR_socket, trap},
        {"connect", __NR_connect, trap},
        {"bind", __NR_bind, trap},
        {"listen", __NR_listen, trap},
        {"accept4", __NR_accept4, trap},
        {"mount", __NR_mount, trap},
        {"setuid", __NR_setuid, trap},
        {"unshare", __NR_unshare, trap},
        {"init_module", __NR_init_module, trap},
        {"bpf", __NR_bpf, trap},
        {"a number no call has", 4000, trap},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verdict(c.nr), c.want) << c.what;
#ifndef VELNORA_SANITIZED
    // The sanitizers' leak check traces the door's threads at exit: that
    // build allows ptrace and clone (Landlock still keeps other processes
    // out of reach).
    EXPECT_EQ(verdict(__NR_ptrace), trap) << "ptrace";
    EXPECT_EQ(trap, SECCOMP_RET_TRAP);
#endif
}

TEST(ConfineFilter, LooksAtTheArgumentsWhereACallServesBoth) {
    constexpr std::uint32_t allow = SECCOMP_RET_ALLOW;
    constexpr std::uint32_t refused = SECCOMP_RET_ERRNO | EPERM;
    struct Case {
        const char *what;
        int nr;
        std::uint64_t args[6];
        std::uint32_t want;
    } cases[] = {
        {"ioctl TCGETS", __NR_ioctl, {0, TCGETS}, allow},
        {"ioctl TIOCMGET", __NR_ioctl, {0, TIOCMGET}, allow},
        {"ioctl FIONREAD", __NR_ioctl, {5, FIONREAD}, allow},
        {"ioctl TIOCSTI", __NR_ioctl, {0, TIOCSTI}, refused},
        {"ioctl TIOCLINUX", __NR_ioctl, {0, TIOCLINUX}, refused},
#ifdef __NR_socketcall
        {"socketcall sendto", __NR_socketcall, {11}, allow},
        {"socketcall socket", __NR_socketcall, {1}, refused},
        {"socketcall connect", __NR_socketcall, {3}, refused},
        {"socketcall accept", __NR_socketcall, {5}, refused},
#endif
    };
    for (const Case &c : cases)
        EXPECT_EQ(verdict(c.nr, c.args), c.want) << c.what;
}

TEST(ConfineFilter, RefusesAnotherArchitecturesCalls) {
    constexpr std::uint32_t refused = SECCOMP_RET_ERRNO | EPERM;
    std::uint32_t other = syscall_filter_arch() == AUDIT_ARCH_X86_64
                              ? AUDIT_ARCH_I386
                              : AUDIT_ARCH_X86_64;
    EXPECT_EQ(verdict(__NR_read, no_args, other), refused);
#ifdef __x86_64__
    // x32's calls are x86-64's numbers with bit 30 set.
    EXPECT_EQ(verdict(__NR_read | 0x40000000, no_args), refused);
#endif
}

} // namespace
