// Moves of files into the plugin's folder, carried out all or nothing:
// every step is planned and checked before the first is made, and the
// steps made are undone, in reverse, when one fails.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/lendwatch/fixes/Fix.h"
#include "tools/lendwatch/input/Problem.h"

namespace lendwatch::tool {

// Carries out `moves`, each a file inside the binaries folder `binaries`
// moved to a path inside it, the folders on the way made. Nothing is done
// when any move would replace a file that is there, touch the plugin
// host's version.dll or the server's program, leave the binaries folder, or
// cannot be made (a folder this account may not write); a move that fails
// midway undoes those made before it. Returns why nothing was changed, or,
// when even the undoing failed, where each file now is; none once all are
// made.
Problem CarryOutMoves(const std::vector<Move>& moves, const std::filesystem::path& binaries);

}  // namespace lendwatch::tool
