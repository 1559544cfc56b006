#pragma once

// The scratch folder of a fuzz target's process, where each run writes the files its readers open.
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace corvale::fuzzing {

namespace detail {

// A folder removed when the process ends normally: /dev/shm is memory, and every run has its own folder.
// After a crash it stays, beside the input that caused it.
struct RemovedAtExit {
    std::filesystem::path path;
    ~RemovedAtExit() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace detail

/// A folder of this process's own for scratch files, made once: in /dev/shm where it exists, so that no
/// run waits for a disk. It is removed when the process exits.
inline const std::filesystem::path& scratchFolder() {
    static const detail::RemovedAtExit folder{[] {
        std::error_code ignored;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::filesystem::path made = base / ("lorewick-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(made, ignored);
        std::filesystem::create_directories(made);
        return made;
    }()};
    return folder.path;
}

} // namespace corvale::fuzzing
