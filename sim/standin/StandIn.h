// A stand-in for the Steam Web API: a TLS server on a free loopback port
// that answers IPlayerService/IsPlayingSharedGame as planned and reports
// every request it receives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/standin/Certificates.h"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

// cpp-httplib listens with a backlog of 5 connections: a client that opens
// more at once sees the rest refused for a second (the SYN is retried).
inline constexpr int kListenBacklog = 4;

struct Answer {
  int status = 200;
  std::string body = R"({"response":{"lender_steamid":"0"}})";
  bool fail = false;  // drop the connection before the answer's end
  // With `fail`: the status and the body's whole length are announced, and
  // only this many bytes of the body are sent. Without, the headers announce
  // no length and no byte of the body follows.
  std::optional<std::size_t> cut_after;
  std::chrono::milliseconds delay{0};
};

// The answer to the next request for `steam_id`; the answers for one Steam
// ID go to its requests in the order planned.
struct PlannedAnswer {
  int player = 0;
  std::uint64_t steam_id = 0;
  Answer answer;
  bool held = false;  // waits for Release(player) or ReleaseAll
};

struct ReceivedRequest {
  std::optional<int> player;  // whose planned answer it got
  std::string host;           // the Host header
  std::string target;         // path and query as received, the key masked
};

class StandIn {
 public:
  using RequestListener = std::function<void(const ReceivedRequest&)>;

  // Makes the certificates for `host_name` and starts serving. Raises
  // std::runtime_error when it cannot.
  StandIn(const std::string& host_name, const std::vector<PlannedAnswer>& plan,
          RequestListener on_request);
  ~StandIn();

  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int port() const { return port_; }
  const std::string& ca_pem() const { return certificates_.ca_pem; }

  // How many requests it has received, and answered (or dropped as
  // planned), so far.
  int received() const { return received_.load(); }
  int answered() const { return answered_.load(); }
  // The most connections it has had open at once so far.
  int most_connections() const { return most_connections_.load(); }

  // Lets the held answers of `player` go.
  void Release(int player);
  // Lets every held answer go, now and from now on.
  void ReleaseAll();

 private:
  void WaitUntilServing();
  void Serve(const httplib::Request& request, httplib::Response& response);
  static void Drop(const Answer& answer, httplib::Response& response);
  std::optional<PlannedAnswer> TakeAnswerFor(const std::string& steam_id);
  void WaitUntilReleased(int player);
  void WaitOutDelay(std::chrono::milliseconds delay);

  Certificates certificates_;
  RequestListener on_request_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::vector<PlannedAnswer>> plan_;  // by Steam ID
  std::set<int> held_players_;
  bool all_released_ = false;
  bool stopping_ = false;  // cuts every planned delay short
  std::atomic<int> received_{0};
  std::atomic<int> answered_{0};
  std::atomic<int> open_connections_{0};
  std::atomic<int> most_connections_{0};
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = -1;
  std::thread serving_;
};

}  // namespace standin
