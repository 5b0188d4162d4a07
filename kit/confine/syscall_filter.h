// The system calls a confined session may make, as a seccomp filter: an
// allow-list for the architecture the door is built for (x86-64, arm64,
// armhf, s390x). A call outside it is not made: it fails as if the
// kernel had refused it (EPERM), and the first such call is told once on
// standard error (the sysop's log when standard error was the caller's
// line); in a sanitizer build the refusal is a plain EPERM, untold. Nothing
// a caller can make the door do ends the session through the filter.
#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <string>
#include <vector>

// The filter program: the architecture checked, then the calls allowed
// (the terminal's input injection and the socket calls that make or take a
// connection are not), every other call trapped.
std::vector<sock_filter> syscall_filter_program();

// What the filter does with a call, run as the kernel would run it (for the
// tests, and on every architecture, emulated or not): the seccomp return
// value for call `nr` with arguments `args` from architecture `arch`.
std::uint32_t syscall_filter_verdict(const std::vector<sock_filter> &program,
                                     std::uint32_t arch, int nr,
                                     const std::uint64_t (&args)[6]);
// This build's AUDIT_ARCH_ value.
std::uint32_t syscall_filter_arch();
// What a call outside the list gets: SECCOMP_RET_TRAP (EPERM and told once),
// or in a sanitizer build SECCOMP_RET_ERRNO with EPERM.
std::uint32_t syscall_filter_refusal();

// Installs the trap handler and the filter for the rest of the process
// (no_new_privs must be set). False, with `why`, when the kernel takes no
// filter (no seccomp, or an emulator that passes none on).
bool syscall_filter_apply(std::string &why);

// Refused calls since the filter went on, and the first one's number
// (-1: none). Async-signal-safe counters kept by the trap handler.
long syscall_filter_refused();
int syscall_filter_first_refused();
