#include "common/Game.h"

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
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Detours.h"
#include "common/Report.h"
#include "common/Text.h"
#include "host/GameString.h"

// What stands at the game-mode address the host hands out.
class AShooterGameMode {};

namespace {

constexpr const char* kStartNewShooterPlayer =
    "AShooterGameMode.StartNewShooterPlayer";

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

class GameWorld final : public ArkApi::IApiUtils {
 public:
  explicit GameWorld(hosts::DepartedControllers departed)
      : departed_(departed) {}

  UWorld* GetWorld() const override { return nullptr; }
  AShooterGameState* GetGameState() const override { return nullptr; }
  AShooterGameMode* GetGameMode() const override { return &game_mode_; }

  APlayerController* FindPlayerFromSteamId(SteamId steam_id) const override {
    std::lock_guard lock(mutex_);
    for (const auto& [index, player] : connected_) {
      if (player.steam_id == steam_id) {
        return player.controller.get();
      }
    }
    return nullptr;
  }

  // A controller whose player is gone has no Steam ID any more.
  SteamId SteamIdOf(const AController* controller) const {
    std::lock_guard lock(mutex_);
    const auto player = FindConnected(controller);
    if (player == connected_.end()) {
      throw std::invalid_argument("not the controller of a connected player");
    }
    return player->second.steam_id;
  }

  APlayerController* Connect(int index, SteamId steam_id) {
    auto controller = std::make_unique<APlayerController>();
    APlayerController* address = controller.get();
    std::lock_guard lock(mutex_);
    ever_connected_[address] = index;
    connected_[index] = Player{steam_id, std::move(controller)};
    return address;
  }

  bool Disconnect(int index) {
    std::lock_guard lock(mutex_);
    if (!connected_.contains(index)) {
      return false;
    }
    Remove(index);
    hosts::RecordEvent({{"event", "left"}, {"player", index}});
    return true;
  }

  // The game's own StartNewShooterPlayer.
  void RecordStart(const StartCall& received) {
    std::lock_guard lock(mutex_);
    nlohmann::json steam_id = nullptr;
    if (const auto player = FindConnected(received.controller);
        player != connected_.end()) {
      steam_id = std::to_string(player->second.steam_id);
    }
    const bool from_game = expected_.has_value();
    hosts::RecordEvent({{"event", "start"},
                        {"player", from_game ? nlohmann::json(expected_index_)
                                             : nlohmann::json(nullptr)},
                        {"steamid", steam_id},
                        {"args_match", from_game && received == *expected_}});
  }

  // The game's own KickPlayerController.
  void Kick(APlayerController* controller, const GameString& message) {
    std::lock_guard lock(mutex_);
    const auto player = FindConnected(controller);
    if (player == connected_.end()) {
      RecordStaleKick(controller);
      return;
    }
    hosts::RecordEvent({{"event", "kick"},
                        {"player", player->first},
                        {"steamid", std::to_string(player->second.steam_id)},
                        {"message", hosts::MessageText(message)},
                        {"count", message.Count},
                        {"capacity", message.Capacity},
                        {"terminated", hosts::IsTerminated(message)}});
    Remove(player->first);
  }

  void Start(int index, APlayerController* controller) {
    const StartCall call{.game_mode = &game_mode_,
                         .controller = controller,
                         .flag1 = index % 2 == 0,
                         .flag2 = index % 2 != 0,
                         .value1 = ArgumentValue(0x10000, index),
                         .value2 = ArgumentValue(0x20000, index)};
    {
      std::lock_guard lock(mutex_);
      expected_index_ = index;
      expected_ = call;
    }
    const auto hook_point = reinterpret_cast<Game::StartNewShooterPlayerFn>(
        hosts::Detours().Target(kStartNewShooterPlayer));
    const auto begin = std::chrono::steady_clock::now();
    hook_point(call.game_mode, call.controller, call.flag1, call.flag2,
               call.value1, call.value2);
    const std::chrono::duration<double, std::micro> took =
        std::chrono::steady_clock::now() - begin;
    std::lock_guard lock(mutex_);
    expected_.reset();
    detour_max_us_ = std::max(detour_max_us_, took.count());
  }

  double DetourMaxMicroseconds() const {
    std::lock_guard lock(mutex_);
    return detour_max_us_;
  }

 private:
  using PlayerTable = std::map<int, Player>;

  static void* ArgumentValue(std::uintptr_t base, int index) {
    return reinterpret_cast<void*>(base + static_cast<std::uintptr_t>(index));
  }

  PlayerTable::const_iterator FindConnected(const AController* controller) const {
    return std::find_if(connected_.begin(), connected_.end(),
                        [controller](const auto& entry) {
                          return entry.second.controller.get() == controller;
                        });
  }

  // Called with mutex_ held, for a connected player.
  void Remove(int index) {
    auto player = connected_.extract(index);
    if (departed_ == hosts::DepartedControllers::kKept) {
      departed_controllers_.push_back(std::move(player.mapped().controller));
    }
  }

  void RecordStaleKick(const APlayerController* controller) {
    const auto former = ever_connected_.find(controller);
    hosts::RecordEvent({{"event", "stale_kick"},
                        {"player", former == ever_connected_.end()
                                       ? nlohmann::json(nullptr)
                                       : nlohmann::json(former->second)}});
  }

  const hosts::DepartedControllers departed_;
  mutable std::mutex mutex_;
  mutable AShooterGameMode game_mode_;
  PlayerTable connected_;
  std::vector<std::unique_ptr<APlayerController>> departed_controllers_;
  std::map<const APlayerController*, int> ever_connected_;
  int expected_index_ = 0;
  std::optional<StartCall> expected_;
  double detour_max_us_ = 0;
};

GameWorld& World() {
  static GameWorld world(hosts::kDepartedControllers);
  return world;
}

std::atomic<int> game_mallocs{0};
std::atomic<int> game_frees{0};

void OwnStartNewShooterPlayer(AShooterGameMode* game_mode,
                              APlayerController* controller, bool flag1,
                              bool flag2, void* value1, void* value2) {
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
  World().Kick(controller, *message);
}

void* OwnMalloc(std::size_t size, std::uint32_t /*alignment*/) {
  ++game_mallocs;
  return std::malloc(size);
}

void* OwnRealloc(void* storage, std::size_t size) {
  if (storage == nullptr) {
    ++game_mallocs;
  }
  return std::realloc(storage, size);
}

void OwnFree(void* storage) {
  if (storage != nullptr) {
    ++game_frees;
  }
  std::free(storage);
}

}  // namespace

void* GetAddress(const std::string& name) {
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
  return World().SteamIdOf(controller);
}

ArkApi::IApiUtils& ArkApi::GetApiUtils() { return World(); }

namespace hosts {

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

}  // namespace hosts
