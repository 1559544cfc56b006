#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "TempDir.hpp"

namespace corvale::testing {

/// A small exFAT or FAT file system in an image file, mounted through FUSE in a folder of its own for as
/// long as the object lives: exFAT on a loop device with mount.exfat-fuse, FAT with fusefat. Unmounted,
/// detached and removed when it goes, also when the test that made it fails.
class ScratchVolume {
public:
    enum class Kind { exFAT, FAT };

    /// Makes and mounts a 64 MiB volume. Absent where that cannot be done here, with the reason in `whyNot`:
    /// not root, no /dev/fuse, no loop devices (exFAT), a tool missing, or a tool that failed.
    static std::unique_ptr<ScratchVolume> mount(Kind kind, std::string& whyNot);

    ~ScratchVolume();
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    /// The mounted volume's top folder.
    const std::filesystem::path& path() const { return mountPoint_; }

private:
    ScratchVolume(Kind kind);

    Kind kind_;
    TempDir dir_;
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string loopDevice_;
    bool mounted_ = false;
};

/// The name of a volume kind, for test names and messages.
std::string toString(ScratchVolume::Kind kind);
/// Prints the kind by its name in test output.
void PrintTo(ScratchVolume::Kind kind, std::ostream* out);

} // namespace corvale::testing
