#pragma once

#include <functional>

namespace corvale::testing {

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
