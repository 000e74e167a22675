#include "hosts/common/Handlers.h"

#include <atomic>
#include <utility>

#include "hosts/common/Game.h"

namespace {

std::atomic<int> calls{0};
std::atomic<int> calls_off_game_thread{0};
thread_local host_common::AnsweredRequest answered;

// Names the request answered on this thread while a handler runs.
class Answering {
 public:
  Answering(SteamId steam_id, int call) { answered = {.steam_id = steam_id, .call = call}; }
  ~Answering() { answered = {}; }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;
};

}  // namespace

namespace host_common {

void CallAndRelease(API::Requests::Callback& handler, bool success,
                    std::string body, SteamId steam_id) {
  const int call = ++calls;
  if (!OnGameThread()) {
    ++calls_off_game_thread;
  }
  {
    const Answering answering(steam_id, call);
    handler(success, std::move(body));
  }
  handler = nullptr;
}

AnsweredRequest RequestAnswered() { return answered; }

HandlerCalls CountedHandlerCalls() {
  return HandlerCalls{.called = calls.load(),
                      .off_game_thread = calls_off_game_thread.load()};
}

}  // namespace host_common
