// The simulated game: its game mode, the table of connected players, the
// game functions the host offers through GetAddress, and IApiUtils.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <utf8.h>

#include "Hooks.h"
#include "SubstituteHost.h"
#include "host/GameString.h"

// What stands at the game-mode address the host hands out.
class AShooterGameMode {};

namespace {

// Serves both the GetAddress table and the lookup in Start, so the two uses cannot drift apart.
constexpr const char* kStartNewShooterPlayer =
    "AShooterGameMode.StartNewShooterPlayer";

struct Player {
  SteamId steam_id = 0;
  APlayerController* controller = nullptr;
};

// The arguments of one StartNewShooterPlayer call.
struct StartCall {
  AShooterGameMode* game_mode = nullptr;
  APlayerController* controller = nullptr;
  bool flag1 = false;
  bool flag2 = false;
  void* value1 = nullptr;
  void* value2 = nullptr;

  // Compares member by member, pointers by address, so a change to any one of the six arguments
  // shows up in RecordStart.
  bool operator==(const StartCall&) const = default;
};

// The kick message as UTF-8, from its units in use before the terminating
// zero.
std::string MessageText(const GameString& message) {
  // Count takes in the terminating zero, so a Count of 0 has no last unit to leave out.
  if (message.Text == nullptr || message.Count <= 0) {
    return {};
  }
  std::string text;
  try {
    // Leaves out the last counted unit whatever it holds; IsTerminated reports separately whether
    // it was zero. "Hi" with Count 3 converts units 0 and 1.
    utf8::utf16to8(message.Text, message.Text + message.Count - 1,
                   std::back_inserter(text));
  } catch (const utf8::exception&) {
    // Ill-formed UTF-16, such as a lone surrogate, discards what was converted so far. Catching it
    // here lets Kick still record its event and remove the player.
    return "(not UTF-16)";
  }
  return text;
}

bool IsTerminated(const GameString& message) {
  return message.Text != nullptr && message.Count > 0 &&
         message.Text[message.Count - 1] == 0;
}

// Holds the players behind both the plugin's queries and the game functions below. Connect adds an
// entry, Start sends a player through the hook point, and Disconnect or Kick removes the entry.
// The mutex is not recursive, so a method holding it must not call another that locks it.
class GameWorld final : public ArkApi::IApiUtils {
 public:
  UWorld* GetWorld() const override { return nullptr; }
  AShooterGameState* GetGameState() const override { return nullptr; }
  AShooterGameMode* GetGameMode() const override { return &game_mode_; }

  APlayerController* FindPlayerFromSteamId(SteamId steam_id) const override {
    std::lock_guard lock(mutex_);
    // The map runs in index order, so if two players share a Steam ID the lowest index wins.
    for (const auto& [index, player] : connected_) {
      if (player.steam_id == steam_id) {
        return player.controller;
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
    std::lock_guard lock(mutex_);
    // A deque keeps its elements in place as it grows at the end, so controllers handed out
    // earlier stay valid.
    APlayerController* controller = &controllers_.emplace_back();
    // Reusing an index replaces its entry, and the earlier controller then counts as stale.
    connected_[index] = Player{steam_id, controller};
    return controller;
  }

  bool Disconnect(int index) {
    std::lock_guard lock(mutex_);
    // A player already removed by Kick is not found here, so no "left" event follows the "kick".
    if (connected_.erase(index) == 0) {
      return false;
    }
    substitute::RecordEvent({{"event", "left"}, {"player", index}});
    return true;
  }

  void Start(int index, APlayerController* controller) {
    // Values vary with the index so that swapped or altered arguments are noticed: index 3 gives
    // flags false and true, and values 0x10003 and 0x20003.
    const StartCall call{.game_mode = &game_mode_,
                         .controller = controller,
                         .flag1 = index % 2 == 0,
                         .flag2 = index % 2 != 0,
                         .value1 = ArgumentValue(0x10000, index),
                         .value2 = ArgumentValue(0x20000, index)};
    {
      // The lock ends with this block, before the hook point is called: RecordStart, and a detour
      // that queries or kicks players, takes the same mutex and would otherwise deadlock.
      std::lock_guard lock(mutex_);
      expected_index_ = index;
      expected_ = call;
    }
    const auto hook_point = reinterpret_cast<Game::StartNewShooterPlayerFn>(
        substitute::Detours().Target(kStartNewShooterPlayer));
    hook_point(call.game_mode, call.controller, call.flag1, call.flag2,
               call.value1, call.value2);
    std::lock_guard lock(mutex_);
    // From here on, a call of the game's function counts as not coming from the game.
    expected_.reset();
  }

  // The game's own StartNewShooterPlayer: records whether it received the
  // arguments the game passed to the hook point.
  void RecordStart(const StartCall& received) {
    std::lock_guard lock(mutex_);
    // Without a call under way in Start, the event has a null player and args_match false.
    const bool from_game = expected_.has_value();
    substitute::RecordEvent(
        {{"event", "start"},
         {"player", from_game ? nlohmann::json(expected_index_) : nullptr},
         {"args_match", from_game && received == *expected_}});
  }

  // The game's own KickPlayerController.
  void Kick(APlayerController* controller, const GameString& message) {
    std::lock_guard lock(mutex_);
    const auto player = FindConnected(controller);
    // The controller's player has left or was already kicked; only the event is recorded and the
    // table stays as it is.
    if (player == connected_.end()) {
      substitute::RecordEvent({{"event", "stale_kick"}});
      return;
    }
    // Recorded before the erase, which would invalidate the iterator the event reads from.
    substitute::RecordEvent({{"event", "kick"},
                             {"player", player->first},
                             {"steamid", std::to_string(player->second.steam_id)},
                             {"message", MessageText(message)},
                             {"count", message.Count},
                             {"capacity", message.Capacity},
                             {"terminated", IsTerminated(message)}});
    connected_.erase(player);
  }

 private:
  using PlayerTable = std::map<int, Player>;

  // Makes a recognisable pointer that is only passed along and compared, never dereferenced here.
  static void* ArgumentValue(std::uintptr_t base, int index) {
    return reinterpret_cast<void*>(base + static_cast<std::uintptr_t>(index));
  }

  // The caller must hold mutex_ and keep it while using the iterator. The table is keyed by index,
  // so finding a controller takes a scan.
  PlayerTable::const_iterator FindConnected(
      const AController* controller) const {
    for (auto player = connected_.begin(); player != connected_.end();
         ++player) {
      if (player->second.controller == controller) {
        return player;
      }
    }
    return connected_.end();
  }

  mutable std::mutex mutex_;
  mutable AShooterGameMode game_mode_;
  // Grows only: a departed player's controller is kept, so its address is never reused for a new
  // player and stale pointers stay recognisable.
  std::deque<APlayerController> controllers_;
  PlayerTable connected_;
  int expected_index_ = 0;
  // Set only while Start is calling the hook point. There is one slot, so starts must not overlap.
  std::optional<StartCall> expected_;
};

GameWorld& World() {
  static GameWorld world;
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
    // Growing from null creates a block and counts as a malloc; resizing an existing one changes
    // neither count. Realloc from null, Realloc to a larger size, then Free gives 1 and 1.
    ++game_mallocs;
  }
  return std::realloc(storage, size);
}

void OwnFree(void* storage) {
  // Freeing null releases nothing, so counting it would upset the balance with game_mallocs.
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
  // An unknown name gives null rather than an exception.
  return function == functions.end() ? nullptr : function->second;
}

SteamId ArkApi::IApiUtils::GetSteamIdFromController(AController* controller) {
  return World().SteamIdOf(controller);
}

ArkApi::IApiUtils& ArkApi::GetApiUtils() { return World(); }

namespace substitute {

APlayerController* ConnectPlayer(int index, SteamId steam_id) {
  return World().Connect(index, steam_id);
}

bool DisconnectPlayer(int index) { return World().Disconnect(index); }

void StartPlayer(int index, APlayerController* controller) {
  World().Start(index, controller);
}

// The two counters are loaded one after the other, so they form a consistent pair only while no
// other thread is allocating.
AllocatorCounts CurrentAllocatorCounts() {
  return AllocatorCounts{.mallocs = game_mallocs.load(),
                         .frees = game_frees.load()};
}

}  // namespace substitute
