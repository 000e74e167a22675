// Runs one hot path of the plugin a given number of times against the
// benchmark host, so that callgrind can count its instructions
// (scripts/callgrind.sh). The calls run inside MeasuredCalls, which the
// script names in --toggle-collect: set-up, the first call (lazy binding,
// first-use initialisation) and tear-down are left out. The path "baseline"
// calls an empty step, the loop's own cost, which the script subtracts.
//
//   lendwatch-hotpath PATH CALLS
//
// Prints the locks the counted calls took on this thread, the plugin's and
// the host's (bench/LockCounter.h), and the heap allocations they made on
// it (bench/AllocationCounter.h): "PLUGIN HOST ALLOCATIONS". Exit 0 when
// every call did what its path expects, 1 otherwise, 2 for bad arguments.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/BenchHost.h"
#include "bench/BenchPlugin.h"
#include "bench/LockCounter.h"
#include "bench/MeasuredCalls.h"
#include "config/Config.h"
#include "plugin/Plugin.h"
#include "screening/ShareVerdict.h"

using lendwatch::Config;
using lendwatch::OnShareCheckResponse;
using lendwatch::StartNewShooterPlayerHook;
using lendwatch::Unload;

namespace {

using bench::kFirstId;
constexpr std::size_t kWhitelistLength = 100000;

AShooterGameMode* game_mode = nullptr;
bench::Player whitelisted(kFirstId + kWhitelistLength - 1);
bench::Player screened(kFirstId - 1);
bench::Player lent(kFirstId - 2);
// One answer body per call, made before the calls: the host makes the body,
// the handler only receives it.
std::vector<std::string> bodies;
std::size_t next_body = 0;

void StartPlayer(APlayerController* controller) {
  StartNewShooterPlayerHook(game_mode, controller, true, false, nullptr,
                            nullptr);
}

[[gnu::noinline]] void NothingStep() {}
[[gnu::noinline]] void NullControllerStep() { StartPlayer(nullptr); }
[[gnu::noinline]] void WhitelistedStep() { StartPlayer(&whitelisted); }
[[gnu::noinline]] void ScreenedStep() { StartPlayer(&screened); }
[[gnu::noinline]] void AnswerStep() {
  OnShareCheckResponse(true, std::move(bodies[next_body++]), &lent,
                       lent.steam_id);
}

// What a path's calls must have done, from the host's counts.
struct Expected {
  std::uint64_t starts_per_call;
  std::uint64_t requests_per_call;
  std::uint64_t kicks_per_call;
};

// Whether config.json's whitelist is empty or holds kWhitelistLength IDs.
enum class Whitelist { kEmpty, kLong };

// The host's sink: the null sink, or a file sink as a server's log file.
enum class Log { kNullSink, kFileSink };

struct HotPath {
  std::string_view name;
  void (*step)();
  Expected expected;
  Whitelist whitelist = Whitelist::kEmpty;
  const char* answer = nullptr;  // the body each AnswerStep receives
  Log log = Log::kNullSink;
};

// The HTML page the Steam Web API answers a refused key with: one warning
// line of the plugin's log, written to a file as on a server.
constexpr char kForbiddenPage[] =
    "<html><head><title>Forbidden</title></head><body><h1>Forbidden"
    "</h1>Access is denied. Retrying will not help. Please verify "
    "your <pre>key=</pre> parameter.</body></html>";

// The answers run on the game thread, as the starts do: each with an empty
// whitelist and with a long one, which an answer must not read.
constexpr HotPath kPaths[] = {
    {"baseline", &NothingStep, {0, 0, 0}},
    {"null-controller", &NullControllerStep, {1, 0, 0}},
    {"whitelisted-last-of-100000", &WhitelistedStep, {1, 0, 0},
     Whitelist::kLong},
    {"screened-start", &ScreenedStep, {1, 1, 0}},
    {"clean-answer", &AnswerStep, {0, 0, 0}, Whitelist::kEmpty,
     bench::kCleanAnswer},
    {"clean-answer-whitelist-100000", &AnswerStep, {0, 0, 0},
     Whitelist::kLong, bench::kCleanAnswer},
    {"lender-kick", &AnswerStep, {0, 0, 1}, Whitelist::kEmpty,
     bench::kLenderAnswer},
    {"lender-kick-whitelist-100000", &AnswerStep, {0, 0, 1},
     Whitelist::kLong, bench::kLenderAnswer},
    {"refused-answer-file-sink", &AnswerStep, {0, 0, 0}, Whitelist::kEmpty,
     kForbiddenPage, Log::kFileSink},
};

const HotPath* FindPath(std::string_view name) {
  for (const HotPath& path : kPaths) {
    if (path.name == name) {
      return &path;
    }
  }
  return nullptr;
}

// A fresh folder for the server. Its name has the same length in every run:
// the length of the paths made from it shifts the heap blocks made after
// them, and with their alignment the instructions of copies and compares.
std::filesystem::path MakeServerDir() {
  std::string dir =
      (std::filesystem::temp_directory_path() / "lendwatch-hotpath-XXXXXX")
          .string();
  if (::mkdtemp(dir.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), dir);
  }
  return dir;
}

// Loads the plugin as the host would, from a config.json in a fresh folder
// with the whitelist of `path`, over the sink of `path`.
void LoadPlugin(const std::filesystem::path& dir, const HotPath& path,
                std::uint64_t calls) {
  if (path.log == Log::kFileSink) {
    bench::LogToFile(dir / "server.log");
  }
  bench::LoadPluginFrom(dir, path.whitelist == Whitelist::kLong
                                 ? bench::FirstIds(kWhitelistLength)
                                 : std::vector<std::uint64_t>{});
  game_mode = ArkApi::GetApiUtils().GetGameMode();
  if (path.answer != nullptr) {
    bench::Connect(&lent);
    bodies.assign(calls + 1, path.answer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const HotPath* path = argc == 3 ? FindPath(argv[1]) : nullptr;
  if (path == nullptr) {
    std::cerr << "usage: lendwatch-hotpath PATH CALLS; PATH is one of";
    for (const HotPath& known : kPaths) {
      std::cerr << ' ' << known.name;
    }
    std::cerr << '\n';
    return 2;
  }
  const std::uint64_t calls = std::stoull(argv[2]);
  const std::filesystem::path dir = MakeServerDir();
  LoadPlugin(dir, *path, calls);

  const bench::GameCounts before = bench::Counts();
  path->step();  // the first call, not counted
  const bench::LockCounts locks_before = bench::Locks();
  const std::uint64_t allocations_before = bench::HeapAllocations();
  MeasuredCalls(path->step, calls);
  const std::uint64_t allocations = bench::HeapAllocations() - allocations_before;
  const bench::LockCounts locks_after = bench::Locks();
  const bench::GameCounts after = bench::Counts();

  bench::Connect(nullptr);
  Unload();
  std::filesystem::remove_all(dir);

  const std::uint64_t made = calls + 1;
  const Expected& expected = path->expected;
  if (after.starts - before.starts != expected.starts_per_call * made ||
      after.requests - before.requests != expected.requests_per_call * made ||
      after.kicks - before.kicks != expected.kicks_per_call * made ||
      after.mallocs != after.frees) {
    std::cerr << path->name << ": the calls did not do what the path expects\n";
    return 1;
  }
  std::cout << locks_after.plugin - locks_before.plugin << ' '
            << locks_after.host - locks_before.host << ' ' << allocations << '\n';
  return 0;
}
