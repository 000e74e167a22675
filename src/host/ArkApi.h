// The host boundary: every operation of the ArkApi plugin host and of the game
// that the plugin calls, declared in this one place.
//
// The plugin is compiled against these declarations and linked against a host
// library that defines them ("version.dll" on Windows, libversion.so on
// Linux). Any library that defines all of them can stand in for the real
// host: the recording host of the tests, the runtime host of lendwatch-sim and the Windows
// substitute host are three such implementations. The plugin calls nothing
// of the host or the game that is not declared here.
//
// Threads. The host calls the plugin's entry notifications on its loader
// thread and the StartNewShooterPlayer detour on the game thread. Its
// request service calls the completion handlers of API::Requests on the game
// thread as well, as a game engine's own HTTP service completes there: between
// the game's own work, never from inside a call of the game or the host into
// the plugin (a detour, an entry notification, another handler). The game
// lets players go only on the game thread, so a controller that
// IApiUtils::FindPlayerFromSteamId returns to a handler stays valid until the
// handler returns, and the handler's check that the player is still there
// holds for its kick.
//
// A host that calls handlers on another thread gives no such guarantee, and
// the plugin cannot make up for it: it checks the player last, right before
// KickPlayerController, with nothing in between, but a player the game thread
// lets go in that instant is kicked through a freed controller.
//
// Every operation below may be called from any of those threads unless its
// comment says otherwise; an implementation must make them safe for that.
//
// Errors. An operation may raise an exception to report a failure; the plugin
// contains every exception it meets (it never lets one reach the host or the
// game).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/fwd.h>

#include "host/SteamId.h"

#if defined(_WIN32)
#if defined(ARK_HOST_BUILD)
#define ARK_API __declspec(dllexport)
#else
#define ARK_API __declspec(dllimport)
#endif
#else
#define ARK_API __attribute__((visibility("default")))
#endif

// Game objects. The plugin only passes their addresses on and never looks
// inside, so they are declared without members; a host defines what really
// stands at those addresses.
class UWorld;
class AShooterGameState;
class AShooterGameMode;
class AController {};
class APlayerController : public AController {};

// The game's wide-string record; see GameString.h.
struct GameString;

namespace ArkApi {

// One UTF-16 code unit. wchar_t is 16 bits wide on Windows only.
#if defined(_WIN32)
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif
static_assert(sizeof(WideChar) == 2, "UTF-16 code units are 16 bits wide");
using WideString = std::basic_string<WideChar>;

// The host's detour service. Lives as long as the host.
class IHooks {
 public:
  // Returns whether a detour is currently installed on the game function
  // `func_name`. Never called by the plugin; kept in this position of the
  // table.
  virtual bool IsDetoured(const std::string& func_name) const = 0;

  // Requires: `detour` was installed on `func_name` by InstallDetour.
  // Stops the game's calls of `func_name` from reaching `detour`. Returns
  // false when no such detour was installed.
  virtual bool RemoveDetour(const std::string& func_name, void* detour) = 0;

  // Requires: `func_name` names a game function ("Class.Member"), `detour`
  // has that function's exact argument list, `original` points to a slot
  // that outlives the detour.
  // Writes into *original the address through which the game's own function
  // is called, then routes the game's calls of `func_name` to `detour`.
  // Returns false when the function is unknown or already detoured.
  virtual bool InstallDetour(const std::string& func_name, void* detour,
                             void** original) = 0;

 protected:
  ~IHooks() = default;
};

// The host's view of the running game. Lives as long as the host.
class IApiUtils {
 public:
  // Requires: `controller` is not null.
  // Returns the Steam ID of the player that `controller` belongs to.
  ARK_API static SteamId GetSteamIdFromController(AController* controller);

  // Returns the game world, or null before it exists. Never called by the
  // plugin.
  virtual UWorld* GetWorld() const = 0;

  // Returns the game state, or null before it exists. Never called by the
  // plugin.
  virtual AShooterGameState* GetGameState() const = 0;

  // Returns the running game mode, or null when no game runs.
  virtual AShooterGameMode* GetGameMode() const = 0;

  // Returns the controller of the connected player whose Steam ID is
  // `steam_id`, or null when no such player is connected. A player who left
  // and came back has a new controller. Called on the game thread, the
  // controller it returns stays valid until the caller returns to the game.
  virtual APlayerController* FindPlayerFromSteamId(SteamId steam_id) const = 0;

 protected:
  ~IApiUtils() = default;
};

// Returns the host's detour service.
ARK_API IHooks& GetHooks();

// Returns the host's game utilities.
ARK_API IApiUtils& GetApiUtils();

namespace Tools {

// Returns the host's current directory as narrow text, without a trailing
// separator. Elsewhere than on Windows that is the name's bytes as the file
// system holds them. On Windows a host may give it in either of two forms,
// and the plugin accepts both: the directory's UTF-16 name converted to
// UTF-8, or the text of Windows' narrow functions (GetCurrentDirectoryA), in
// the system's ANSI code page, where a character that the code page cannot
// hold has become '?' or a look-alike letter. The declaration names no form
// because a real host may give either; the plugin tries text that is valid
// UTF-8 as UTF-8 first and then in the ANSI code page, and other text in the
// ANSI code page only. A name that lost characters to the code page names no
// folder, and the load then reports where it looked.
// Raises an exception derived from std::exception when the host cannot give
// the name (one with a lone surrogate has no UTF-8 form).
ARK_API std::string GetCurrentDir();

// Returns `text`, which must be well-formed UTF-8, as UTF-16. Raises an
// exception derived from std::exception when it is not.
ARK_API WideString Utf8Decode(const std::string& text);

}  // namespace Tools
}  // namespace ArkApi

namespace API {

// The host's asynchronous HTTP client. Lives as long as the host.
class Requests {
 public:
  using Callback = std::function<void(bool success, std::string body)>;

  // Returns the host's request service.
  ARK_API static Requests& Get();

  // Starts an HTTP GET of `url` with the extra request `headers` and returns
  // at once, without waiting for the network. Returns true when the request
  // was taken: the host then keeps its own copy of `callback` and calls it
  // exactly once, on the game thread and never from inside a call into the
  // plugin (so never before this returns), with success true and the
  // response body when an HTTP response arrived (whatever its status), or
  // success false and an empty body when none did. Returns false when the
  // request was refused; `callback` is then never called. Before the host
  // unloads the plugin, it calls or destroys every copy it still holds;
  // it never calls or destroys one afterwards.
  // The body is as long as the answer was: a host sets its own bound, and
  // the plugin takes a body of any length. This project's Linux runtime
  // host takes at most kLargestAnswerBody (1 MiB, host/LargestAnswer.h); a
  // larger answer reaches the callback as none, success false and an empty
  // body.
  ARK_API bool CreateGetRequest(const std::string& url,
                                const Callback& callback,
                                std::vector<std::string> headers);

  Requests(const Requests&) = delete;
  Requests& operator=(const Requests&) = delete;

 protected:
  Requests() = default;
  ~Requests() = default;
};

}  // namespace API

// Returns the host's shared list of log sinks. The list itself belongs to
// the host; callers may share the sink objects it holds.
ARK_API std::vector<std::shared_ptr<spdlog::sinks::sink>>& GetLogSinks();

// Returns the address of the game function or allocator function `name`
// ("Class.Member"), or null when the game has none of that name.
ARK_API void* GetAddress(const std::string& name);

// The game functions reached through GetAddress, by name.
namespace Game {

// "AShooterGameMode.StartNewShooterPlayer": starts a player. Arguments: the
// game mode, the controller (may be null), two flags, two pointer-width
// values.
using StartNewShooterPlayerFn = void (*)(AShooterGameMode*, APlayerController*,
                                         bool, bool, void*, void*);

// "AShooterGameMode.KickPlayerController": kicks the player of `controller`,
// showing `message`. The caller keeps and frees the message.
using KickPlayerControllerFn = void (*)(AShooterGameMode*, APlayerController*,
                                        GameString* message);

// "FMemory.Malloc": takes `size` bytes (alignment 0 for the default).
using MallocFn = void* (*)(std::size_t size, std::uint32_t alignment);

// "FMemory.Realloc": resizes storage taken by Malloc to `size` bytes.
using ReallocFn = void* (*)(void* storage, std::size_t size);

// "FMemory.Free": releases storage taken by Malloc or Realloc.
using FreeFn = void (*)(void* storage);

}  // namespace Game
