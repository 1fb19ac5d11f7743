/*
 * Carries out an install plan from listing the source to the last line of the log. The source is
 * listed before anything is created, and the destination and the log must exist before the first
 * entry is handled. The entries are then worked through in list order, moved or copied, with each
 * one logged and counted towards the progress. The first failure ends the run, and what was
 * installed until then stays in place.
 */
#include "engine/reference/installer.h"

#include "engine/reference/allocation_reserve.h"
#include "engine/reference/file_installer.h"
#include "engine/reference/install_log.h"
#include "engine/reference/install_paths.h"
#include "engine/reference/source_tree.h"

namespace zv::engine {
namespace {

const char* OutcomeKeyword(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::kWritten:
            return "file";
        case FileOutcome::kPending:
            return "pending";
        case FileOutcome::kKept:
            return "kept";
    }
    return "file";
}

// The entries below the folder at `index`, which was moved with them: each
// is logged as written, and its size counts as done. The index of the last.
std::size_t RecordMovedContents(const std::vector<SourceEntry>& entries, std::size_t index,
                                InstallLog& log, std::uint64_t& done) {
    // The added separator keeps "lib" from claiming "library\x". The loop relies on a folder's
    // contents following it directly in the list.
    const std::string prefix = entries[index].relative + "\\";
    while (index + 1 < entries.size() && entries[index + 1].relative.starts_with(prefix)) {
        const SourceEntry& inner = entries[++index];
        log.Record(inner.is_directory ? "dir" : "file", inner.relative);
        done += inner.size;
    }
    // The caller's loop adds one and so goes on with the first entry after the moved folder.
    return index;
}

}  // namespace

InstallResult RunInstallation(const InstallPlan& plan, const InstallProgress& progress) {
    InstallResult result;
    std::vector<SourceEntry> entries;
    result.status = ListSourceTree(plan.source, plan.excluded, entries);
    if (Failed(result.status)) return result;
    result.status = CreateFolderPath(plan.destination);
    if (Failed(result.status)) return result;
    const std::string log_folder = ParentFolder(plan.log_path);
    if (!log_folder.empty()) result.status = CreateFolderPath(log_folder);
    InstallLog log;
    if (Succeeded(result.status)) result.status = log.Open(plan.log_path);
    if (Failed(result.status)) return result;
    for (const auto& [keyword, text] : plan.header) log.Record(keyword, text);

    std::uint64_t total = 0, done = 0;
    // Summed up front so that the progress can be given as a share of all bytes.
    for (const SourceEntry& entry : entries) total += entry.size;
    bool move = plan.move_files;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const SourceEntry& entry = entries[index];
        const std::string target = JoinPath(plan.destination, entry.relative);
        HResult status = S_OK;
        if (AllocationFailed()) {
            status = E_OUTOFMEMORY;
        } else if (entry.is_directory) {
            bool moved = false, volume_differs = false;
            // A folder that is new in the destination goes in one move, with
            // everything in it (unless something in it must stay behind).
            if (move && entry.complete)
                status = MoveFolder(JoinPath(plan.source, entry.relative), target, moved,
                                    volume_differs);
            // All targets lie in the same destination, so after one such answer the remaining
            // entries are copied without trying a move again.
            if (volume_differs) move = false;
            // Also reached when the target folder already exists or moves are off; the contents
            // then follow as entries of their own.
            if (!moved) status = CreateFolderPath(target);
            if (Succeeded(status)) log.Record("dir", entry.relative);
            if (moved && Succeeded(status)) index = RecordMovedContents(entries, index, log, done);
        } else {
            FileOutcome outcome = FileOutcome::kWritten;
            status =
                InstallFile(JoinPath(plan.source, entry.relative), target,
                            move ? SourceUse::kMove : SourceUse::kCopy, plan.overwrite, outcome);
            if (Succeeded(status)) {
                log.Record(OutcomeKeyword(outcome), entry.relative);
                // A single pending file is enough to make the whole result "restart-needed".
                if (outcome == FileOutcome::kPending) result.restart_needed = true;
            }
            // Kept files count too, otherwise the bar would stop short of 100.
            done += entry.size;
        }
        if (Failed(status)) {
            log.Record("error", entry.relative + " " + StatusText(status));
            result.status = status;
            break;
        }
        // Reports 25 for 50 of 200 bytes, and 100 when the total is 0, which also avoids dividing
        // by it. The name is read through index, because a moved folder has advanced it to its
        // last inner entry.
        if (progress)
            progress(total == 0 ? 100 : static_cast<std::uint32_t>(done * 100 / total),
                     entries[index].relative);
    }

    if (Succeeded(result.status))
        log.Record("result", result.restart_needed ? "restart-needed" : "ok");
    else
        log.Record("result", "failed " + StatusText(result.status));
    const HResult closed = log.Close();
    // A log that could not be written fully fails an otherwise good run, but never hides an
    // earlier error.
    if (Succeeded(result.status) && Failed(closed)) result.status = closed;
    return result;
}

}  // namespace zv::engine
