#include "sim/app/StandInCommand.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "screening/ShareCheckUrl.h"
#include "sim/app/Report.h"
#include "sim/standin/StandIn.h"

using lendwatch::SteamWebApiHost;

namespace {

std::mutex print_mutex;

void PrintRequest(const standin::ReceivedRequest& request) {
  const nlohmann::json line = RequestEvent(request);
  std::lock_guard lock(print_mutex);
  fmt::print("{}\n", line.dump());
  std::fflush(stdout);
}

}  // namespace

void ServeStandIn(const Scenario& scenario, const std::string& ca_out) {
  std::vector<standin::PlannedAnswer> plan;
  // A player without a controller gets an entry too, and `held` keeps its default, because no game
  // plays here that would release an answer.
  for (std::size_t i = 0; i < scenario.players.size(); ++i) {
    plan.push_back(standin::PlannedAnswer{.player = static_cast<int>(i),
                                          .steam_id = scenario.players[i].steam_id,
                                          .answer = scenario.players[i].answer});
  }
  standin::StandIn stand_in(SteamWebApiHost, plan, &PrintRequest);
  std::ofstream ca(ca_out);
  ca << stand_in.ca_pem();
  ca.close();
  // Closing flushes the buffer first, so this one test covers a failed open, write or flush.
  if (!ca) {
    throw std::runtime_error("cannot write the CA certificate to " + ca_out);
  }
  {
    std::lock_guard lock(print_mutex);
    fmt::print("listening on 127.0.0.1:{}\n", stand_in.port());
    std::fflush(stdout);
  }
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
}
