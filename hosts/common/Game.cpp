#include "hosts/common/Game.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/GameString.h"
#include "hosts/common/Detours.h"
#include "hosts/common/HostTime.h"
#include "hosts/common/EventLog.h"
#include "hosts/common/Text.h"

// What stands at the game-mode address the host hands out.
class AShooterGameMode {};

namespace {

constexpr const char* kStartNewShooterPlayer =
    "AShooterGameMode.StartNewShooterPlayer";

using Microseconds = std::chrono::duration<double, std::micro>;

struct Player {
  SteamId steam_id = 0;
  std::unique_ptr<APlayerController> controller;
};

// The arguments the game passes to the hook point for one start, so that
// its own function can tell whether it received them unchanged.
struct StartCall {
  AShooterGameMode* game_mode = nullptr;
  APlayerController* controller = nullptr;
  bool flag1 = false;
  bool flag2 = false;
  void* value1 = nullptr;
  void* value2 = nullptr;

  bool operator==(const StartCall&) const = default;
};

// The start the calling thread is in the middle of. It is the game
// thread's own, so the game's own function reads it without a lock; a call
// of that function from any other thread finds none.
struct StartInProgress {
  int index = 0;
  nlohmann::json steam_id;  // null for a start without a controller
  StartCall call;
};

thread_local const StartInProgress* start_in_progress = nullptr;

// The table of connected players. Every lookup is a hash lookup, so no lock
// is held for longer than a few of them; events are recorded after the lock
// is let go, and a departed controller is destroyed right after it too.
class GameWorld final : public ArkApi::IApiUtils {
 public:
  UWorld* GetWorld() const override { return nullptr; }
  AShooterGameState* GetGameState() const override { return nullptr; }
  AShooterGameMode* GetGameMode() const override { return &game_mode_; }

  APlayerController* FindPlayerFromSteamId(SteamId steam_id) const override {
    const host_common::HostOperationTimer timed;
    std::lock_guard lock(mutex_);
    const auto index = by_steam_id_.find(steam_id);
    return index == by_steam_id_.end()
               ? nullptr
               : connected_.at(index->second).controller.get();
  }

  // A controller whose player is gone has no Steam ID any more.
  SteamId SteamIdOf(const AController* controller) const {
    std::lock_guard lock(mutex_);
    const auto index = by_controller_.find(controller);
    if (index == by_controller_.end()) {
      throw std::invalid_argument("not the controller of a connected player");
    }
    return connected_.at(index->second).steam_id;
  }

  // One account plays once on a server: a Steam ID that is still connected
  // connects anew, and its earlier controller leaves.
  APlayerController* Connect(int index, SteamId steam_id) {
    APlayerController* address = nullptr;
    std::optional<int> replaced;
    std::unique_ptr<APlayerController> departed;
    {
      std::lock_guard lock(mutex_);
      std::unique_ptr<APlayerController> controller = NewController();
      address = controller.get();
      if (const auto earlier = by_steam_id_.find(steam_id);
          earlier != by_steam_id_.end()) {
        replaced = earlier->second;
        departed = Remove(earlier->second);
      }
      ever_connected_[address] = index;
      by_controller_[address] = index;
      by_steam_id_[steam_id] = index;
      connected_[index] = Player{steam_id, std::move(controller)};
    }
    if (replaced) {
      host_common::RecordEvent(
          {{"event", "left"}, {"player", *replaced}, {"reconnected_as", index}});
    }
    return address;
  }

  bool Disconnect(int index) {
    std::unique_ptr<APlayerController> departed;
    {
      std::lock_guard lock(mutex_);
      if (!connected_.contains(index)) {
        return false;
      }
      departed = Remove(index);
    }
    host_common::RecordEvent({{"event", "left"}, {"player", index}});
    return true;
  }

  // The game's own StartNewShooterPlayer.
  void RecordStart(const StartCall& received) {
    const StartInProgress* const start = start_in_progress;
    nlohmann::json steam_id = nullptr;
    if (start != nullptr && received.controller == start->call.controller) {
      steam_id = start->steam_id;
    } else {
      steam_id = SteamIdText(received.controller);
    }
    host_common::RecordEvent(
        {{"event", "start"},
         {"player",
          start != nullptr ? nlohmann::json(start->index) : nlohmann::json()},
         {"steamid", steam_id},
         {"args_match", start != nullptr && received == start->call}});
  }

  // The game's own KickPlayerController.
  void Kick(APlayerController* controller, const GameString& message) {
    nlohmann::json event = {{"message", host_common::MessageText(message)},
                            {"count", message.Count},
                            {"capacity", message.Capacity},
                            {"terminated", host_common::IsTerminated(message)}};
    std::unique_ptr<APlayerController> departed;
    {
      std::lock_guard lock(mutex_);
      const auto index = by_controller_.find(controller);
      if (index == by_controller_.end()) {
        event = StaleKickEvent(controller);
      } else {
        const int player = index->second;
        event["event"] = "kick";
        event["player"] = player;
        event["steamid"] = std::to_string(connected_.at(player).steam_id);
        departed = Remove(player);
      }
    }
    host_common::RecordEvent(std::move(event));
  }

  // Times the hook call as a whole and, apart, what of it was the plugin's
  // own: the call less the time spent in the host's operations and the
  // game's own functions, on this thread.
  void Start(int index, APlayerController* controller) {
    const StartInProgress start{
        .index = index,
        .steam_id = SteamIdText(controller),
        .call = {.game_mode = &game_mode_,
                 .controller = controller,
                 .flag1 = index % 2 == 0,
                 .flag2 = index % 2 != 0,
                 .value1 = ArgumentValue(0x10000, index),
                 .value2 = ArgumentValue(0x20000, index)}};
    const StartCall& call = start.call;
    const auto hook_point = reinterpret_cast<Game::StartNewShooterPlayerFn>(
        host_common::Detours().Target(kStartNewShooterPlayer));
    start_in_progress = &start;
    const auto host_before = host_common::HostTimeOnThisThread();
    const auto begin = std::chrono::steady_clock::now();
    hook_point(call.game_mode, call.controller, call.flag1, call.flag2,
               call.value1, call.value2);
    const Microseconds took = std::chrono::steady_clock::now() - begin;
    const Microseconds in_host = host_common::HostTimeOnThisThread() - host_before;
    start_in_progress = nullptr;
    std::lock_guard lock(timings_mutex_);
    detour_max_us_ = std::max(detour_max_us_, took.count());
    plugin_us_.push_back(std::max(0.0, (took - in_host).count()));
  }

  double DetourMaxMicroseconds() const {
    std::lock_guard lock(timings_mutex_);
    return detour_max_us_;
  }

  std::vector<double> PluginMicroseconds() const {
    std::lock_guard lock(timings_mutex_);
    return plugin_us_;
  }

 private:
  static void* ArgumentValue(std::uintptr_t base, int index) {
    return reinterpret_cast<void*>(base + static_cast<std::uintptr_t>(index));
  }

  // The Steam ID of a connected player's controller as the report writes
  // it, null for any other.
  nlohmann::json SteamIdText(const AController* controller) const {
    std::lock_guard lock(mutex_);
    const auto index = by_controller_.find(controller);
    if (index == by_controller_.end()) {
      return nullptr;
    }
    return std::to_string(connected_.at(index->second).steam_id);
  }

  // Called with mutex_ held. A departed controller is destroyed at once,
  // and the allocator may hand its storage out again: a block at an address
  // a controller once had is set aside and never becomes a controller, so
  // that a kick passing a departed controller is always a stale kick, never
  // one that happens to reach the player who got the address next.
  std::unique_ptr<APlayerController> NewController() {
    auto controller = std::make_unique<APlayerController>();
    while (ever_connected_.contains(controller.get())) {
      set_aside_.push_back(std::move(controller));
      controller = std::make_unique<APlayerController>();
    }
    return controller;
  }

  // Called with mutex_ held, for a connected player. Returns the controller
  // when it is to be destroyed, which the caller does once the lock is gone.
  std::unique_ptr<APlayerController> Remove(int index) {
    auto player = connected_.extract(index);
    std::unique_ptr<APlayerController>& controller = player.mapped().controller;
    by_controller_.erase(controller.get());
    by_steam_id_.erase(player.mapped().steam_id);
    return std::move(controller);
  }

  // Called with mutex_ held.
  nlohmann::json StaleKickEvent(const APlayerController* controller) const {
    const auto former = ever_connected_.find(controller);
    return {{"event", "stale_kick"},
            {"player", former == ever_connected_.end()
                           ? nlohmann::json(nullptr)
                           : nlohmann::json(former->second)}};
  }

  mutable std::mutex mutex_;
  mutable AShooterGameMode game_mode_;
  std::unordered_map<int, Player> connected_;  // by player index
  std::unordered_map<const AController*, int> by_controller_;
  std::unordered_map<SteamId, int> by_steam_id_;
  std::unordered_map<const APlayerController*, int> ever_connected_;
  std::vector<std::unique_ptr<APlayerController>> set_aside_;  // not controllers

  mutable std::mutex timings_mutex_;
  double detour_max_us_ = 0;
  std::vector<double> plugin_us_;  // one a start, in order
};

GameWorld& World() {
  static GameWorld world;
  return world;
}

// No thread's id until a thread becomes the game thread.
std::atomic<std::thread::id> game_thread{};

std::atomic<int> game_mallocs{0};
std::atomic<int> game_frees{0};

void OwnStartNewShooterPlayer(AShooterGameMode* game_mode,
                              APlayerController* controller, bool flag1,
                              bool flag2, void* value1, void* value2) {
  const host_common::HostOperationTimer timed;
  World().RecordStart(StartCall{.game_mode = game_mode,
                                .controller = controller,
                                .flag1 = flag1,
                                .flag2 = flag2,
                                .value1 = value1,
                                .value2 = value2});
}

void OwnKickPlayerController(AShooterGameMode* /*game_mode*/,
                             APlayerController* controller,
                             GameString* message) {
  const host_common::HostOperationTimer timed;
  World().Kick(controller, *message);
}

void* OwnMalloc(std::size_t size, std::uint32_t /*alignment*/) {
  const host_common::HostOperationTimer timed;
  ++game_mallocs;
  return std::malloc(size);
}

void* OwnRealloc(void* storage, std::size_t size) {
  const host_common::HostOperationTimer timed;
  if (storage == nullptr) {
    ++game_mallocs;
  }
  return std::realloc(storage, size);
}

void OwnFree(void* storage) {
  const host_common::HostOperationTimer timed;
  if (storage != nullptr) {
    ++game_frees;
  }
  std::free(storage);
}

}  // namespace

void* GetAddress(const std::string& name) {
  const host_common::HostOperationTimer timed;
  static const std::map<std::string, void*> functions = {
      {kStartNewShooterPlayer,
       reinterpret_cast<void*>(&OwnStartNewShooterPlayer)},
      {"AShooterGameMode.KickPlayerController",
       reinterpret_cast<void*>(&OwnKickPlayerController)},
      {"FMemory.Malloc", reinterpret_cast<void*>(&OwnMalloc)},
      {"FMemory.Realloc", reinterpret_cast<void*>(&OwnRealloc)},
      {"FMemory.Free", reinterpret_cast<void*>(&OwnFree)},
  };
  const auto function = functions.find(name);
  return function == functions.end() ? nullptr : function->second;
}

SteamId ArkApi::IApiUtils::GetSteamIdFromController(AController* controller) {
  const host_common::HostOperationTimer timed;
  return World().SteamIdOf(controller);
}

ArkApi::IApiUtils& ArkApi::GetApiUtils() { return World(); }

namespace host_common {

void BecomeGameThread() { game_thread.store(std::this_thread::get_id()); }

bool OnGameThread() {
  return game_thread.load() == std::this_thread::get_id();
}

APlayerController* ConnectPlayer(int index, SteamId steam_id) {
  return World().Connect(index, steam_id);
}

void StartPlayer(int index, APlayerController* controller) {
  World().Start(index, controller);
}

bool DisconnectPlayer(int index) { return World().Disconnect(index); }

AllocatorCounts CurrentAllocatorCounts() {
  return AllocatorCounts{.mallocs = game_mallocs.load(),
                         .frees = game_frees.load()};
}

double DetourMaxMicroseconds() { return World().DetourMaxMicroseconds(); }

std::vector<double> PluginMicroseconds() {
  return World().PluginMicroseconds();
}

}  // namespace host_common
