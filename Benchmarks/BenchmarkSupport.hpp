// What several benchmark programs share: the peak resident memory of a measured step, and a folder for
// generated sample backups that can be kept between runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>

#include "MeasuringReporter.hpp"
#include "Support/FileSystem.hpp"

namespace corvale::benchmarks {

/// Linux lets a process reset its peak resident size; elsewhere the peak of the whole run is reported.
/// Memory that an earlier run freed is handed back to the system first, so that it does not count.
inline void resetPeakResident() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    std::ofstream clear("/proc/self/clear_refs");
    if (clear)
        clear << "5";
}

/// Minor page faults of the process so far.
inline double pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

/// The peak resident memory since the last reset, in MB.
inline double peakResidentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// Runs the benchmarks with `folder` set to the value of "--sample-folder DIR" (kept afterwards), else to
/// a new temporary folder named with `prefix` that is removed when they are done.
inline int runWithSampleFolder(int argc, char** argv, std::filesystem::path& folder, std::string_view prefix,
                               MeasuringReporter::Summary summary, Order order) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--sample-folder")
            folder = argv[i + 1];
    const bool owned = folder.empty();
    if (owned)
        folder = FileSystem::makeTemporaryFolder(prefix);
    const int result = runBenchmarks(argc, argv, std::move(summary), order);
    if (owned)
        FileSystem::removeQuietly(folder);
    return result;
}

/// The bare baseline of the export-tree benchmarks: lists every folder directly under the content root
/// and stats each of its entries, as an index of the tree must at least do. Returns the regular files'
/// count; their bytes go to `bytes`.
inline std::int64_t listAndStatChatFolders(const std::filesystem::path& contentRoot, std::int64_t& bytes) {
    std::int64_t files = 0;
    bytes = 0;
    for (const std::filesystem::directory_entry& folder : std::filesystem::directory_iterator(contentRoot)) {
        if (!folder.is_directory())
            continue;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder.path())) {
            struct stat info {};
            if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                bytes += info.st_size;
                ++files;
            }
        }
    }
    return files;
}

} // namespace corvale::benchmarks
