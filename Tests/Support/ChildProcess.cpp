/*
 * Runs work or whole programs in forked children, so that a test can survive and observe a crash,
 * a hang or a sudden kill. One function waits for an exit code, and one traces the child's system
 * calls to kill it at a chosen change to the file system. The other two watch a pipe whose closing
 * marks the child's end, then reap the child, killing it first if the deadline passed. Forked
 * children leave through _exit on every path that returns here, so they never run on into the
 * caller's code.
 */
#include "ChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <exception>

#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvale::testing {

namespace {

// Tells the parent that tracing was refused; the other codes that child passes to _exit are 0 and
// 1.
constexpr int untraceableExit = 86;

// Signals follow the shell's convention: a child ended by SIGKILL (9) gives 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

// O_TMPFILE consists of several bits and shares some with O_DIRECTORY, so all of them must be set;
// testing for any would also match opening a folder. O_CREAT counts even if the file already
// exists.
bool createsFile(unsigned long long flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The system calls that change what a folder holds; every step of a merge is one of them.
bool changesFileSystem(const __ptrace_syscall_info& info) {
    const auto number = static_cast<long>(info.entry.nr);
    const auto* args = info.entry.args;
    // The older calls are guarded because some architectures, such as arm64, do not have them. The
    // flags are the third argument of openat but the second of open.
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
    // A signal to this process can interrupt the wait without the child having ended, so only
    // other errors give up.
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
        // The child asks to be traced and then stops itself, which gives the parent time to set
        // its options before any of `work` runs.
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
    // Starts at 0, so the SIGSTOP that halted the child is dropped and not delivered when it
    // resumes.
    int pendingSignal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, pendingSignal);
        // Cleared on each round so that a signal is passed on once.
        pendingSignal = 0;
        if (::waitpid(child, &status, 0) < 0)
            return KilledChild::failed;
        if (WIFEXITED(status))
            return WEXITSTATUS(status) == 0 ? KilledChild::finished : KilledChild::failed;
        if (WIFSIGNALED(status))
            return KilledChild::failed;
        if (!WIFSTOPPED(status))
            continue;
        // With PTRACE_O_TRACESYSGOOD a system call stop reports 5 | 128 = 133, which sets it apart
        // from a real SIGTRAP.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pendingSignal = WSTOPSIG(status); // the child's own signal, passed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            continue;
        // A call stops the child on entry and again on exit, and only entries count. The counter
        // comes last in the condition, so it rises only for a matching call. A `change` of 0 or
        // less never matches, and `work` runs to its end.
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && changesFileSystem(info) && ++changes == change) {
            // Killed in the stop before the call, so the call never runs.
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return KilledChild::killed;
        }
    }
}


namespace {

// Reads `from` until its writers have all closed it (true) or the deadline passes (false), keeping what
// was read.
bool readToEnd(int from, std::chrono::steady_clock::time_point until, std::string& into) {
    for (;;) {
        // Worked out anew for each wait, so the deadline covers the whole read and not each block.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{from, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char block[4096];
        const ssize_t n = ::read(from, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        into.append(block, static_cast<std::size_t>(n));
    }
}

// Waits for the child, killed first unless it `ended`; answers its wait status.
int reap(pid_t child, bool ended) {
    // Without the kill, waiting for a child that hangs would block for ever; SIGKILL cannot be
    // caught or ignored.
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::optional<std::string> answerFromChild(const std::function<std::string()>& body,
                                           std::chrono::seconds deadline) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        try {
            answer = body();
        } catch (const std::exception& error) {
            // An exception reaches the caller as the answer's text, not as a missing answer.
            answer = std::string("uncaught: ") + error.what();
        } catch (...) {
            answer = "uncaught";
        }
        // A write to a pipe may take only part of the text, so this goes on from where the last
        // one stopped.
        for (std::size_t written = 0; written < answer.size();) {
            const ssize_t n = ::write(channel[1], answer.data() + written, answer.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    // The pipe can end only because the parent closed its own write end above. Reading has to come
    // before reaping: a child with an answer larger than the pipe holds would otherwise block in
    // its write.
    const bool ended = readToEnd(channel[0], std::chrono::steady_clock::now() + deadline, answer);
    ::close(channel[0]);
    const int status = reap(child, ended);
    // A child that died by a signal also closes the pipe, so the exit status decides whether the
    // text is complete.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

ProgramEnd runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      std::chrono::seconds deadline) {
    std::vector<std::string> variables;
    // Drops inherited variables that `environment` sets: an added "TZ=UTC" removes any "TZ=..."
    // entry, as names are compared up to the equals sign.
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& added : environment)
            replaced = replaced || added.substr(0, added.find('=')) == name;
        if (!replaced)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    // These point into the strings of `arguments` and `variables`, so neither may change until
    // execve has run. All of it is prepared before the fork, leaving the child only close, execve
    // and _exit.
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    // The program holds the write end of this pipe until it ends, so its end shows as the end of the pipe.
    int ended[2];
    if (::pipe(ended) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ended[0]);
        ::close(ended[1]);
        return {};
    }
    if (child == 0) {
        ::close(ended[0]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(ended[1]);
    std::string output;
    // The write end stays open across execve. If the program hands it down to children of its own,
    // the pipe ends only once they have closed it too.
    const bool finished = readToEnd(ended[0], std::chrono::steady_clock::now() + deadline, output);
    ::close(ended[0]);
    const int status = reap(child, finished);
    if (!finished)
        return {};
    if (WIFSIGNALED(status))
        return {ProgramEnd::How::signalled, WTERMSIG(status)};
    // Also reports 127 when execve could not start the program; the path is used as given, without
    // a search of PATH.
    return {ProgramEnd::How::exited, WEXITSTATUS(status)};
}

} // namespace corvale::testing
