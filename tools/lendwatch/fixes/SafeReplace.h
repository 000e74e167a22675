// A file written anew without losing what it held: the original kept
// beside it under a backup's name, the new bytes given the original's owner
// and mode, all or nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/lendwatch/fixes/Fix.h"
#include "tools/lendwatch/input/Problem.h"

namespace lendwatch::tool {

// The name of the `number`th backup of the file at `path`, beside it:
// config.json.lendwatch-backup-1. Doctor knows these names.
std::string BackupName(const std::string& path, int number);

// The backups of the file at `path` that are there, in the order of their
// numbers.
std::vector<std::string> BackupsOf(const std::string& path);

// Why the file at `path` may not be written anew, or none: it is read-only,
// or this account may not write it.
Problem WriteProblem(const std::string& path);

// Writes `bytes` to a new file at `path` that only this account may read
// (it may hold the key), flushed to the disk; the reason when it cannot.
Problem WritePrivateFile(const std::string& path, std::string_view bytes);

// Renames `rename.from` to `rename.to`, never over a file that is there;
// the reason when it cannot be done, and nothing is changed.
Problem CarryOut(const Rename& rename);

// Replaces the file at `path` with `bytes`: they go to a new file in the
// same folder, flushed to the disk and given the original's owner and mode;
// the original is kept under the first free BackupName, never over an
// earlier backup; then the new file is renamed into place, which is atomic.
// When a step fails, the steps done are undone and nothing is changed, and
// the reason is returned. `backup` is set to the backup's path.
Problem ReplaceKeepingBackup(const std::string& path, std::string_view bytes,
                             std::string& backup);

}  // namespace lendwatch::tool
