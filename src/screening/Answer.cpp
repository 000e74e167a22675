// The reading of a share-check answer, without any host operation: the admin
// tool links it as well as the plugin.
#include <string>

#include <nlohmann/json.hpp>

#include "screening/ShareVerdict.h"

bool IsRefusedAnswer(const std::string& body) {
  return body.empty() || body.find("Forbidden") != std::string::npos;
}

SteamId ReadLender(const std::string& body) {
  const nlohmann::json answer = nlohmann::json::parse(body);
  const nlohmann::json response =
      answer.value("response", nlohmann::json::array());
  if (response.empty()) {
    return 0;
  }
  const std::string lender_text =
      response.value("lender_steamid", std::string("0"));
  return std::stoull(lender_text, nullptr, 10);
}
