#include "screening/ShareVerdict.h"

#include <exception>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "config/Config.h"
#include "config/ConfigKeys.h"
#include "host/GameString.h"
#include "plugin/PluginLog.h"
#include "plugin/ShownText.h"
#include "screening/Answer.h"

namespace lendwatch {

namespace {

constexpr const char* kKickPlayerController =
    "AShooterGameMode.KickPlayerController";

// The first allocator function the kick message needs that the game lacks,
// if it lacks one.
std::optional<std::string> MissingAllocator() {
  for (const char* name : {"FMemory.Malloc", "FMemory.Free"}) {
    if (GetAddress(name) == nullptr) {
      return name;
    }
  }
  return std::nullopt;
}

// Whether the kick message takes game memory: an empty text, one whose first
// unit ends it, travels without storage.
bool NeedsGameMemory(const ArkApi::WideString& text) {
  return !text.empty() && text.front() != 0;
}

// Kicks the player of `controller` with Config's "KickMessage". Returns what
// the game lacked when it could not, or nothing; a player who has left or
// rejoined since the check began is left alone.
//
// Everything that can fail or take time comes first: the game mode, the
// message, its decoding, the addresses and the game memory. Only then comes
// the last check that the controller is still the player's, and the kick
// follows it with nothing in between, so that on a host that calls this off
// the game thread the player has the least time to go in the meantime.
std::optional<std::string> TryKick(APlayerController* controller, SteamId steam_id) {
  ArkApi::IApiUtils& utils = ArkApi::GetApiUtils();
  AShooterGameMode* game_mode = utils.GetGameMode();
  if (game_mode == nullptr) {
    return "game mode";
  }
  const std::string message = ReadKickMessage(Config);
  const ArkApi::WideString text = ArkApi::Tools::Utf8Decode(message);
  // Looked up once: the address tested is the address called.
  const auto kick = reinterpret_cast<Game::KickPlayerControllerFn>(
      GetAddress(kKickPlayerController));
  if (kick == nullptr) {
    return kKickPlayerController;
  }
  if (NeedsGameMemory(text)) {
    if (std::optional<std::string> missing = MissingAllocator()) {
      return missing;
    }
  }
  GameString game_message(text.c_str());
  if (utils.FindPlayerFromSteamId(steam_id) == controller) {
    kick(game_mode, controller, &game_message);
  }
  return std::nullopt;
}

// The guarded part of the verdict: reads the answer, and kicks the player when
// it names a lender. Raises on every answer it cannot read.
void JudgeAnswer(const std::string& body, APlayerController* controller,
                 SteamId steam_id) {
  if (ReadLender(body) == 0) {
    return;
  }
  if (const std::optional<std::string> missing = TryKick(controller, steam_id)) {
    // A line with values is formatted by fmt's library and handed to the
    // logger as text: the logger's own formatting would compile all of fmt's
    // formatting code into this object.
    PluginLog()->error(fmt::format("Player not kicked: the game has no {}", *missing));
  }
}

void JudgeAnswerLoggingErrors(const std::string& body, APlayerController* controller,
                              SteamId steam_id) {
  try {
    JudgeAnswer(body, controller, steam_id);
  } catch (const std::exception&) {
    PluginLog()->error("Error while parsing json...");
    // Escaped and cut: the body comes from the network and must stay one
    // line of the log, of bounded length.
    const ShownText shown(body);
    PluginLog()->error(fmt::format("Tried to parse [{}]", shown.Text()));
  }
}

}  // namespace

void OnShareCheckResponse(bool success, std::string body,
                          APlayerController* controller, SteamId steam_id) {
  // Nothing may escape into the host's thread: an error of a log line, or
  // one outside the standard family, ends the call here.
  try {
    if (!success) {
      PluginLog()->warn("API Limit reached(100.000 per 24h) / Steam API down");
    } else if (IsRefusedAnswer(body)) {
      PluginLog()->warn("Please check your config for a valid API Key");
    } else {
      JudgeAnswerLoggingErrors(body, controller, steam_id);
    }
  } catch (const std::exception& error) {
    LogErrorQuietly("Share check answer dropped", error.what());
  } catch (...) {
    LogErrorQuietly("Share check answer dropped", "unknown error");
  }
}

}  // namespace lendwatch
