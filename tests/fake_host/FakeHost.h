// A recording host for tests: defines every operation of host/ArkApi.h in
// process, records what the plugin asks of it, and lets a test script the
// game's answers and make any operation fail.
//
// Not thread-safe except where noted: tests drive it from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/ArkApi.h"

namespace fake {

// A controller object of the fake game; its address is what the plugin sees.
class Controller : public APlayerController {
 public:
  explicit Controller(SteamId steam_id) : steam_id(steam_id) {}
  SteamId steam_id;
  bool connected = true;
};

struct GameModeObject {};

// One call of the game's StartNewShooterPlayer.
struct StartCall {
  AShooterGameMode* game_mode;
  APlayerController* controller;
  bool flag1;
  bool flag2;
  void* value1;
  void* value2;
};

// One call of the game's KickPlayerController, with the message as received.
struct KickCall {
  AShooterGameMode* game_mode;
  APlayerController* controller;
  ArkApi::WideString message;
  bool message_had_storage;
  std::int32_t count;
  std::int32_t capacity;
};

// One share-check request handed to the request service.
struct Request {
  std::string url;
  API::Requests::Callback callback;
  std::vector<std::string> headers;
};

// Names of the operations a test can make fail (see Host::fail).
enum class Op {
  GetLogSinks, GetHooks, InstallDetour, RemoveDetour, GetApiUtils,
  GetSteamIdFromController, GetGameMode, FindPlayerFromSteamId,
  RequestsGet, CreateGetRequest, GetCurrentDir, Utf8Decode, GetAddress,
  Malloc, Free, KickPlayerController, StartNewShooterPlayer,
};

// How an operation fails.
enum class Failure {
  StandardError,     // raises std::runtime_error("injected failure")
  NonStandardError,  // raises an int
  Null,              // returns null (pointer results only)
};

class Host {
 public:
  // The one fake host; Reset() before each test.
  static Host& Get();

  // Forgets everything: no sinks, no detour, no players, no requests, every
  // game function present, current dir "".
  void Reset();

  // --- what the host offers ---
  std::vector<spdlog::sink_ptr> sinks;
  std::string current_dir;
  AShooterGameMode* game_mode;  // what GetGameMode returns
  bool refuse_requests = false;  // CreateGetRequest returns false
  std::set<std::string> missing_functions;  // GetAddress returns null

  // Makes `op` fail the next `times` calls (or every call with -1).
  void Fail(Op op, Failure failure, int times = -1);

  // Starts a connected player; the controller lives until Reset.
  Controller* Join(SteamId steam_id);
  // The player leaves; its controller stays allocated but disconnected.
  void Leave(Controller* controller);

  // Calls StartNewShooterPlayer as the game does: through the detour when
  // one is installed, else the game's own function.
  void StartPlayer(APlayerController* controller, bool flag1 = true,
                   bool flag2 = false, void* value1 = nullptr,
                   void* value2 = nullptr);

  // Answers request `index` by calling its callback, then drops the host's
  // copy of it.
  void Answer(std::size_t index, bool success, std::string body);

  // --- what the plugin did ---
  std::map<std::string, void*> detours;  // installed, by game function
  int install_calls = 0;
  int remove_calls = 0;
  std::vector<StartCall> starts;  // calls of the game's own function
  std::vector<KickCall> kicks;
  std::vector<Request> requests;
  std::vector<std::string> calls;  // every host operation called, in order
  std::uint64_t mallocs = 0;
  std::uint64_t frees = 0;
  std::set<void*> live_blocks;
  std::vector<std::size_t> malloc_sizes;

  // Raises or returns true when `op` must fail now as Fail arranged.
  bool ShouldFail(Op op);
  Failure FailureOf(Op op) const;

 private:
  Host() { Reset(); }
  struct Planned { Failure failure; int times; };
  std::map<Op, Planned> failures_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  GameModeObject game_mode_object_;
};

// A sink that keeps each formatted line.
class CaptureSink;
std::shared_ptr<CaptureSink> MakeCaptureSink();

class CaptureSink : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override;
  void flush() override { ++flushes; }
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  std::vector<std::string> lines;  // formatted, without the line ending
  std::vector<spdlog::level::level_enum> levels;
  std::vector<std::string> messages;  // the message text alone
  int flushes = 0;

 private:
  std::unique_ptr<spdlog::formatter> formatter_;
};

// UTF-16 text from ASCII or UTF-8, for expectations.
ArkApi::WideString Wide(const std::string& utf8);
std::string Narrow(const ArkApi::WideString& utf16);

}  // namespace fake
