// One export, run as a process of its own so that a test can kill it (see KillAtRename.c):
//   InterruptibleExport <backup folder> <destination> [password]
// Copies one file at a time, so that the n-th rename or link is the same one in every run. Exits 0 when
// the export finished, 1 with the error on standard error otherwise.

#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "Export/ExportRun.hpp"
#include "Export/Exporter.hpp"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: InterruptibleExport <backup folder> <destination> [password]\n";
        return 2;
    }
    const std::optional<std::string> password =
        argc == 4 ? std::optional<std::string>(argv[3]) : std::nullopt;
    corvale::ExportRunSettings settings;
    settings.copyWorkers = 1;
    try {
        corvale::ExportRun(corvale::Exporter("UTC", "en_US", corvale::TranscriptStyle::english()), argv[1],
                           argv[2], corvale::ExportOptions::default_(), password, {}, {}, settings)
            .run();
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
