#include "ScratchVolume.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvale::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t volumeBytes = 64u << 20;

// The tool's path: the mount tools live in sbin folders, which an unprivileged PATH may leave out.
std::optional<fs::path> findTool(const std::string& name) {
    std::string folders = "/usr/sbin:/sbin:/usr/bin:/bin";
    if (const char* path = std::getenv("PATH"))
        folders = std::string(path) + ":" + folders;
    std::stringstream list(folders);
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0)
            return fs::path(folder) / name;
    return std::nullopt;
}

struct Outcome {
    bool succeeded = false;
    std::string output; // standard output and error together
};

// Runs a tool and waits for it. Its output goes to a file rather than a pipe: a FUSE driver leaves a daemon
// behind that would hold a pipe open.
Outcome run(const std::vector<std::string>& arguments, const fs::path& log) {
    const std::optional<fs::path> tool = findTool(arguments.front());
    if (!tool)
        return {false, "not installed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> argv = arguments;
    argv.front() = tool->string();
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool->c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {false, std::generic_category().message(spawned)};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string output;
    if (std::ifstream in(log); in)
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, output};
}

bool isMountPoint(const fs::path& folder) {
    struct stat inside {
    }, above{};
    return ::stat(folder.c_str(), &inside) == 0 && ::stat(folder.parent_path().c_str(), &above) == 0 &&
           inside.st_dev != above.st_dev;
}

} // namespace

std::string toString(ScratchVolume::Kind kind) {
    return kind == ScratchVolume::Kind::exFAT ? "exFAT" : "FAT";
}

void PrintTo(ScratchVolume::Kind kind, std::ostream* out) { *out << toString(kind); }

ScratchVolume::ScratchVolume(Kind kind)
    : kind_(kind), dir_("lorewick-volume-"), image_(dir_ / "volume.img"), mountPoint_(dir_ / "volume") {}

std::unique_ptr<ScratchVolume> ScratchVolume::mount(Kind kind, std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "mounting a volume needs root";
        return nullptr;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot = "no /dev/fuse";
        return nullptr;
    }
    if (kind == Kind::exFAT && ::access("/dev/loop-control", R_OK | W_OK) != 0) {
        whyNot = "no loop devices (/dev/loop-control)";
        return nullptr;
    }
    std::unique_ptr<ScratchVolume> volume(new ScratchVolume(kind));
    const fs::path log = volume->dir_ / "tool.log";
    fs::create_directory(volume->mountPoint_);
    { std::ofstream(volume->image_, std::ios::binary); }
    fs::resize_file(volume->image_, volumeBytes);
    const auto step = [&](const std::vector<std::string>& arguments) {
        Outcome outcome = run(arguments, log);
        if (!outcome.succeeded)
            whyNot = arguments.front() + " failed: " + outcome.output;
        return outcome;
    };
    if (kind == Kind::exFAT) {
        if (!step({"mkfs.exfat", volume->image_.string()}).succeeded)
            return nullptr;
        Outcome attached = step({"losetup", "--find", "--show", volume->image_.string()});
        if (!attached.succeeded)
            return nullptr;
        std::string device = attached.output;
        device.erase(device.find_last_not_of(" \n") + 1);
        volume->loopDevice_ = device;
        if (!step({"mount.exfat-fuse", device, volume->mountPoint_.string()}).succeeded)
            return nullptr;
    } else {
        if (!step({"mkfs.vfat", volume->image_.string()}).succeeded)
            return nullptr;
        if (!step({"fusefat", "-o", "rw+", volume->image_.string(), volume->mountPoint_.string()}).succeeded)
            return nullptr;
    }
    volume->mounted_ = isMountPoint(volume->mountPoint_);
    if (!volume->mounted_) {
        whyNot = "the " + toString(kind) + " volume did not appear at " + volume->mountPoint_.string();
        return nullptr;
    }
    return volume;
}

ScratchVolume::~ScratchVolume() {
    const fs::path log = dir_ / "tool.log";
    if (mounted_ || isMountPoint(mountPoint_)) {
        const bool unmounted = kind_ == Kind::FAT
                                   ? run({"fusermount", "-u", mountPoint_.string()}, log).succeeded
                                   : run({"umount", mountPoint_.string()}, log).succeeded;
        // Still busy (a test left a file open): detached now, gone once the last file closes.
        if (!unmounted)
            run({"umount", "-l", mountPoint_.string()}, log);
    }
    if (!loopDevice_.empty())
        run({"losetup", "--detach", loopDevice_}, log);
}

} // namespace corvale::testing
