// Runs the runtime host's delivery of finished requests (hosts/linux,
// libversion.so, driven through its own controls) as the game thread runs it
// between two player starts, so that callgrind can count its instructions
// (scripts/callgrind.sh). The calls run inside MeasuredCalls, which the
// script names in --toggle-collect; the heap allocations they make and the
// locks they take on this thread are counted here and printed.
//
//   lendwatch-delivery PATH COUNT
//
// PATH is one of
//   baseline          COUNT calls of an empty step: the loop's own cost
//   empty-delivery    COUNT deliveries with no request finished
//   delivered-answer  one delivery of COUNT answers, all finished before it
//                     (a plain HTTP server on the loopback answers them)
// Before the calls, one delivery of each kind runs uncounted (lazy binding,
// first use). Prints, as lendwatch-hotpath does, the locks the counted
// calls took on this thread, none of them the plugin's since all of it is
// the host's work, and the heap allocations they made on it: "PLUGIN HOST
// ALLOCATIONS". Exit 0 when the deliveries called what they should, 1
// otherwise, 2 for bad arguments.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "bench/AllocationCounter.h"
#include "bench/BenchPlugin.h"
#include "bench/LockCounter.h"
#include "bench/MeasuredCalls.h"
#include "hosts/linux/Requests.h"

namespace {

using namespace std::chrono_literals;

std::uint64_t delivered = 0;
std::uint64_t answered = 0;  // handlers called with the server's answer

[[gnu::noinline]] void NothingStep() {}
[[gnu::noinline]] void DeliverStep() {
  delivered += static_cast<std::uint64_t>(linux_host::DeliverCompletedRequests());
}

// What the request service calls: counts an answer with the server's body.
void CountAnswer(bool success, std::string body) {
  if (success && body == bench::kCleanAnswer) {
    ++answered;
  }
}

// Answers every GET with a clean share-check answer, over plain HTTP on a
// loopback port of its own.
class AnswerServer {
 public:
  AnswerServer() {
    server_.Get(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(bench::kCleanAnswer, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the server runs would not end its listening.
    while (port_ > 0 && !server_.is_running()) {
      std::this_thread::sleep_for(1ms);
    }
  }
  ~AnswerServer() {
    server_.stop();
    thread_.join();
  }
  AnswerServer(const AnswerServer&) = delete;
  AnswerServer& operator=(const AnswerServer&) = delete;

  // A share-check URL on this server.
  std::string Url(std::uint64_t steam_id) const {
    return fmt::format(
        "http://127.0.0.1:{}/IPlayerService/IsPlayingSharedGame/v0001/"
        "?key=K&steamid={}&appid_playing=346110",
        port_, steam_id);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

bool Request(const AnswerServer& server, std::uint64_t steam_id) {
  return API::Requests::Get().CreateGetRequest(server.Url(steam_id),
                                               &CountAnswer, {});
}

// Issues `answers` requests and lets every one finish without delivering
// it: stopping the service completes every request it took. One request
// is delivered first, uncounted, as the warm-up of the delivery.
bool FinishRequests(const AnswerServer& server, std::uint64_t answers) {
  if (!Request(server, bench::kFirstId) || !linux_host::WaitForRequests(10s)) {
    return false;
  }
  for (std::uint64_t i = 0; i < answers; ++i) {
    if (!Request(server, bench::kFirstId + 1 + i)) {
      return false;
    }
  }
  linux_host::StopRequests();
  return true;
}

// What counted calls made on this thread.
struct Cost {
  std::uint64_t plugin_locks = 0;
  std::uint64_t host_locks = 0;
  std::uint64_t allocations = 0;
};

// Calls `step` `calls` times inside MeasuredCalls, as the host's work.
Cost Measure(void (*step)(), std::uint64_t calls) {
  const bench::HostWork host;
  const std::uint64_t allocations = bench::HeapAllocations();
  const bench::LockCounts locks = bench::Locks();
  MeasuredCalls(step, calls);
  return {bench::Locks().plugin - locks.plugin, bench::Locks().host - locks.host,
          bench::HeapAllocations() - allocations};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view path = argc == 3 ? argv[1] : "";
  if (path != "baseline" && path != "empty-delivery" &&
      path != "delivered-answer") {
    std::cerr << "usage: lendwatch-delivery PATH COUNT; PATH is one of "
                 "baseline empty-delivery delivered-answer\n";
    return 2;
  }
  const std::uint64_t count = std::stoull(argv[2]);
  const AnswerServer server;
  linux_host::ConfigureRequests(linux_host::RequestSettings{});
  DeliverStep();  // the first empty delivery, not counted
  bool done = true;
  Cost cost;
  if (path == "delivered-answer") {
    done = FinishRequests(server, count);
    const std::uint64_t warmed_up = delivered;
    cost = Measure(&DeliverStep, 1);
    done = done && delivered - warmed_up == count && answered == count + 1;
  } else {
    cost = Measure(path == "baseline" ? &NothingStep : &DeliverStep, count);
    done = delivered == 0;
  }
  linux_host::StopRequests();
  if (!done) {
    std::cerr << path << ": the deliveries did not call what they should\n";
    return 1;
  }
  std::cout << cost.plugin_locks << ' ' << cost.host_locks << ' ' << cost.allocations << '\n';
  return 0;
}
