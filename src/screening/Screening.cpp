#include "screening/Screening.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "screening/ShareVerdict.h"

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

}  // namespace

bool IsOnWhitelist(const nlohmann::json& whitelist, SteamId steam_id) {
  const nlohmann::json id(steam_id);
  // Entries are nearly always unsigned integers, which compare by value
  // alone; only the other kinds need the JSON library's general equality,
  // which costs several times more per entry on a long whitelist.
  const auto equals_id = [steam_id, &id](const nlohmann::json& entry) {
    const auto* value =
        entry.get_ptr<const nlohmann::json::number_unsigned_t*>();
    return value != nullptr ? *value == steam_id : entry == id;
  };
  // An array, the usual whitelist, is walked over its elements directly: the
  // JSON library's own iterator tests the value's kind at every step.
  if (const auto* entries =
          whitelist.get_ptr<const nlohmann::json::array_t*>()) {
    return std::any_of(entries->begin(), entries->end(), equals_id);
  }
  return std::any_of(whitelist.begin(), whitelist.end(), equals_id);
}

void ScreenJoiningPlayer(APlayerController* controller) {
  if (controller == nullptr) {
    return;
  }
  const SteamId steam_id = ArkApi::IApiUtils::GetSteamIdFromController(controller);
  const nlohmann::json* whitelist = FindWhitelist();
  if (whitelist != nullptr && IsOnWhitelist(*whitelist, steam_id)) {
    return;
  }
  const std::string api_key = Config["APIKey"].get<std::string>();
  API::Requests& requests = API::Requests::Get();
  const API::Requests::Callback handler = BoundShareCheck(controller, steam_id);
  const std::string url = fmt::format(ShareCheckUrlTemplate, api_key, steam_id);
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
