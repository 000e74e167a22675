#include "sim/app/LineNotes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "hosts/common/Handlers.h"
#include "hosts/common/LogSinks.h"

namespace {

constexpr int kNoPlayer = -1;
// One value per thread, so a line that another thread logs during a start is not put down to the
// starting player, and no lock is needed.
thread_local int starting_player = kNoPlayer;

// What the stand-in gives for a planned answer.
std::string Given(const standin::Answer& answer, std::chrono::milliseconds request_timeout) {
  if (answer.fail) {
    return "the stand-in drops the connection before the answer";
  }
  // A delay equal to the time-out is already late: with 5000 ms, 4999 is in time and 5000 is not.
  // The session table draws the same border.
  if (answer.delay >= request_timeout) {
    return "the stand-in answers after the request's time-out";
  }
  std::string given =
      fmt::format("the stand-in answers HTTP {}, {} bytes", answer.status, answer.body.size());
  if (answer.cut_after) {
    given += fmt::format(" of which it sends {}", *answer.cut_after);
  }
  return given;
}

class LineNotes final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  LineNotes(const Scenario& scenario, const std::string& scenario_file,
            std::chrono::milliseconds request_timeout)
      : players_(scenario.players), scenario_file_(scenario_file),
        request_timeout_(request_timeout) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (!headed_) {
      fmt::print("The session's log lines. The plugin's share checks go over HTTPS to a local "
                 "stand-in of the Steam Web API, which gives the answers {} plans; the lines "
                 "of each answer, or of a start, follow the player they are about:\n",
                 scenario_file_);
      headed_ = true;
    }
    const auto [subject, note] = Subject(msg);
    // The subject, not the note, is compared: two answers in a row for one player are "answer 3"
    // and "answer 4", so each gets its note.
    if (subject != subject_) {
      subject_ = subject;
      fmt::print("{}\n", note);
    }
    // Empties stdio's buffer before the next sink runs, so the note stays ahead of its line even
    // if that sink writes past the buffer.
    std::fflush(stdout);
  }
  void flush_() override {}

 private:
  // What a line is about, and the note that says so: an answer by the
  // number of its handler's call, a start by its player, or the host or the
  // plugin themselves.
  std::pair<std::string, std::string> Subject(const spdlog::details::log_msg& msg) const {
    if (msg.logger_name == host_common::kHostLoggerName) {
      return {"host", "the host:"};
    }
    const host_common::AnsweredRequest answered = host_common::RequestAnswered();
    if (answered.call != 0) {
      return {fmt::format("answer {}", answered.call),
              AnswerNote(answered.steam_id)};
    }
    if (starting_player != kNoPlayer) {
      return {fmt::format("start {}", starting_player),
              fmt::format("{}, at its start:", Player(starting_player))};
    }
    return {"plugin", "the plugin, loading or unloading:"};
  }

  // `index` is not checked, so callers must rule out kNoPlayer first; as a std::size_t it would
  // become a huge index.
  std::string Player(std::size_t index) const {
    return fmt::format("player {} ({})", index, players_[index].steam_id);
  }

  // The players with the Steam ID an answer is for, and what they were
  // planned to get; a Steam ID may come back on a new connection.
  std::string AnswerNote(SteamId steam_id) const {
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < players_.size(); ++i) {
      if (players_[i].steam_id == steam_id && players_[i].controller) {
        notes.push_back(
            fmt::format("{}: {}", Player(i), Given(players_[i].answer, request_timeout_)));
      }
    }
    if (notes.empty()) {
      return fmt::format("Steam ID {}, of no player:", steam_id);
    }
    return fmt::format("{}:", fmt::join(notes, "; or "));
  }

  // Copies, so the sink does not depend on how long the caller keeps its scenario.
  const std::vector<ScenarioPlayer> players_;
  const std::string scenario_file_;
  const std::chrono::milliseconds request_timeout_;
  bool headed_ = false;
  std::string subject_;  // what the last line was about
};

}  // namespace

spdlog::sink_ptr MakeLineNotes(const Scenario& scenario, const std::string& scenario_file,
                               std::chrono::milliseconds request_timeout) {
  return std::make_shared<LineNotes>(scenario, scenario_file, request_timeout);
}

StartingPlayer::StartingPlayer(int player) { starting_player = player; }

// Resets to no player, not to an earlier mark, so these objects must not be nested on a thread.
StartingPlayer::~StartingPlayer() { starting_player = kNoPlayer; }
