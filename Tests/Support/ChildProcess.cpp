#include "ChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <exception>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvale::testing {

namespace {

constexpr int untraceableExit = 86;

int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

bool createsFile(unsigned long long flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The system calls that change what a folder holds; every step of a merge is one of them.
bool changesFileSystem(const __ptrace_syscall_info& info) {
    const auto number = static_cast<long>(info.entry.nr);
    const auto* args = info.entry.args;
    switch (number) {
    case SYS_openat:
        return createsFile(args[2]);
#ifdef SYS_open
    case SYS_open:
        return createsFile(args[1]);
#endif
#ifdef SYS_creat
    case SYS_creat:
#endif
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_unlink
    case SYS_unlink:
#endif
#ifdef SYS_rmdir
    case SYS_rmdir:
#endif
#ifdef SYS_mkdir
    case SYS_mkdir:
#endif
#ifdef SYS_link
    case SYS_link:
#endif
#ifdef SYS_symlink
    case SYS_symlink:
#endif
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlinkat:
    case SYS_mkdirat:
    case SYS_linkat:
    case SYS_symlinkat:
        return true;
    default:
        return false;
    }
}

} // namespace

int runInChild(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        int code = 1;
        try {
            code = work();
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 1;
    return exitCodeOf(status);
}

KilledChild runKilledAtChange(int change, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child < 0)
        return KilledChild::failed;
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(untraceableExit);
        ::raise(SIGSTOP);
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }

    int status = 0;
    if (::waitpid(child, &status, 0) < 0)
        return KilledChild::failed;
    if (!WIFSTOPPED(status))
        return WIFEXITED(status) && WEXITSTATUS(status) == untraceableExit ? KilledChild::untraceable
                                                                           : KilledChild::failed;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int changes = 0;
    int pendingSignal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, pendingSignal);
        pendingSignal = 0;
        if (::waitpid(child, &status, 0) < 0)
            return KilledChild::failed;
        if (WIFEXITED(status))
            return WEXITSTATUS(status) == 0 ? KilledChild::finished : KilledChild::failed;
        if (WIFSIGNALED(status))
            return KilledChild::failed;
        if (!WIFSTOPPED(status))
            continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pendingSignal = WSTOPSIG(status); // the child's own signal, passed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            continue;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && changesFileSystem(info) && ++changes == change) {
            // Killed in the stop before the call, so the call never runs.
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return KilledChild::killed;
        }
    }
}

} // namespace corvale::testing
