#include "sim/standin/StandIn.h"

#include <httplib.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "hosts/common/MaskKey.h"

namespace standin {
namespace {

// The path of the share check, as a pattern of the request's path. As
// every HTTP/1.1 server must, it takes the target in absolute form too
// ("https://host/path"), which Wine's WinHTTP sends through a proxy's
// tunnel.
constexpr const char* kSharedGameRoute =
    "(https://[^/]+)?/IPlayerService/IsPlayingSharedGame/v0001/";

// More than the request service's connections, so that every connection it
// keeps alive has a thread, also while answers are held.
constexpr std::size_t kServerThreads = 32;

// How long the server may take to start its loop.
constexpr std::chrono::seconds kStartBound{10};

// A held answer goes at the latest after this, so the server never hangs.
constexpr std::chrono::seconds kLongestHold{30};

// cpp-httplib serves each connection it accepts as one task of its queue,
// from the accept to the close: the tasks running are the connections open.
class ConnectionCounter final : public httplib::ThreadPool {
 public:
  ConnectionCounter(std::atomic<int>& open, std::atomic<int>& most)
      : httplib::ThreadPool(kServerThreads), open_(open), most_(most) {}

  void enqueue(std::function<void()> serve) override {
    httplib::ThreadPool::enqueue([this, serve = std::move(serve)] {
      const int now = ++open_;
      int most = most_.load();
      while (now > most && !most_.compare_exchange_weak(most, now)) {
      }
      serve();
      --open_;
    });
  }

 private:
  std::atomic<int>& open_;
  std::atomic<int>& most_;
};

}  // namespace

StandIn::StandIn(const std::string& host_name,
                 const std::vector<PlannedAnswer>& plan,
                 RequestListener on_request)
    : certificates_(MakeCertificates(host_name)),
      on_request_(std::move(on_request)) {
  for (const PlannedAnswer& planned : plan) {
    plan_[std::to_string(planned.steam_id)].push_back(planned);
    if (planned.held) {
      held_players_.insert(planned.player);
    }
  }
  server_ = std::make_unique<httplib::SSLServer>(certificates_.server.get(),
                                                 certificates_.server_key.get());
  if (!server_->is_valid()) {
    throw std::runtime_error("the stand-in's TLS set-up failed");
  }
  server_->new_task_queue = [this] {
    return new ConnectionCounter(open_connections_, most_connections_);
  };
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(1000000);
  server_->set_keep_alive_timeout(2);
  server_->Get(kSharedGameRoute,
               [this](const httplib::Request& request,
                      httplib::Response& response) { Serve(request, response); });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) {
    throw std::runtime_error("the stand-in cannot bind a loopback port");
  }
  serving_ = std::thread([this] { server_->listen_after_bind(); });
  WaitUntilServing();
}

// cpp-httplib ignores a stop() that comes before its loop runs, so the
// stand-in is ready only once the loop does.
void StandIn::WaitUntilServing() {
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      server_->stop();
      serving_.join();
      throw std::runtime_error("the stand-in does not start serving");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The server's stop waits for every request being served, so the delays
// still running end first: the client of a delayed answer has given up by
// now, or gets it at once.
StandIn::~StandIn() {
  {
    std::lock_guard lock(mutex_);
    all_released_ = true;
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  serving_.join();
}

void StandIn::Release(int player) {
  std::lock_guard lock(mutex_);
  held_players_.erase(player);
  released_.notify_all();
}

void StandIn::ReleaseAll() {
  std::lock_guard lock(mutex_);
  all_released_ = true;
  released_.notify_all();
}

void StandIn::Serve(const httplib::Request& request,
                    httplib::Response& response) {
  ++received_;
  const std::optional<PlannedAnswer> planned =
      TakeAnswerFor(request.get_param_value("steamid"));
  on_request_(ReceivedRequest{
      planned ? std::optional<int>(planned->player) : std::nullopt,
      request.get_header_value("Host"), host_common::MaskKey(request.target)});
  const Answer answer = planned ? planned->answer : Answer{};
  if (planned) {
    WaitUntilReleased(planned->player);
  }
  WaitOutDelay(answer.delay);
  ++answered_;
  if (answer.fail) {
    Drop(answer, response);
    return;
  }
  response.status = answer.status;
  if (answer.status >= 300 && answer.status < 400) {
    // A redirect back to the same check, without the key: a client that
    // follows it asks again, and the stand-in sees that second request.
    response.set_header("Location",
                        request.path + "?steamid=" + request.get_param_value("steamid"));
  }
  response.set_content(answer.body, "application/json");
}

// A content provider that gives up ends the connection after the headers
// and what it has sent so far. Closing it before any byte instead would make
// libcurl retry the request on a fresh connection.
void StandIn::Drop(const Answer& answer, httplib::Response& response) {
  if (!answer.cut_after) {
    response.set_chunked_content_provider(
        "application/json", [](std::size_t, httplib::DataSink&) { return false; });
    return;
  }
  response.status = answer.status;
  response.set_content_provider(
      answer.body.size(), "application/json",
      [body = answer.body, cut = *answer.cut_after](std::size_t offset, std::size_t,
                                                    httplib::DataSink& sink) {
        if (offset >= cut) {
          return false;
        }
        return sink.write(body.data() + offset, cut - offset);
      });
}

std::optional<PlannedAnswer> StandIn::TakeAnswerFor(const std::string& steam_id) {
  std::lock_guard lock(mutex_);
  const auto answers = plan_.find(steam_id);
  if (answers == plan_.end() || answers->second.empty()) {
    return std::nullopt;
  }
  PlannedAnswer next = answers->second.front();
  answers->second.erase(answers->second.begin());
  return next;
}

void StandIn::WaitUntilReleased(int player) {
  std::unique_lock lock(mutex_);
  released_.wait_for(lock, kLongestHold, [this, player] {
    return all_released_ || !held_players_.contains(player);
  });
}

void StandIn::WaitOutDelay(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  released_.wait_for(lock, delay, [this] { return stopping_; });
}

}  // namespace standin
