#include "common/Handlers.h"

#include <atomic>
#include <utility>

#include "common/Game.h"

namespace {

std::atomic<int> calls{0};
std::atomic<int> calls_off_game_thread{0};

}  // namespace

namespace hosts {

void CallAndRelease(API::Requests::Callback& handler, bool success,
                    std::string body) {
  ++calls;
  if (!OnGameThread()) {
    ++calls_off_game_thread;
  }
  handler(success, std::move(body));
  handler = nullptr;
}

HandlerCalls CountedHandlerCalls() {
  return HandlerCalls{.called = calls.load(),
                      .off_game_thread = calls_off_game_thread.load()};
}

}  // namespace hosts
