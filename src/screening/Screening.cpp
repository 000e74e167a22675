#include "screening/Screening.h"

#include <exception>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "config/ConfigKeys.h"
#include "plugin/Plugin.h"
#include "screening/ShareCheckUrl.h"
#include "screening/ShareVerdict.h"
#include "screening/Whitelist.h"

namespace lendwatch {

namespace {

// The share-check URL, formatted by a format compiled with the plugin: made
// in a buffer on the stack, then copied into the one string it returns.
std::string ShareCheckUrl(const std::string& api_key, SteamId steam_id) {
  fmt::memory_buffer url;
  fmt::format_to(std::back_inserter(url), FMT_COMPILE(ShareCheckUrlTemplate),
                 api_key, steam_id);
  return fmt::to_string(url);
}

// The faults of config.json that every player start meets, said as the
// admin would fix them, with the JSON library's text after it.
[[noreturn]] void RaiseConfigFault(std::string_view fault,
                                   const std::exception& error) {
  throw std::runtime_error(fmt::format(
      "config.json {} and load the plugin again; run lendwatch check-config "
      "({})",
      fault, error.what()));
}

const nlohmann::json* ConfiguredWhitelist() {
  try {
    return FindWhitelist(Config);
  } catch (const nlohmann::json::type_error& error) {
    RaiseConfigFault(
        "is not one object {...}: write the settings inside { }", error);
  }
}

const std::string& ConfiguredApiKey() {
  try {
    return ReadApiKey(Config);
  } catch (const nlohmann::json::type_error& error) {
    RaiseConfigFault(
        "has no \"APIKey\" text: write \"APIKey\": \"<your key>\"", error);
  }
}

// Attaches ScreenJoiningPlayer to the detour while the library starts. The
// plugin's link takes this file's object as it is, not from an archive, so
// that nothing drops it for want of a reference.
struct AttachedToTheDetour {
  AttachedToTheDetour() noexcept { AttachJoinScreening(&ScreenJoiningPlayer); }
} attached_to_the_detour;

}  // namespace

void ScreenJoiningPlayer(APlayerController* controller) {
  if (controller == nullptr) {
    return;
  }
  const SteamId steam_id = ArkApi::IApiUtils::GetSteamIdFromController(controller);
  const nlohmann::json* whitelist = ConfiguredWhitelist();
  if (whitelist != nullptr && IsOnWhitelist(*whitelist, steam_id)) {
    return;
  }
  const std::string& api_key = ConfiguredApiKey();
  API::Requests& requests = API::Requests::Get();
  const API::Requests::Callback handler = ShareCheckHandler(controller, steam_id);
  const std::string url = ShareCheckUrl(api_key, steam_id);
  requests.CreateGetRequest(url, handler, {});
}

ShareCheckHandler::ShareCheckHandler(APlayerController* controller,
                                     SteamId steam_id) noexcept
    : controller_(controller), steam_id_(steam_id) {}

void ShareCheckHandler::operator()(bool success, std::string body) const {
  if (AnswersIgnored()) {
    return;
  }
  OnShareCheckResponse(success, std::move(body), controller_, steam_id_);
}

}  // namespace lendwatch
