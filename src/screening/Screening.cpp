#include "screening/Screening.h"

#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "screening/ShareCheckUrl.h"
#include "screening/ShareVerdict.h"
#include "screening/Whitelist.h"

namespace {

// Config's "Whitelist" where it stands, or null when it has none. Raises the
// JSON library's type error 306 when Config is not an object, as its
// value-with-default lookup does.
const nlohmann::json* FindWhitelist() {
  if (!Config.is_object()) {
    throw nlohmann::json::type_error::create(
        306, fmt::format("cannot use value() with {}", Config.type_name()),
        &Config);
  }
  const auto member = Config.find("Whitelist");
  return member == Config.end() ? nullptr : &*member;
}

// Config's "APIKey" where it stands. Indexing adds a null member when the
// key is absent; a key that is not text raises the JSON library's type error
// 302, as reading it into a string does.
const std::string& ApiKey() {
  const nlohmann::json& key = Config["APIKey"];
  if (const auto* text = key.get_ptr<const std::string*>()) {
    return *text;
  }
  throw nlohmann::json::type_error::create(
      302, fmt::format("type must be string, but is {}", key.type_name()),
      &key);
}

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
  const nlohmann::json* whitelist = FindWhitelist();
  if (whitelist != nullptr && IsOnWhitelist(*whitelist, steam_id)) {
    return;
  }
  const std::string& api_key = ApiKey();
  API::Requests& requests = API::Requests::Get();
  const API::Requests::Callback handler = BoundShareCheck(controller, steam_id);
  const std::string url = ShareCheckUrl(api_key, steam_id);
  requests.CreateGetRequest(url, handler, {});
}

BoundShareCheck::BoundShareCheck(APlayerController* controller,
                                 SteamId steam_id) noexcept
    : controller_(controller), steam_id_(steam_id) {}

void BoundShareCheck::operator()(bool success, std::string body) const {
  if (!ShareChecksActive()) {
    return;
  }
  OnShareCheckResponse(success, std::move(body), controller_, steam_id_);
}
