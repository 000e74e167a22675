/*
 * Plays the game server towards the plugin: it hands out the hook, utility and request singletons,
 * the log sinks, and game functions looked up by name. Calls that reach the game raise fields of
 * one shared counts object, which a driver compares before and after its run. Connect,
 * SetCurrentDir and the LogTo functions set the state that later lookups answer from, so they
 * belong before the plugin asks for it. That state is plain globals without locking.
 */
#include "bench/BenchHost.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/sink.h>
#include <utf8.h>

#include "bench/LockCounter.h"

namespace bench {
namespace {

GameCounts counts;
Player* connected = nullptr;
std::string current_dir;
// Only its address matters: GetGameMode casts it to a non-null game mode pointer, which may be
// compared and passed on but not dereferenced.
int game_mode_object;

// The one game function a detour can be installed on, as a strict host: an
// unknown or already detoured function is refused, and a removal must name
// the installed detour.
class Hooks : public ArkApi::IHooks {
 public:
  bool IsDetoured(const std::string& func_name) const override {
    return detour_ != nullptr && func_name == kStartNewShooterPlayer;
  }
  bool RemoveDetour(const std::string& func_name, void* detour) override {
    // With nothing installed IsDetoured is false, so removing the same detour twice succeeds once
    // and then fails.
    if (!IsDetoured(func_name) || detour != detour_) {
      return false;
    }
    detour_ = nullptr;
    return true;
  }
  bool InstallDetour(const std::string& func_name, void* detour,
                     void** original) override {
    if (func_name != kStartNewShooterPlayer || IsDetoured(func_name)) {
      return false;
    }
    *original = reinterpret_cast<void*>(&GameStart);
    // A non-null pointer here is what marks the function as detoured. The caller's original is
    // GameStart, so a detour that calls on to it raises counts.starts.
    detour_ = detour;
    return true;
  }

 private:
  static constexpr std::string_view kStartNewShooterPlayer =
      "AShooterGameMode.StartNewShooterPlayer";
  void* detour_ = nullptr;
};

class ApiUtils : public ArkApi::IApiUtils {
 public:
  UWorld* GetWorld() const override { return nullptr; }
  AShooterGameState* GetGameState() const override { return nullptr; }
  AShooterGameMode* GetGameMode() const override {
    return reinterpret_cast<AShooterGameMode*>(&game_mode_object);
  }
  APlayerController* FindPlayerFromSteamId(SteamId steam_id) const override {
    // After Connect(&p), p's own Steam ID finds p and another ID gives null; after
    // Connect(nullptr) every ID gives null.
    return connected != nullptr && connected->steam_id == steam_id ? connected
                                                                   : nullptr;
  }
};

class NoOpRequests : public API::Requests {};

// A sink of the host as the plugin gets it: the one that writes, wrapped so
// that the locks it takes are counted as the host's.
class HostSink : public spdlog::sinks::sink {
 public:
  explicit HostSink(spdlog::sink_ptr writer) : writer_(std::move(writer)) {}

  void log(const spdlog::details::log_msg& message) override {
    // Stays open until the write returns, so the mutex an _mt sink locks inside log goes to the
    // host's count, not the plugin's.
    const HostWork host;
    writer_->log(message);
  }
  void flush() override {
    const HostWork host;
    writer_->flush();
  }
  void set_pattern(const std::string& pattern) override {
    const HostWork host;
    writer_->set_pattern(pattern);
  }
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    const HostWork host;
    writer_->set_formatter(std::move(formatter));
  }

 private:
  spdlog::sink_ptr writer_;
};

std::vector<spdlog::sink_ptr> SinksWriting(spdlog::sink_ptr writer) {
  return {std::make_shared<HostSink>(std::move(writer))};
}

void Kick(AShooterGameMode*, APlayerController*, GameString*) {
  ++counts.kicks;
}

// Takes blocks straight from the C heap, so they raise mallocs but not the operator new count.
void* Malloc(std::size_t size, std::uint32_t) {
  ++counts.mallocs;
  return std::malloc(size);
}

void* Realloc(void* storage, std::size_t size) {
  // Raises no counter: a resized block is still one block, to be matched by one Free.
  return std::realloc(storage, size);
}

void Free(void* storage) {
  // Each call counts, one with null included, since a driver compares this total with mallocs.
  ++counts.frees;
  std::free(storage);
}

}  // namespace

void Connect(Player* player) { connected = player; }

void LogToNothing() {
  // Replaces the whole list that GetLogSinks holds. A logger that already copied the sinks keeps
  // the earlier ones, so this must come before the plugin loads.
  GetLogSinks() = SinksWriting(std::make_shared<spdlog::sinks::null_sink_mt>());
}

void LogToFile(const std::filesystem::path& path) {
  // The true argument truncates the file, so each call starts with an empty log.
  GetLogSinks() = SinksWriting(
      std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true));
}

void SetCurrentDir(const std::filesystem::path& dir) {
  current_dir = dir.string();
}

void GameStart(AShooterGameMode*, APlayerController*, bool, bool, void*,
               void*) {
  ++counts.starts;
}

const GameCounts& Counts() { return counts; }

}  // namespace bench

namespace ArkApi {

SteamId IApiUtils::GetSteamIdFromController(AController* controller) {
  // The downcast is unchecked: it holds only for controllers created as bench::Player, and null
  // must not come here.
  return static_cast<bench::Player*>(controller)->steam_id;
}

IHooks& GetHooks() {
  // One object for the whole run, so a detour installed through one call is seen by the next.
  static bench::Hooks hooks;
  return hooks;
}

IApiUtils& GetApiUtils() {
  static bench::ApiUtils utils;
  return utils;
}

namespace Tools {

std::string GetCurrentDir() { return bench::current_dir; }

WideString Utf8Decode(const std::string& text) {
  WideString wide;
  // Code points above U+FFFF become two units, and malformed UTF-8 makes the library throw.
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(wide));
  return wide;
}

}  // namespace Tools
}  // namespace ArkApi

namespace API {

Requests& Requests::Get() {
  static bench::NoOpRequests requests;
  return requests;
}

bool Requests::CreateGetRequest(const std::string& url,
                                const Callback& callback,
                                std::vector<std::string> headers) {
  // Copies the handler as a host that takes the request does, then refuses
  // the request and drops the copy: a refused request's handler is never
  // called. Only a request as the plugin must make it is counted.
  const Callback kept = callback;
  // A request with an empty URL, an empty handler or some header leaves the count alone, which a
  // driver notices as a missing request.
  if (!url.empty() && kept && headers.empty()) {
    ++bench::counts.requests;
  }
  return false;
}

}  // namespace API

std::vector<spdlog::sink_ptr>& GetLogSinks() {
  // Built on the first call, so the null sink is in place until LogToFile assigns through the
  // returned reference.
  static std::vector<spdlog::sink_ptr> sinks = bench::SinksWriting(
      std::make_shared<spdlog::sinks::null_sink_mt>());
  return sinks;
}

void* GetAddress(const std::string& name) {
  using Entry = std::pair<std::string_view, void*>;
  static const Entry functions[] = {
      {"AShooterGameMode.KickPlayerController",
       reinterpret_cast<void*>(&bench::Kick)},
      {"FMemory.Malloc", reinterpret_cast<void*>(&bench::Malloc)},
      {"FMemory.Realloc", reinterpret_cast<void*>(&bench::Realloc)},
      {"FMemory.Free", reinterpret_cast<void*>(&bench::Free)},
  };
  // Names must match exactly; an unknown one falls through to null.
  for (const auto& [function_name, address] : functions) {
    if (function_name == name) {
      return address;
    }
  }
  return nullptr;
}
