// A recording host for tests: defines every operation of host/ArkApi.h in
// process, records what the plugin asks of it, and lets a test script the
// game's answers and make any operation fail.
//
// Threads. The operations the plugin calls, and Answer and Release, may run
// on any thread: they record under one lock. Everything else (Reset, Fail,
// Join, Leave, reading the records) is for the test's own thread while no
// other thread is inside the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

#include "host/ArkApi.h"

namespace recording_host {

// A controller object of the recording host's game; its address is what the plugin sees.
class Controller : public APlayerController {
 public:
  explicit Controller(SteamId steam_id) : steam_id(steam_id) {}
  SteamId steam_id;
  bool connected = true;
};

// One call of the game's own StartNewShooterPlayer.
struct StartCall {
  AShooterGameMode* game_mode;
  APlayerController* controller;
  bool flag1;
  bool flag2;
  void* value1;
  void* value2;

  bool operator==(const StartCall&) const = default;
};

// One call of the game's KickPlayerController, with the message as the game
// saw it during the call.
struct KickCall {
  AShooterGameMode* game_mode;
  APlayerController* controller;
  ArkApi::WideString text;  // the Count - 1 units before the terminator
  bool had_storage;         // Text was not null
  bool terminated;          // Text[Count - 1] was the zero unit
  std::int32_t count;
  std::int32_t capacity;
};

// One share-check request handed to the request service. `callback` is the
// host's copy; it is empty once answered or released.
struct Request {
  std::string url;
  API::Requests::Callback callback;
  std::vector<std::string> headers;
};

// The operations a test can make fail (see Host::Fail). SinkLog and
// SinkFlush are the CaptureSink's.
enum class Op {
  GetLogSinks,
  GetHooks,
  InstallDetour,
  RemoveDetour,
  GetApiUtils,
  GetSteamIdFromController,
  GetGameMode,
  FindPlayerFromSteamId,
  RequestsGet,
  CreateGetRequest,
  GetCurrentDir,
  Utf8Decode,
  GetAddress,
  Malloc,
  Realloc,
  Free,
  KickPlayerController,
  StartNewShooterPlayer,
  SinkLog,
  SinkFlush,
};

// The name under which calls of `op` are recorded in Host::calls.
const char* NameOf(Op op);

// How an operation fails.
enum class Failure {
  StandardError,     // raises std::runtime_error("injected failure")
  NonStandardError,  // raises a NonStandardError
  Null,              // yields its empty result: null, false, 0, "" or {};
                     // a function without a result does nothing
};

// What a Failure::NonStandardError raises: outside the standard family.
struct NonStandardError {};

class Host {
 public:
  static constexpr const char* kStartNewShooterPlayer =
      "AShooterGameMode.StartNewShooterPlayer";
  static constexpr const char* kKickPlayerController =
      "AShooterGameMode.KickPlayerController";

  // The one recording host; Reset() before each test.
  static Host& Get();

  // Forgets everything: no sinks, no detour, no players, no requests (the
  // host's handler copies are destroyed), no planned failures, every game
  // function present, current dir "", the recording host's game mode running.
  void Reset();

  // --- what the host offers ---
  std::vector<spdlog::sink_ptr> sinks;       // GetLogSinks
  std::string current_dir;                   // GetCurrentDir
  AShooterGameMode* game_mode;               // GetGameMode
  bool refuse_requests = false;              // CreateGetRequest yields false
  std::set<std::string> missing_functions;   // GetAddress yields null

  // Makes `op` fail with `failure` on `times` calls (every call with -1),
  // after letting the next `skip` calls pass. Raises std::invalid_argument
  // for Failure::Null on an operation that yields a reference to a service.
  void Fail(Op op, Failure failure, int times = -1, int skip = 0);

  // Starts a connected player; the controller lives until Reset.
  Controller* Join(SteamId steam_id);
  // The player leaves; its controller stays allocated but disconnected.
  void Leave(Controller* controller);
  // The newest connected controller of `steam_id`, or null.
  Controller* ConnectedController(SteamId steam_id) const;

  // Calls StartNewShooterPlayer as the game does: through the detour when
  // one is installed, else the game's own function.
  void StartPlayer(APlayerController* controller, bool flag1 = true,
                   bool flag2 = false, void* value1 = nullptr,
                   void* value2 = nullptr);

  // Calls the host's copy of request `index`'s handler, then destroys it.
  void Answer(std::size_t index, bool success, std::string body);
  // Destroys the host's copy of request `index`'s handler without a call.
  void Release(std::size_t index);
  // The requests handed over so far.
  std::size_t RequestCount();

  // --- what the plugin did ---
  std::map<std::string, void*> detours;  // installed now, by game function
  std::vector<StartCall> starts;  // calls of the game's own function
  std::vector<KickCall> kicks;
  std::vector<Request> requests;
  // Every call of an operation of ArkApi.h and of a game function, in
  // order: NameOf(op), followed by " " and the function's name for
  // GetAddress, InstallDetour and RemoveDetour.
  std::vector<std::string> calls;
  std::vector<std::size_t> malloc_sizes;  // bytes, in order of the calls
  std::vector<std::uint32_t> malloc_alignments;
  int frees = 0;
  int bad_frees = 0;  // of storage that is not live (the block is kept)
  std::set<void*> live_blocks;

  // How many recorded calls were named `name`. Safe from any thread.
  int CountOf(const std::string& name);

  // --- for the operations' definitions ---

  // Records a call of `op`. Raises when the call must fail with an error;
  // returns true when it must yield its empty result.
  bool Intercept(Op op, const std::string& detail = "");
  // As Intercept, without recording the call.
  bool ShouldFail(Op op);

  std::mutex mutex;  // guards the records while the plugin runs

 private:
  Host();

  struct Plan {
    Failure failure;
    int times;
    int skip;
  };

  std::map<Op, Plan> plans_;
  std::vector<std::unique_ptr<Controller>> controllers_;
};

// A sink that keeps each line, formatted by its formatter: one it built
// itself for a pattern it was given, or one handed to it. Safe to call from
// any thread.
class CaptureSink : public spdlog::sinks::sink {
 public:
  CaptureSink();

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  std::vector<std::string> lines;  // formatted, without the line ending
  std::vector<spdlog::level::level_enum> levels;
  std::vector<std::string> messages;  // the message text alone
  // How many blocks of game memory were live as each line was written.
  std::vector<std::size_t> live_blocks_at_line;
  int flushes = 0;
  std::vector<std::string> patterns;  // given to set_pattern, in order
  int formatters_handed_over = 0;     // calls of set_formatter

  // The lines kept so far, each as "<level> <message>".
  std::vector<std::string> LevelsAndMessages() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<spdlog::formatter> formatter_;
};

// Whether the calling thread does the host's own work: runs one of the fake
// game's functions (StartNewShooterPlayer, KickPlayerController, the
// allocator) or records a call. A test that makes the process's allocations
// fail spares this work: what the game's own functions do then is the
// game's affair, and the record is the test's, not the host's behaviour.
bool InHostsOwnWork();

// UTF-16 text from UTF-8, and back, for expectations.
ArkApi::WideString Wide(const std::string& utf8);
std::string Narrow(const ArkApi::WideString& utf16);

}  // namespace recording_host
