#include "Ask.h"

#include <charconv>
#include <future>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "SimHost.h"
#include "config/Config.h"
#include "screening/Screening.h"
#include "screening/ShareVerdict.h"

namespace {

using nlohmann::json;

struct Reply {
  bool success = false;
  std::string body;
};

SteamId ParseSteamId(const std::string& text) {
  SteamId id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw AskError(fmt::format("\"{}\" is not a Steam ID", text));
  }
  return id;
}

std::string ReadApiKey(const std::string& path) {
  json config;
  try {
    ParseConfigFile(path, config);
    return config.at("APIKey").get<std::string>();
  } catch (const json::exception& error) {
    throw AskError(fmt::format("{}: no usable \"APIKey\": {}", path, error.what()));
  } catch (const std::runtime_error&) {
    throw AskError(path + ": cannot be opened");
  }
}

// The plugin's own reading of an answer.
std::string Verdict(const Reply& reply) {
  if (!reply.success) {
    return "no answer";
  }
  if (IsRefusedAnswer(reply.body)) {
    return "key refused";
  }
  try {
    const SteamId lender = ReadLender(reply.body);
    return lender == 0 ? "not lent" : fmt::format("lent (lender {})", lender);
  } catch (const std::exception&) {
    return "unreadable answer";
  }
}

std::future<Reply> SendCheck(const std::string& key, SteamId id) {
  auto promise = std::make_shared<std::promise<Reply>>();
  std::future<Reply> reply = promise->get_future();
  const bool taken = API::Requests::Get().CreateGetRequest(
      fmt::format(ShareCheckUrlTemplate, key, id),
      [promise](bool success, std::string body) {
        promise->set_value(Reply{success, std::move(body)});
      },
      {});
  if (!taken) {
    promise->set_value(Reply{});
  }
  return reply;
}

}  // namespace

void Ask(const AskOptions& options) {
  std::vector<SteamId> ids;
  for (const std::string& text : options.steam_ids) {
    ids.push_back(ParseSteamId(text));
  }
  const std::string key = ReadApiKey(options.config_file);
  sim::RequestSettings settings;
  if (!options.connect_to.empty()) {
    settings.connect_to = "::" + options.connect_to;
  }
  settings.ca_file = options.ca_file;
  sim::ConfigureRequests(settings);
  std::vector<std::future<Reply>> replies;
  for (const SteamId id : ids) {
    replies.push_back(SendCheck(key, id));
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    fmt::print("{}: {}\n", ids[i], Verdict(replies[i].get()));
  }
  sim::StopRequests();
}
