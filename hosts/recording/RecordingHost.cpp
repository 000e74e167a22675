/*
 * Plays the game server behind host/ArkApi.h without a game: the state of the one Host scripts
 * what operations answer and keeps what the plugin did. Most operations first pass
 * Host::Intercept, which records the call and then carries out a failure planned with Host::Fail;
 * it takes the mutex itself, so they call it before they lock. A player start runs from
 * Host::StartPlayer through the installed detour, or straight to the game function. A request's
 * handler is held until Answer calls it or Release drops it, and Reset clears everything for the
 * next run.
 */
#include "hosts/recording/RecordingHost.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <spdlog/pattern_formatter.h>
#include <utf8.h>

#include "host/GameString.h"

namespace recording_host {
namespace {

Host& host() { return Host::Get(); }

// The recording host's game's objects; their addresses are all the plugin sees.
struct GameModeObject {};
GameModeObject game_mode_object;

AShooterGameMode* TheGameMode() {
  return reinterpret_cast<AShooterGameMode*>(&game_mode_object);
}

// --- the recording host's game's functions, reached through GetAddress ---

thread_local int own_work_running = 0;

// Marks the calling thread as doing the host's own work while it lives: a
// game function, or the record of a call.
class OwnWork {
 public:
  // A depth, not a flag, because the work nests: GameMalloc raises it to 1 and Intercept's record
  // to 2, and the drop back to 1 must not end the mark early.
  OwnWork() noexcept { ++own_work_running; }
  ~OwnWork() { --own_work_running; }
  OwnWork(const OwnWork&) = delete;
  OwnWork& operator=(const OwnWork&) = delete;
};

// Serves as the original function behind a detour: a start shows up in starts only when the detour
// passes it on. A planned failure leaves no entry, and a planned exception travels up into the
// caller.
void GameStartNewShooterPlayer(AShooterGameMode* game_mode,
                               APlayerController* controller, bool flag1,
                               bool flag2, void* value1, void* value2) {
  const OwnWork own_work;
  if (host().Intercept(Op::StartNewShooterPlayer)) {
    return;
  }
  std::lock_guard lock(host().mutex);
  host().starts.push_back({game_mode, controller, flag1, flag2, value1, value2});
}

// Count includes the terminating zero: with Count 6 the text is the first 5 units, and terminated
// tells whether the sixth is zero. With a null Text or a Count of 0 nothing is read, and text
// stays empty.
KickCall CopyKick(AShooterGameMode* game_mode, APlayerController* controller,
                  const GameString& message) {
  KickCall kick{game_mode, controller, {}, message.Text != nullptr, false,
                message.Count, message.Capacity};
  if (message.Text != nullptr && message.Count > 0) {
    kick.text.assign(message.Text, message.Count - 1);
    kick.terminated = message.Text[message.Count - 1] == 0;
  }
  return kick;
}

void GameKickPlayerController(AShooterGameMode* game_mode,
                              APlayerController* controller,
                              GameString* message) {
  const OwnWork own_work;
  if (host().Intercept(Op::KickPlayerController)) {
    return;
  }
  // The text is copied because the record outlives the call, while the message's storage belongs
  // to the caller.
  KickCall kick = CopyKick(game_mode, controller, *message);
  std::lock_guard lock(host().mutex);
  host().kicks.push_back(std::move(kick));
}

void* GameMalloc(std::size_t size, std::uint32_t alignment) {
  const OwnWork own_work;
  if (host().Intercept(Op::Malloc)) {
    return nullptr;
  }
  // A size of 0 still asks for one byte, since malloc(0) may return null, which here stands for a
  // planned failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  // Fresh game memory is not zero: a text left without its terminating
  // zero must show.
  std::memset(block, 0xFF, size);
  std::lock_guard lock(host().mutex);
  host().malloc_sizes.push_back(size);
  host().malloc_alignments.push_back(alignment);
  // The set of live blocks is what GameRealloc and GameFree check their argument against, and what
  // Reset frees at the end.
  host().live_blocks.insert(block);
  return block;
}

// Accepts only a block in live_blocks, so null is not taken as a request for new storage as
// std::realloc would. The block may move, so the old address leaves the set and the new one enters
// it. Nothing is added to malloc_sizes.
void* GameRealloc(void* storage, std::size_t size) {
  const OwnWork own_work;
  if (host().Intercept(Op::Realloc)) {
    return nullptr;
  }
  std::lock_guard lock(host().mutex);
  if (host().live_blocks.erase(storage) == 0) {
    throw std::logic_error("FMemory.Realloc of storage that is not live");
  }
  void* block = std::realloc(storage, size == 0 ? 1 : size);
  host().live_blocks.insert(block);
  return block;
}

// Freeing one block twice gives frees 2 and bad_frees 1: each call that gets past Intercept
// counts, but storage that is not live never reaches std::free, so the run goes on and the mistake
// can be read afterwards. A planned failure counts nothing and leaves the block live.
void GameFree(void* storage) {
  const OwnWork own_work;
  if (host().Intercept(Op::Free)) {
    return;
  }
  std::lock_guard lock(host().mutex);
  ++host().frees;
  if (host().live_blocks.erase(storage) == 0) {
    ++host().bad_frees;
    return;
  }
  std::free(storage);
}

// The one table of game functions, used by GetAddress, InstallDetour and StartPlayer. A name that
// is not in it has no address and cannot be detoured.
const std::map<std::string, void*>& GameFunctions() {
  static const std::map<std::string, void*> functions = {
      {Host::kStartNewShooterPlayer,
       reinterpret_cast<void*>(&GameStartNewShooterPlayer)},
      {Host::kKickPlayerController,
       reinterpret_cast<void*>(&GameKickPlayerController)},
      {"FMemory.Malloc", reinterpret_cast<void*>(&GameMalloc)},
      {"FMemory.Realloc", reinterpret_cast<void*>(&GameRealloc)},
      {"FMemory.Free", reinterpret_cast<void*>(&GameFree)},
  };
  return functions;
}

// --- the host's services ---

class RecordingHooks : public ArkApi::IHooks {
 public:
  // Does not pass Intercept, so asking leaves no trace in calls and cannot be made to fail.
  bool IsDetoured(const std::string& func_name) const override {
    std::lock_guard lock(host().mutex);
    return host().detours.count(func_name) != 0;
  }

  bool RemoveDetour(const std::string& func_name, void* detour) override {
    if (host().Intercept(Op::RemoveDetour, func_name)) {
      return false;
    }
    std::lock_guard lock(host().mutex);
    const auto installed = host().detours.find(func_name);
    // Only the detour that is installed can be removed; naming the function with another pointer
    // changes nothing and returns false.
    if (installed == host().detours.end() || installed->second != detour) {
      return false;
    }
    host().detours.erase(installed);
    return true;
  }

  bool InstallDetour(const std::string& func_name, void* detour,
                     void** original) override {
    if (host().Intercept(Op::InstallDetour, func_name)) {
      return false;
    }
    const auto function = GameFunctions().find(func_name);
    std::lock_guard lock(host().mutex);
    // A function takes one detour at a time: a second is refused, not chained, so the original
    // handed out is the game function itself. On refusal *original is left as it was.
    // missing_functions plays no part here, only in GetAddress.
    if (function == GameFunctions().end() ||
        host().detours.count(func_name) != 0) {
      return false;
    }
    *original = function->second;
    host().detours[func_name] = detour;
    return true;
  }
};

class RecordingApiUtils : public ArkApi::IApiUtils {
 public:
  // There is no world or game state in this host: both are null, and neither call is recorded.
  UWorld* GetWorld() const override { return nullptr; }
  AShooterGameState* GetGameState() const override { return nullptr; }

  AShooterGameMode* GetGameMode() const override {
    if (host().Intercept(Op::GetGameMode)) {
      return nullptr;
    }
    return host().game_mode;
  }

  APlayerController* FindPlayerFromSteamId(SteamId steam_id) const override;
};

// Adds nothing to the base class; it gives Requests::Get an object to return, while
// CreateGetRequest is defined on the base itself.
class RecordingRequests : public API::Requests {};

}  // namespace

// --- Host ---

const char* NameOf(Op op) {
  // These names go into calls, and CountOf compares against them, so renaming one changes what its
  // callers must ask for. There is no default case, which lets the compiler warn about an Op
  // without a name.
  switch (op) {
    case Op::GetLogSinks: return "GetLogSinks";
    case Op::GetHooks: return "GetHooks";
    case Op::InstallDetour: return "InstallDetour";
    case Op::RemoveDetour: return "RemoveDetour";
    case Op::GetApiUtils: return "GetApiUtils";
    case Op::GetSteamIdFromController: return "GetSteamIdFromController";
    case Op::GetGameMode: return "GetGameMode";
    case Op::FindPlayerFromSteamId: return "FindPlayerFromSteamId";
    case Op::RequestsGet: return "RequestsGet";
    case Op::CreateGetRequest: return "CreateGetRequest";
    case Op::GetCurrentDir: return "GetCurrentDir";
    case Op::Utf8Decode: return "Utf8Decode";
    case Op::GetAddress: return "GetAddress";
    case Op::Malloc: return "FMemory.Malloc";
    case Op::Realloc: return "FMemory.Realloc";
    case Op::Free: return "FMemory.Free";
    case Op::KickPlayerController: return "KickPlayerController";
    case Op::StartNewShooterPlayer: return "StartNewShooterPlayer";
    case Op::SinkLog: return "SinkLog";
    case Op::SinkFlush: return "SinkFlush";
  }
  return "?";
}

Host& Host::Get() {
  static Host instance;
  return instance;
}

// Construction goes through Reset, so the first run starts from the same state as later ones.
Host::Host() { Reset(); }

void Host::Reset() {
  // The handler copies run code of the plugin when destroyed: destroy them
  // outside the lock.
  std::vector<Request> dropped;
  {
    std::lock_guard lock(mutex);
    dropped.swap(requests);
    sinks.clear();
    current_dir.clear();
    game_mode = TheGameMode();
    refuse_requests = false;
    missing_functions.clear();
    detours.clear();
    starts.clear();
    kicks.clear();
    calls.clear();
    malloc_sizes.clear();
    malloc_alignments.clear();
    frees = 0;
    bad_frees = 0;
    // Blocks the plugin never freed are released here, so game storage it still holds must not be
    // used after a reset.
    for (void* block : live_blocks) {
      std::free(block);
    }
    live_blocks.clear();
    plans_.clear();
    // Destroys the controllers, so pointers from Join or FindPlayerFromSteamId end here too.
    controllers_.clear();
  }
}

// Plans how calls of op fail, replacing any earlier plan for it. The first skip calls pass and the
// next times calls fail; a negative times never runs out. With times 2 and skip 1, call 1 passes,
// calls 2 and 3 fail, and call 4 passes again.
void Host::Fail(Op op, Failure failure, int times, int skip) {
  // These three return a reference and ignore Intercept's result, so a planned Null would silently
  // do nothing; it is refused here instead.
  const bool yields_service = op == Op::GetHooks || op == Op::GetApiUtils ||
                              op == Op::RequestsGet;
  if (failure == Failure::Null && yields_service) {
    throw std::invalid_argument(std::string(NameOf(op)) +
                                " yields a service and has no empty result");
  }
  std::lock_guard lock(mutex);
  plans_[op] = Plan{failure, times, skip};
}

Controller* Host::Join(SteamId steam_id) {
  // Each controller has its own allocation, so the pointers handed out stay valid while the vector
  // grows.
  controllers_.push_back(std::make_unique<Controller>(steam_id));
  return controllers_.back().get();
}

// Only marks the controller. The object lives on until Reset, so a pointer the plugin kept still
// leads to it and still yields its Steam ID.
void Host::Leave(Controller* controller) { controller->connected = false; }

Controller* Host::ConnectedController(SteamId steam_id) const {
  // A player who rejoined has a newer controller: search from the newest.
  for (auto it = controllers_.rbegin(); it != controllers_.rend(); ++it) {
    if ((*it)->connected && (*it)->steam_id == steam_id) {
      return it->get();
    }
  }
  return nullptr;
}

void Host::StartPlayer(APlayerController* controller, bool flag1, bool flag2,
                       void* value1, void* value2) {
  // The target is chosen under the lock but called after it is released, because the detour calls
  // back into operations that lock the same mutex. The mark of the host's own work has ended by
  // then as well, so the plugin's code does not run under it.
  void* target = nullptr;
  {
    // The game's own part of the call, up to the detour.
    const OwnWork own_work;
    std::lock_guard lock(mutex);
    const auto detour = detours.find(kStartNewShooterPlayer);
    target = detour != detours.end()
                 ? detour->second
                 : GameFunctions().at(kStartNewShooterPlayer);
  }
  reinterpret_cast<Game::StartNewShooterPlayerFn>(target)(
      game_mode, controller, flag1, flag2, value1, value2);
}

void Host::Answer(std::size_t index, bool success, std::string body) {
  API::Requests::Callback callback;
  {
    std::lock_guard lock(mutex);
    // The swap empties the stored handler, so a second Answer for the same index throws below. The
    // entry itself stays, which keeps the indexes of later requests unchanged; an index past the
    // end throws std::out_of_range.
    callback.swap(requests.at(index).callback);
  }
  if (!callback) {
    throw std::logic_error("the host no longer holds this handler");
  }
  callback(success, std::move(body));
}

// Drops the handler uncalled, after which Answer for this index throws. Releasing it again has no
// effect.
void Host::Release(std::size_t index) {
  API::Requests::Callback callback;  // destroyed after the lock is let go
  std::lock_guard lock(mutex);
  callback.swap(requests.at(index).callback);
}

std::size_t Host::RequestCount() {
  std::lock_guard lock(mutex);
  return requests.size();
}

int Host::CountOf(const std::string& name) {
  std::lock_guard lock(mutex);
  int count = 0;
  for (const std::string& call : calls) {
    // Compares the whole entry, detail included: "GetAddress" does not count "GetAddress
    // FMemory.Malloc", so operations recorded with a detail must be asked for with it.
    count += call == name ? 1 : 0;
  }
  return count;
}

// Records first and fails afterwards, so calls also holds the attempts that failed. True tells the
// operation to return its empty result; the planned exceptions are thrown from here, before the
// operation has changed anything.
bool Host::Intercept(Op op, const std::string& detail) {
  {
    const OwnWork record;
    std::lock_guard lock(mutex);
    calls.push_back(detail.empty() ? std::string(NameOf(op))
                                   : std::string(NameOf(op)) + " " + detail);
  }
  return ShouldFail(op);
}

bool Host::ShouldFail(Op op) {
  Failure failure;
  {
    // The plan is used up and its failure copied under the lock; the throw comes after the block.
    std::lock_guard lock(mutex);
    const auto plan = plans_.find(op);
    if (plan == plans_.end() || plan->second.times == 0) {
      return false;
    }
    if (plan->second.skip > 0) {
      --plan->second.skip;
      return false;
    }
    // Only a positive count runs down, so a negative one fails every call until the plan is
    // replaced or reset.
    if (plan->second.times > 0) {
      --plan->second.times;
    }
    failure = plan->second.failure;
  }
  switch (failure) {
    case Failure::StandardError:
      throw std::runtime_error("injected failure");
    case Failure::NonStandardError:
      throw NonStandardError{};
    case Failure::Null:
      break;
  }
  return true;
}

APlayerController* RecordingApiUtils::FindPlayerFromSteamId(SteamId steam_id) const {
  // Null means either a planned failure or that no connected player has this ID; calls records
  // both alike.
  if (host().Intercept(Op::FindPlayerFromSteamId)) {
    return nullptr;
  }
  return host().ConnectedController(steam_id);
}

// --- CaptureSink ---

CaptureSink::CaptureSink()
    : formatter_(std::make_unique<spdlog::pattern_formatter>()) {}

void CaptureSink::log(const spdlog::details::log_msg& msg) {
  // Asks ShouldFail directly instead of Intercept, so log lines and flushes do not fill calls.
  if (host().ShouldFail(Op::SinkLog)) {
    return;
  }
  // The count is read before mutex_ is taken, so the sink never holds its own lock and the host's
  // together.
  std::size_t live_blocks = 0;
  {
    std::lock_guard lock(host().mutex);
    live_blocks = host().live_blocks.size();
  }
  std::lock_guard lock(mutex_);
  spdlog::memory_buf_t formatted;
  formatter_->format(msg, formatted);
  std::string line(formatted.data(), formatted.size());
  // The formatter ends each line with a line break, which is removed so that lines holds the bare
  // text.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  // The four lists grow together: one index gives the formatted line, its level, the unformatted
  // message and the number of game blocks live at that moment.
  lines.push_back(std::move(line));
  levels.push_back(msg.level);
  messages.emplace_back(msg.payload.data(), msg.payload.size());
  live_blocks_at_line.push_back(live_blocks);
}

std::vector<std::string> CaptureSink::LevelsAndMessages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Gives entries such as "info ready", free of the pattern in force when the message was
    // logged.
    shown.push_back(
        fmt::format("{} {}", spdlog::level::to_string_view(levels[i]), messages[i]));
  }
  return shown;
}

void CaptureSink::flush() {
  if (host().ShouldFail(Op::SinkFlush)) {
    return;
  }
  std::lock_guard lock(mutex_);
  ++flushes;
}

void CaptureSink::set_pattern(const std::string& pattern) {
  // Built before the lock is taken, so logging waits only for the swap.
  auto formatter = std::make_unique<spdlog::pattern_formatter>(pattern);
  std::lock_guard lock(mutex_);
  patterns.push_back(pattern);
  formatter_ = std::move(formatter);
}

void CaptureSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  std::lock_guard lock(mutex_);
  ++formatters_handed_over;
  formatter_ = std::move(formatter);
}

// Tells about the calling thread only, since the depth is kept per thread.
bool InHostsOwnWork() { return own_work_running > 0; }

ArkApi::WideString Wide(const std::string& utf8) {
  // Raises an exception on ill-formed UTF-8, as Utf8Decode does, but is neither recorded nor open
  // to planned failures.
  return utf8::utf8to16(utf8);
}

std::string Narrow(const ArkApi::WideString& utf16) {
  return utf8::utf16to8(utf16);
}

}  // namespace recording_host

// --- the operations of host/ArkApi.h ---

using recording_host::Host;
using recording_host::Op;

std::vector<spdlog::sink_ptr>& GetLogSinks() {
  static std::vector<spdlog::sink_ptr> empty;
  if (Host::Get().Intercept(Op::GetLogSinks)) {
    // A planned Null yields this separate list, leaving the host's sinks alone. It is cleared each
    // time because the caller gets a reference and may have added to it.
    empty.clear();
    return empty;
  }
  return Host::Get().sinks;
}

void* GetAddress(const std::string& name) {
  Host& host = Host::Get();
  if (host.Intercept(Op::GetAddress, name)) {
    return nullptr;
  }
  std::lock_guard lock(host.mutex);
  const auto& functions = recording_host::GameFunctions();
  const auto function = functions.find(name);
  // A name in missing_functions is answered like an unknown one, which imitates a game that lacks
  // the function.
  if (function == functions.end() || host.missing_functions.count(name) != 0) {
    return nullptr;
  }
  return function->second;
}

namespace ArkApi {

IHooks& GetHooks() {
  static recording_host::RecordingHooks hooks;
  // The result is ignored because Fail accepts no Null for this operation; a plan can only throw
  // here.
  Host::Get().Intercept(Op::GetHooks);
  return hooks;
}

IApiUtils& GetApiUtils() {
  static recording_host::RecordingApiUtils utils;
  Host::Get().Intercept(Op::GetApiUtils);
  return utils;
}

// The controller must be one that Join made, since the cast is unchecked. One that has left still
// gives its ID; 0 comes back for a planned failure.
SteamId IApiUtils::GetSteamIdFromController(AController* controller) {
  if (Host::Get().Intercept(Op::GetSteamIdFromController)) {
    return 0;
  }
  return static_cast<recording_host::Controller*>(controller)->steam_id;
}

namespace Tools {

std::string GetCurrentDir() {
  Host& host = Host::Get();
  if (host.Intercept(Op::GetCurrentDir)) {
    return {};
  }
  return host.current_dir;
}

WideString Utf8Decode(const std::string& text) {
  if (Host::Get().Intercept(Op::Utf8Decode)) {
    return {};
  }
  // Raises utf8::invalid_utf8, a std::exception, on ill-formed input.
  return utf8::utf8to16(text);
}

}  // namespace Tools
}  // namespace ArkApi

namespace API {

Requests& Requests::Get() {
  static recording_host::RecordingRequests requests;
  Host::Get().Intercept(Op::RequestsGet);
  return requests;
}

bool Requests::CreateGetRequest(const std::string& url,
                                const Callback& callback,
                                std::vector<std::string> headers) {
  Host& host = Host::Get();
  // A refused request still appears in calls but not in requests. The URL is kept only in the
  // request, not in the recorded name, so all attempts count under "CreateGetRequest".
  if (host.Intercept(Op::CreateGetRequest) || host.refuse_requests) {
    return false;
  }
  std::lock_guard lock(host.mutex);
  // Nothing is sent: the handler's copy waits here under the index that Answer and Release take.
  host.requests.push_back({url, callback, std::move(headers)});
  return true;
}

}  // namespace API
