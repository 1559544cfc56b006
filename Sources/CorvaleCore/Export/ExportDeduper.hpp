#pragma once

#include <filesystem>

#include "Model/DedupeSummary.hpp"

/// The maintenance pass that merges duplicate chat folders of an earlier export: pairs of folders holding
/// the same files (same name key and size; contents are never read) are found, reported, and on request
/// merged into the canonical folder, with the Chat Archive's data files and the folder manifest rewritten
/// to name it. Synchronous; keeps no state.
namespace corvale::ExportDeduper {

/// Finds the pairs inside the export's content root and, with `apply`, merges them. `destination` is an
/// export root or a content root; it must be one that an export made (holding "_viewer" or a folder
/// manifest), or hold such a "messages" folder. Only the folders the export made take part: those its
/// folder manifest or its Chat Archive's chat list names and those named after a chat identifier, each a
/// directory itself (a symbolic link is never followed) with a safe name; every other folder is the
/// user's and is neither read nor changed. Two names of one folder never form a pair. A dry run changes
/// nothing on disk.
///
/// An applying run records its merges in the content root before it moves anything; the archive's
/// links, its chat list and the manifest are then derived from the folders as they are, and the record
/// is removed. A run stopped midway is finished by the next applying run, which repoints every link and
/// merges nothing more into or out of the folders it finishes merging (the run after it may).
///
/// Throws CorvaleError::destinationNotWritable when the destination is missing or not a folder, and
/// CorvaleError::ioFailure when it holds no export. While applying, the file system's and the archive
/// format's errors end the run: every entry is then in its old or its new place and the manifest is
/// not saved. Nothing is removed unless an identical regular file remains in the canonical folder, and
/// a duplicate folder is removed only once it is empty.
DedupeSummary run(const std::filesystem::path& destination, bool apply);

} // namespace corvale::ExportDeduper
