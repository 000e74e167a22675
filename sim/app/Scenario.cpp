/*
 * Turns a scenario file into a Scenario, checking each value's type and range before converting
 * it. ReadScenario parses the file and ReadDocument walks it from the top down, handing each
 * reader the place it stands at, such as "players[2].answer", for its messages. The first Fault
 * ends the walk, and ReadScenario rethrows it, like a JSON error, as a ScenarioError that starts
 * with the path. No partly read scenario gets out.
 */
#include "Scenario.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Raised while walking the document; ReadScenario adds the file's name.
class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses unknown keys, so that a misspelt optional key such as "leave" raises instead of quietly
// leaving the default in place.
void RequireOnlyKeys(const json& object, const std::string& where,
                     std::initializer_list<const char*> keys) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* expected : keys) {
      known = known || key == expected;
    }
    if (!known) {
      throw Fault(fmt::format("{} has an unknown key \"{}\"", where, key));
    }
  }
}

std::chrono::milliseconds ReadDelay(const json& answer, const std::string& where) {
  const auto delay = answer.find("delay_ms");
  if (delay == answer.end()) {
    return std::chrono::milliseconds(0);
  }
  // The request service gives up after a few seconds; a longer delay
  // would only keep the stand-in's thread, and the session's end, waiting.
  constexpr std::uint64_t kLongestDelayMs = 30000;
  // The type test comes first because get would convert other numbers without complaint. -1 and
  // 5.0 are refused, 30000 passes and 30001 does not.
  if (!delay->is_number_unsigned() || delay->get<std::uint64_t>() > kLongestDelayMs) {
    throw Fault(fmt::format("{}.delay_ms must be an integer from 0 to {}", where,
                            kLongestDelayMs));
  }
  return std::chrono::milliseconds(delay->get<std::uint64_t>());
}

standin::Answer ReadAnswer(const json& answer, const std::string& where) {
  if (!answer.is_object()) {
    throw Fault(where + " must be an object");
  }
  RequireOnlyKeys(answer, where,
                  {"lender", "status", "body", "fail", "cut_after", "delay_ms"});
  // Counts how many of the three exclusive keys are there. None is fine and leaves the answer's
  // defaults, as long as "body" does not stand alone.
  const int kinds = int(answer.contains("lender")) +
                    int(answer.contains("status")) + int(answer.contains("fail"));
  if (kinds > 1) {
    throw Fault(where + " may hold only one of \"lender\", \"status\", \"fail\"");
  }
  standin::Answer made;
  made.delay = ReadDelay(answer, where);
  if (const auto lender = answer.find("lender"); lender != answer.end()) {
    if (!lender->is_string()) {
      throw Fault(where + ".lender must be a string");
    }
    // Builds the body in compact form, which fixes its size for the cut_after check below: lender
    // "0" gives {"response":{"lender_steamid":"0"}}, 35 bytes. The string's content is not
    // checked.
    made.body = json{{"response", {{"lender_steamid", *lender}}}}.dump();
  } else if (const auto status = answer.find("status"); status != answer.end()) {
    if (!status->is_number_unsigned() || *status < 100 || *status > 599) {
      throw Fault(where + ".status must be an HTTP status from 100 to 599");
    }
    made.status = status->get<int>();
    // A missing "body" becomes an empty one, while an explicit null is refused by the string test.
    const json body = answer.value("body", json(""));
    if (!body.is_string()) {
      throw Fault(where + ".body must be a string");
    }
    made.body = body.get<std::string>();
  } else if (const auto fail = answer.find("fail"); fail != answer.end()) {
    // JSON values of different types never compare equal, so 1 and "true" are refused along with
    // false.
    if (*fail != true) {
      throw Fault(where + ".fail must be true");
    }
    made.fail = true;
  } else if (answer.contains("body")) {
    throw Fault(where + ".body needs a \"status\"");
  }
  // Runs after the branches above because the limit is the size of the finished body. For a body
  // of 35 bytes, 0 to 34 are accepted; for an empty body no value is, not even 0.
  if (const auto cut = answer.find("cut_after"); cut != answer.end()) {
    if (made.fail || !cut->is_number_unsigned() ||
        cut->get<std::uint64_t>() >= made.body.size()) {
      throw Fault(fmt::format("{}.cut_after must be a number of bytes below the body's "
                              "{}, without \"fail\"", where, made.body.size()));
    }
    // Set only after the test above, which takes made.fail to mean that "fail" was given. The
    // session table looks at this flag alone and so shows a cut answer as "no answer".
    made.fail = true;
    made.cut_after = cut->get<std::size_t>();
  }
  return made;
}

ScenarioPlayer ReadPlayer(const json& player, const std::string& where) {
  if (!player.is_object()) {
    throw Fault(where + " must be an object");
  }
  RequireOnlyKeys(player, where, {"steamid", "controller", "answer", "leaves"});
  ScenarioPlayer made;
  const auto steam_id = player.find("steamid");
  // The ID must be a bare number: a quoted one is refused. Two players may share an ID, and
  // nothing here rejects that.
  if (steam_id == player.end() || !steam_id->is_number_unsigned()) {
    throw Fault(where + ".steamid must be an unsigned integer");
  }
  made.steam_id = steam_id->get<SteamId>();
  // Optional keys change `made` only when present; otherwise the defaults of ScenarioPlayer stand.
  if (const auto controller = player.find("controller"); controller != player.end()) {
    if (!controller->is_boolean()) {
      throw Fault(where + ".controller must be true or false");
    }
    made.controller = controller->get<bool>();
  }
  if (const auto answer = player.find("answer"); answer != player.end()) {
    made.answer = ReadAnswer(*answer, where + ".answer");
  }
  if (const auto leaves = player.find("leaves"); leaves != player.end()) {
    // Any other value raises, false included; a player who stays is written by leaving the key
    // out.
    if (*leaves != "before_answer") {
      throw Fault(where + ".leaves must be \"before_answer\"");
    }
    made.leaves_before_answer = true;
  }
  return made;
}

// A missing key means "after_answers". A value that is not a string equals neither name and so
// ends at the throw.
UnloadMoment ReadUnload(const json& scenario) {
  const auto unload = scenario.find("unload");
  if (unload == scenario.end() || *unload == "after_answers") {
    return UnloadMoment::kAfterAnswers;
  }
  if (*unload == "while_pending") {
    return UnloadMoment::kWhilePending;
  }
  throw Fault("\"unload\" must be \"after_answers\" or \"while_pending\"");
}

sim::HandlerThread ReadHandlerThread(const json& scenario) {
  const auto thread = scenario.find("handler_thread");
  if (thread == scenario.end() || *thread == "game") {
    return sim::HandlerThread::kGame;
  }
  if (*thread == "service") {
    return sim::HandlerThread::kService;
  }
  throw Fault("\"handler_thread\" must be \"game\" or \"service\"");
}

Scenario ReadDocument(const json& document) {
  if (!document.is_object()) {
    throw Fault("the top level must be an object");
  }
  RequireOnlyKeys(document, "the top level",
                  {"players", "unload", "handler_thread"});
  const auto players = document.find("players");
  // The array must be there but may be empty, which gives a session without players.
  if (players == document.end() || !players->is_array()) {
    throw Fault("\"players\" must be an array");
  }
  Scenario scenario;
  for (std::size_t i = 0; i < players->size(); ++i) {
    // The index in the message counts from 0, as the session table numbers its players.
    scenario.players.push_back(
        ReadPlayer((*players)[i], fmt::format("players[{}]", i)));
  }
  scenario.unload = ReadUnload(document);
  scenario.handler_thread = ReadHandlerThread(document);
  return scenario;
}

}  // namespace

Scenario ReadScenario(const std::string& path) {
  // Tested before opening, since some systems open a folder as a stream and fail only on reading,
  // which would then be reported as bad JSON.
  if (std::filesystem::is_directory(path)) {
    throw ScenarioError(path + ": is a folder, not a scenario file");
  }
  std::ifstream file(path);
  if (!file.is_open()) {
    throw ScenarioError(path + ": cannot open the scenario file");
  }
  try {
    // The whole file must be one JSON document: an empty file, or text after the closing brace,
    // raises a parse error.
    return ReadDocument(json::parse(file));
  } catch (const json::exception& error) {
    throw ScenarioError(fmt::format("{}: not valid JSON: {}", path, error.what()));
  } catch (const Fault& fault) {
    throw ScenarioError(fmt::format("{}: {}", path, fault.what()));
  }
}
