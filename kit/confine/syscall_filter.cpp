#include "kit/confine/syscall_filter.h"

#include "kit/confine/sanitized.h"

#include <linux/audit.h>
#include <linux/seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

struct Call {
    int nr;
    const char *name;
};

#define CALL(name)                                                             \
    { __NR_##name, #name }
constexpr Call allowed[] = {
#include "kit/confine/allowed_calls.inc"
};

// What the sanitizers' runtime does at exit (the leak check stops the
// door's threads from a tracer thread of its own and reads /proc/self):
// allowed in that build only.
constexpr Call sanitizer_calls[] = {
#ifdef VELNORA_SANITIZED
#ifdef __NR_clone
    CALL(clone),
#endif
    CALL(ptrace),
    CALL(prctl),
#ifdef __NR_getdents
    CALL(getdents), // the thread list, where getdents64 is not canonical
#endif
#ifdef __NR_sched_getaffinity
    CALL(sched_getaffinity),
#endif
#ifdef __NR_process_vm_readv
    CALL(process_vm_readv),
#endif
#endif
    {-1, nullptr},
};
#undef CALL

#if defined(__x86_64__)
constexpr std::uint32_t this_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t this_arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr std::uint32_t this_arch = AUDIT_ARCH_ARM;
#elif defined(__s390x__)
constexpr std::uint32_t this_arch = AUDIT_ARCH_S390X;
#else
#error "no system call allow-list for this architecture"
#endif

// Offsets into struct seccomp_data: the call's number, its architecture,
// and the low 32 bits of argument i.
constexpr std::uint32_t nr_at = offsetof(seccomp_data, nr);
constexpr std::uint32_t arch_at = offsetof(seccomp_data, arch);
constexpr std::uint32_t arg_low_at(int i) {
    return static_cast<std::uint32_t>(
        offsetof(seccomp_data, args) + 8 * i +
        (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0));
}

constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | EPERM;
#ifdef VELNORA_SANITIZED
// The leak check's tracer runs with every signal blocked, on the door's
// memory but not as one of its threads: a trap would end it there, and the
// door would wait for it for ever. That build's refusals are plain EPERM.
constexpr std::uint32_t trap = SECCOMP_RET_ERRNO | EPERM;
#else
constexpr std::uint32_t trap = SECCOMP_RET_TRAP;
#endif

// Terminal requests nobody may make on the door's terminals: typing into
// the sysop's terminal (the shell after the door would run it), and the
// Linux console's selection paste.
constexpr std::uint32_t refused_ioctls[] = {TIOCSTI, TIOCLINUX};

#ifdef __NR_socketcall
// Where the socket calls go through socketcall (its first argument says
// which): those of an open connection only (linux/net.h's numbers).
constexpr std::uint32_t socketcall_allowed[] = {6 /* getsockname */,
                                                7 /* getpeername */,
                                                9 /* send */,
                                                10 /* recv */,
                                                11 /* sendto */,
                                                12 /* recvfrom */,
                                                13 /* shutdown */,
                                                14 /* setsockopt */,
                                                15 /* getsockopt */,
                                                16 /* sendmsg */,
                                                17 /* recvmsg */};
#endif

sock_filter stmt(std::uint16_t code, std::uint32_t k) {
    return BPF_STMT(code, k);
}
sock_filter jump_if(std::uint32_t k, std::uint8_t jt, std::uint8_t jf) {
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k, jt, jf);
}

// One argument compared with a list: refused when it is among
// `refused` (`allow_listed` false) or allowed only when it is among them
// (true).
void argument_block(std::vector<sock_filter> &p, int arg,
                    const std::uint32_t *values, std::size_t n,
                    bool allow_listed) {
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, arg_low_at(arg)));
    for (std::size_t i = 0; i < n; ++i)
        p.push_back(jump_if(values[i], static_cast<std::uint8_t>(n - i), 0));
    p.push_back(
        stmt(BPF_RET | BPF_K, allow_listed ? refuse : SECCOMP_RET_ALLOW));
    p.push_back(
        stmt(BPF_RET | BPF_K, allow_listed ? SECCOMP_RET_ALLOW : refuse));
}

volatile std::sig_atomic_t refused_count = 0;
volatile std::sig_atomic_t first_refused = -1;
// si_code of a SIGSYS the filter raised (SYS_SECCOMP, which the C
// library's headers name only with _GNU_SOURCE's older spellings).
constexpr int seccomp_trapped = 1;
// What SIGSYS did before the filter: a SIGSYS sent from outside (kill)
// still goes there, and ends the door as a fault in it does.
struct sigaction sigsys_before {};

// Async-signal-safe decimal.
std::size_t put_number(char *out, long v) {
    char digits[24];
    std::size_t n = 0;
    bool negative = v < 0;
    unsigned long u = negative ? 0UL - static_cast<unsigned long>(v)
                               : static_cast<unsigned long>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    std::size_t k = 0;
    if (negative) out[k++] = '-';
    while (n > 0)
        out[k++] = digits[--n];
    return k;
}

// A call outside the list: it returns -EPERM to its caller, as a refusal
// of the kernel's would, and the first one is told.
void on_trap(int sig, siginfo_t *info, void *context) {
    if (info->si_code != seccomp_trapped) {
        if (sigsys_before.sa_flags & SA_SIGINFO)
            sigsys_before.sa_sigaction(sig, info, context);
        else if (sigsys_before.sa_handler != SIG_IGN &&
                 sigsys_before.sa_handler != SIG_DFL)
            sigsys_before.sa_handler(sig);
        else {
            signal(sig, SIG_DFL);
            raise(sig);
        }
        return;
    }
    int saved = errno;
    auto *uc = static_cast<ucontext_t *>(context);
    constexpr long result = -EPERM;
#if defined(__x86_64__)
    uc->uc_mcontext.gregs[REG_RAX] = result;
#elif defined(__aarch64__)
    uc->uc_mcontext.regs[0] = static_cast<unsigned long>(result);
#elif defined(__arm__)
    uc->uc_mcontext.arm_r0 = static_cast<unsigned long>(result);
#elif defined(__s390x__)
    uc->uc_mcontext.gregs[2] = result;
#endif
    int nr = info->si_syscall;
    refused_count = refused_count + 1;
    if (refused_count == 1) {
        first_refused = nr;
        char line[96] = "velnora: the confinement refused system call ";
        std::size_t n = std::strlen(line);
        n += put_number(line + n, nr);
        const char tail[] = " (it failed with EPERM)\n";
        std::memcpy(line + n, tail, sizeof tail - 1);
        n += sizeof tail - 1;
        ssize_t ignored = ::write(2, line, n);
        (void)ignored;
    }
    errno = saved;
}

} // namespace

std::uint32_t syscall_filter_arch() {
    return this_arch;
}

std::uint32_t syscall_filter_refusal() {
    return trap;
}

std::vector<sock_filter> syscall_filter_program() {
    std::vector<Call> calls(std::begin(allowed), std::end(allowed));
    for (const Call &c : sanitizer_calls)
        if (c.nr >= 0) calls.push_back(c);

    std::vector<sock_filter> p;
    // Another architecture's calls (an x86-64 door making i386 or x32
    // calls) are not this list's: refused.
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, arch_at));
    p.push_back(jump_if(this_arch, 1, 0));
    p.push_back(stmt(BPF_RET | BPF_K, refuse));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, nr_at));
#if defined(__x86_64__)
    p.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, refuse));
#endif
    // The calls looked at further: each jumps to its block after the
    // plain list and its two returns.
    std::vector<int> special{__NR_ioctl};
#ifdef __NR_socketcall
    special.push_back(__NR_socketcall);
#endif
    std::size_t n = calls.size(), s = special.size();
    // Jump offsets are 8 bits: the list stays well below that.
    static_assert(sizeof allowed / sizeof allowed[0] < 200);
    for (std::size_t i = 0; i < s; ++i) {
        // From check i: the rest of the checks, the plain list, the two
        // returns, then the blocks before this one (ioctl's is 5 + its
        // values long).
        std::size_t skip = (s - i - 1) + n + 2;
        if (i == 1) skip += 2 + std::size(refused_ioctls) + 1;
        p.push_back(jump_if(static_cast<std::uint32_t>(special[i]),
                            static_cast<std::uint8_t>(skip), 0));
    }
    for (std::size_t i = 0; i < n; ++i)
        p.push_back(jump_if(static_cast<std::uint32_t>(calls[i].nr),
                            static_cast<std::uint8_t>(n - i), 0));
    p.push_back(stmt(BPF_RET | BPF_K, trap));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    argument_block(p, 1, refused_ioctls, std::size(refused_ioctls), false);
#ifdef __NR_socketcall
    argument_block(p, 0, socketcall_allowed, std::size(socketcall_allowed),
                   true);
#endif
    return p;
}

std::uint32_t syscall_filter_verdict(const std::vector<sock_filter> &program,
                                     std::uint32_t arch, int nr,
                                     const std::uint64_t (&args)[6]) {
    seccomp_data data{};
    data.nr = nr;
    data.arch = arch;
    for (int i = 0; i < 6; ++i)
        data.args[i] = args[i];
    std::uint32_t a = 0;
    for (std::size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter &f = program[pc];
        switch (f.code) {
        case BPF_LD | BPF_W | BPF_ABS:
            if (f.k + 4 > sizeof data) return SECCOMP_RET_KILL_PROCESS;
            std::memcpy(&a, reinterpret_cast<const char *>(&data) + f.k, 4);
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
            pc += a == f.k ? f.jt : f.jf;
            break;
        case BPF_JMP | BPF_JGE | BPF_K:
            pc += a >= f.k ? f.jt : f.jf;
            break;
        case BPF_RET | BPF_K:
            return f.k;
        default:
            return SECCOMP_RET_KILL_PROCESS; // an instruction not made here
        }
    }
    return SECCOMP_RET_KILL_PROCESS; // ran off the end
}

bool syscall_filter_apply(std::string &why) {
    struct sigaction sa {};
    sa.sa_sigaction = on_trap;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    struct sigaction &before = sigsys_before;
    sigaction(SIGSYS, &sa, &before);
    // SIGSYS must reach the handler: a blocked one would end the door.
    sigset_t sys;
    sigemptyset(&sys);
    sigaddset(&sys, SIGSYS);
    sigprocmask(SIG_UNBLOCK, &sys, nullptr);

    std::vector<sock_filter> p = syscall_filter_program();
    sock_fprog prog{static_cast<unsigned short>(p.size()), p.data()};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0) return true;
    why = std::string("no system call filter (") + std::strerror(errno) + ")";
    sigaction(SIGSYS, &before, nullptr);
    return false;
}

long syscall_filter_refused() {
    return refused_count;
}

int syscall_filter_first_refused() {
    return first_refused;
}
