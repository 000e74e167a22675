#include "screening/Screening.h"

#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "config/ConfigKeys.h"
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

}  // namespace

void ScreenJoiningPlayer(APlayerController* controller) {
  if (controller == nullptr) {
    return;
  }
  const SteamId steam_id = ArkApi::IApiUtils::GetSteamIdFromController(controller);
  const nlohmann::json* whitelist = FindWhitelist(Config);
  if (whitelist != nullptr && IsOnWhitelist(*whitelist, steam_id)) {
    return;
  }
  const std::string& api_key = ReadApiKey(Config);
  API::Requests& requests = API::Requests::Get();
  const API::Requests::Callback handler = ShareCheckHandler(controller, steam_id);
  const std::string url = ShareCheckUrl(api_key, steam_id);
  requests.CreateGetRequest(url, handler, {});
}

ShareCheckHandler::ShareCheckHandler(APlayerController* controller,
                                     SteamId steam_id) noexcept
    : controller_(controller), steam_id_(steam_id) {}

void ShareCheckHandler::operator()(bool success, std::string body) const {
  if (!AnswersActedOn()) {
    return;
  }
  OnShareCheckResponse(success, std::move(body), controller_, steam_id_);
}

}  // namespace lendwatch
