#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// Runs `body` in a forked child and answers the text it returned, or nothing when the child did not
/// finish within `deadline` (it is then killed) or died without answering. For work that must not hang:
/// a regression then fails the test instead of blocking it for ever. Fork only where no other thread
/// runs.
std::optional<std::string> answerFromChild(const std::function<std::string()>& body,
                                           std::chrono::seconds deadline = std::chrono::seconds(60));

/// How a program that runProgram started ended: normally with its exit code, by a signal, or not within the
/// deadline (it is then killed).
struct ProgramEnd {
    enum class How { exited, signalled, timedOut } how = How::timedOut;
    int code = 0; // the exit code, or the signal's number
};

/// Runs the program `arguments[0]` with the arguments, in this process's environment with `environment`
/// ("NAME=value") added (replacing a variable of the same name), and waits for it up to `deadline`.
ProgramEnd runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      std::chrono::seconds deadline = std::chrono::seconds(120));

/// Runs `work` in a forked child process and answers its exit code: what `work` returns, 1 when it
/// throws, or 128 plus the signal that ended it. The child ends without running destructors or exit
/// handlers, so nothing of this process's state is written twice.
int runInChild(const std::function<int()>& work);

/// How `runKilledAtChange` ended.
enum class KilledChild {
    killed,      ///< the child was killed before the change it was about to make
    finished,    ///< `work` returned before making that many changes
    failed,      ///< `work` threw, or the child ended otherwise
    untraceable, ///< this system lets no process trace its child
};

/// Runs `work` in a child process that this one traces, and kills it (SIGKILL) as it is about to make its
/// `change`-th change to the file system (counting from 1): creating a file, creating a folder, renaming,
/// linking or removing an entry. The change it was about to make does not happen. Linux only.
KilledChild runKilledAtChange(int change, const std::function<void()>& work);

} // namespace corvale::testing
