#include "tools/lendwatch/doctor/PlaceCheck.h"

#include <string>

#include <fmt/format.h>

#include "tools/lendwatch/input/Lines.h"

namespace lendwatch::tool {

void SayPlace(const Place& place) {
  const std::string folder = Shown(place.folder);
  if (place.package) {
    PrintLine(stdout, fmt::format("Checking {}: the release package, unpacked, not a "
                                  "server's binaries folder.",
                                  folder));
  } else if (place.given_as) {
    PrintLine(stdout,
              fmt::format("Checking the server's binaries folder {}, {}.", folder, *place.given_as));
  } else if (IsBinariesFolder(place.folder)) {
    PrintLine(stdout, fmt::format("Checking the server's binaries folder {}.", folder));
  } else {
    PrintLine(stdout, fmt::format("Checking {}: no server's binaries folder, it holds neither {} "
                                  "nor {}.",
                                  folder, kServerProgram, kHostFile));
  }
}

void CheckPackage(Checklist& report, const Place& place) {
  const std::string copy = fmt::format("copy what this folder holds (the ArkApi folder, {} and "
                                       "the guide) into ",
                                       kToolFile);
  report.Error(Shown(place.folder),
               "this is the release package unpacked, not yet in the server: the server loads "
               "the plugin only from its binaries folder.",
               Advice{place.server
                   ? fmt::format("{}{}, the server's binaries folder, then run lendwatch doctor "
                                 "there.",
                                 copy, Shown(*place.server))
                   : fmt::format("{}the server's binaries folder, {} in the server's folder, "
                                 "beside {}; then run lendwatch doctor there.",
                                 copy, WithSeparator(kBinariesInServer), kServerProgram)});
}

}  // namespace lendwatch::tool
