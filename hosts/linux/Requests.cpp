// API::Requests: asynchronous HTTP GET over libcurl's multi interface, on
// one thread of the service's own. A request is handed over through a queue
// with a short lock of its own, so the game thread never waits for the
// transfer work. At most `max_connections` transfers run at once, over
// connections kept alive for reuse; further requests wait in a queue, so a
// burst of player starts cannot exhaust file descriptors. A finished
// transfer's handler waits in the queue of completions until the game thread
// delivers it (DeliverCompletedRequests, WaitForRequests), as the threads
// contract of src/host/ArkApi.h requires; each is called exactly once, and
// the host's copy is destroyed right after the call. The game delivers
// between every two starts, mostly with nothing finished: such a delivery
// reads one atomic count and returns, without a lock or an allocation. Only
// the setting HandlerThread::kService has the service's thread call each
// handler as its transfer ends, as a host that breaks the contract would.
// Before a plugin is unloaded, its handlers not yet called are destroyed
// instead (DiscardHandlersOf). The service never logs: a URL carries the
// API key.
#include <curl/curl.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/LargestAnswer.h"
#include "hosts/common/Handlers.h"
#include "hosts/common/HostTime.h"
#include "hosts/common/SteamIdParameter.h"
#include "hosts/linux/Plugins.h"
#include "hosts/linux/Requests.h"

namespace {

using Callback = API::Requests::Callback;

struct Transfer {
  std::string url;
  std::vector<std::string> headers;
  std::unique_ptr<Callback> handler;
  int owner = 0;  // the plugin that handed the request over, or 0
  std::string body;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;

  ~Transfer() {
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(header_list);
  }
};

// A finished request whose handler the game thread has yet to call.
struct Completion {
  int owner = 0;
  SteamId steam_id = 0;  // what the request asked about
  std::unique_ptr<Callback> handler;
  bool success = false;
  std::string body;
};

// An order to let go of every handler of one plugin's transfers, carried
// out on the service's thread between two transfer steps.
struct DiscardOrder {
  int owner = 0;
  std::promise<void> done;
};

class RequestService final : public API::Requests {
 public:
  RequestService() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
  }

  ~RequestService() {
    Stop();
    curl_slist_free_all(connect_to_);
  }

  // The settings are the worker's alone once it runs, so only the first
  // call counts.
  void Configure(const linux_host::RequestSettings& settings) {
    std::lock_guard lock(hand_off_mutex_);
    if (worker_running_ || stopping_) {
      return;
    }
    settings_ = settings;
    if (!settings.connect_to.empty()) {
      connect_to_ = curl_slist_append(nullptr, settings.connect_to.c_str());
    }
    // The cap on connections open at once is the cap on transfers running
    // (StartWaitingTransfers): one that waited inside libcurl instead, for
    // a connection of its own, would spend its time-out there. Idle
    // connections are kept for reuse up to the same number.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, long(settings.max_connections));
    worker_running_ = StartWorker();
  }

  // The hand-off: only the short lock of the hand-off queue, never one the
  // transfer work holds.
  bool Take(const std::string& url, const Callback& callback,
            std::vector<std::string> headers, int owner) {
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->headers = std::move(headers);
    transfer->handler = std::make_unique<Callback>(callback);
    transfer->owner = owner;
    {
      std::lock_guard lock(hand_off_mutex_);
      if (stopping_ || !worker_running_ || discarded_owners_.contains(owner)) {
        return false;
      }
      handed_over_.push_back(std::move(transfer));
      ++outstanding_;
    }
    curl_multi_wakeup(multi_);
    return true;
  }

  // The transfers' handlers go on the service's thread; then those waiting
  // for the game thread, once no delivery is under way.
  void Discard(int owner) {
    auto order = std::make_shared<DiscardOrder>();
    order->owner = owner;
    std::future<void> done = order->done.get_future();
    bool ordered = false;
    {
      std::lock_guard lock(hand_off_mutex_);
      discarded_owners_.insert(owner);
      if (worker_running_) {
        orders_.push_back(std::move(order));
        ordered = true;
      }
    }
    if (ordered) {
      curl_multi_wakeup(multi_);
      done.wait();
    }
    DiscardCompletions(owner);
  }

  // On the game thread: calls the handlers of the requests finished so far.
  // Returns how many it called. The batch swaps places with the queue, so
  // both keep their storage from one delivery to the next.
  int Deliver() {
    if (completions_waiting_.load() == 0) {
      return 0;
    }
    std::lock_guard delivering(delivery_mutex_);
    {
      std::lock_guard lock(completed_mutex_);
      batch_.swap(completed_);
      completions_waiting_.store(0);
    }
    for (Completion& completion : batch_) {
      host_common::CallAndRelease(*completion.handler, completion.success,
                                  std::move(completion.body), completion.steam_id);
      Finished();
    }
    const int called = static_cast<int>(batch_.size());
    batch_.clear();
    return called;
  }

  // On the game thread: delivers completions as they come until every
  // request taken has been completed, or `bound` has passed.
  bool DeliverUntilIdle(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
      Deliver();
      std::unique_lock lock(completed_mutex_);
      const bool ready = completed_changed_.wait_until(lock, deadline, [this] {
        return !completed_.empty() || outstanding_ == 0;
      });
      if (outstanding_ == 0) {
        return true;
      }
      if (!ready) {
        return false;
      }
    }
  }

  // Completes every request taken; closes the connections kept alive too.
  // The service takes no request afterwards.
  void Stop() {
    {
      std::lock_guard lock(hand_off_mutex_);
      if (stopping_) {
        return;
      }
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (worker_started_) {
      pthread_join(worker_, nullptr);
    }
    curl_multi_cleanup(multi_);
  }

  int Discarded() const { return discarded_.load(); }

 private:
  bool StartWorker() {
    worker_started_ = pthread_create(&worker_, nullptr, &RunWorker, this) == 0;
    return worker_started_;
  }

  static void* RunWorker(void* service) {
    static_cast<RequestService*>(service)->Run();
    return nullptr;
  }

  // Waits for network activity only when no transfer has just finished:
  // a finished one frees a place for the next waiting request.
  void Run() {
    while (TakeHandedOver()) {
      StartWaitingTransfers();
      int running = 0;
      curl_multi_perform(multi_, &running);
      if (FinishDoneTransfers() == 0) {
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
      }
    }
  }

  // Moves the requests handed over into the worker's own queue and carries
  // out the discard orders. Returns false once the service stops and
  // nothing is left to complete.
  bool TakeHandedOver() {
    std::vector<std::shared_ptr<DiscardOrder>> orders;
    {
      std::lock_guard lock(hand_off_mutex_);
      while (!handed_over_.empty()) {
        waiting_.push_back(std::move(handed_over_.front()));
        handed_over_.pop_front();
      }
      orders.swap(orders_);
      if (orders.empty() && stopping_ && waiting_.empty() && running_.empty()) {
        worker_running_ = false;
        return false;
      }
    }
    for (const auto& order : orders) {
      DiscardHandlers(order->owner);
      order->done.set_value();
    }
    return true;
  }

  // The transfers go on; only their handlers go, and their answers with
  // them.
  void DiscardHandlers(int owner) {
    const auto discard = [this, owner](Transfer& transfer) {
      if (transfer.owner == owner && transfer.handler != nullptr) {
        transfer.handler.reset();
        ++discarded_;
      }
    };
    for (auto& transfer : waiting_) {
      discard(*transfer);
    }
    for (auto& [easy, transfer] : running_) {
      discard(*transfer);
    }
  }

  void StartWaitingTransfers() {
    while (!waiting_.empty() &&
           running_.size() < std::size_t(settings_.max_connections)) {
      std::unique_ptr<Transfer> transfer = std::move(waiting_.front());
      waiting_.pop_front();
      if (!Prepare(*transfer) ||
          curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
        Complete(std::move(transfer), false);
        continue;
      }
      running_[transfer->easy] = std::move(transfer);
    }
  }

  bool Prepare(Transfer& transfer) {
    transfer.easy = curl_easy_init();
    if (transfer.easy == nullptr) {
      return false;
    }
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     long(settings_.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     long(settings_.total_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBoundedBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.body);
    if (connect_to_ != nullptr) {
      curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_);
      // The entries say where the connections go: a proxy that the
      // machine names (https_proxy) must not carry them elsewhere.
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
    if (!settings_.ca_pem.empty()) {
      curl_blob blob{settings_.ca_pem.data(), settings_.ca_pem.size(),
                     CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (!settings_.ca_file.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.ca_file.c_str());
    }
    for (const std::string& header : transfer.headers) {
      transfer.header_list =
          curl_slist_append(transfer.header_list, header.c_str());
    }
    if (transfer.header_list != nullptr) {
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list);
    }
    return true;
  }

  // Returns how many transfers finished.
  int FinishDoneTransfers() {
    int finished = 0;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) {
        continue;
      }
      CURL* easy = message->easy_handle;
      const bool answered = message->data.result == CURLE_OK;
      curl_multi_remove_handle(multi_, easy);
      const auto entry = running_.find(easy);
      std::unique_ptr<Transfer> transfer = std::move(entry->second);
      running_.erase(entry);
      Complete(std::move(transfer), answered);
      ++finished;
    }
    return finished;
  }

  // An HTTP response of any status is a success; anything else (refused,
  // TLS failure, time-out, dropped connection) a failure with no body. The
  // handler waits for the game thread, which is woken when the queue was
  // empty: it takes the whole queue at each delivery. With
  // HandlerThread::kService it is called here instead. The transfer, its
  // URL with it, goes here, so the game thread frees no text of it.
  void Complete(std::unique_ptr<Transfer> transfer, bool answered) {
    std::string body = answered ? std::move(transfer->body) : std::string();
    Completion completion{.owner = transfer->owner,
                          .steam_id = host_common::SteamIdNumber(transfer->url),
                          .handler = std::move(transfer->handler),
                          .success = answered,
                          .body = std::move(body)};
    transfer.reset();
    if (completion.handler == nullptr) {
      Finished();
      return;
    }
    if (settings_.handler_thread == linux_host::HandlerThread::kService) {
      host_common::CallAndRelease(*completion.handler, completion.success,
                                  std::move(completion.body), completion.steam_id);
      Finished();
      return;
    }
    std::lock_guard lock(completed_mutex_);
    completed_.push_back(std::move(completion));
    completions_waiting_.store(completed_.size());
    if (completed_.size() == 1) {
      completed_changed_.notify_all();
    }
  }

  // Destroys the completions of `owner` that wait for the game thread,
  // uncalled; waits for a delivery under way to end first.
  void DiscardCompletions(int owner) {
    std::lock_guard delivering(delivery_mutex_);
    std::vector<Completion> discarded;
    {
      std::lock_guard lock(completed_mutex_);
      const auto theirs = [owner](const Completion& completion) {
        return completion.owner == owner;
      };
      for (Completion& completion : completed_) {
        if (theirs(completion)) {
          discarded.push_back(std::move(completion));
        }
      }
      std::erase_if(completed_, theirs);
      completions_waiting_.store(completed_.size());
    }
    for (Completion& completion : discarded) {
      completion.handler.reset();
      ++discarded_;
      Finished();
    }
  }

  // One request taken is completed: its handler was called or destroyed.
  // Only the last completion wakes a waiter.
  void Finished() {
    std::lock_guard lock(completed_mutex_);
    if (--outstanding_ == 0) {
      completed_changed_.notify_all();
    }
  }

  // Shared with the threads that hand requests over.
  std::mutex hand_off_mutex_;
  std::deque<std::unique_ptr<Transfer>> handed_over_;
  std::vector<std::shared_ptr<DiscardOrder>> orders_;
  std::set<int> discarded_owners_;
  bool stopping_ = false;
  bool worker_running_ = false;

  // Finished transfers whose handlers wait for the game thread, how many
  // they are (written under completed_mutex_, read without it by a
  // delivery), and the number of requests taken and not completed. That
  // number drops only under completed_mutex_, so a waiter never misses its
  // 0; it grows without the lock. delivery_mutex_ is held while the game
  // thread calls handlers, from batch_.
  std::mutex completed_mutex_;
  std::condition_variable completed_changed_;
  std::vector<Completion> completed_;
  std::atomic<std::size_t> completions_waiting_{0};
  std::atomic<int> outstanding_{0};
  std::mutex delivery_mutex_;
  std::vector<Completion> batch_;

  // The worker's own once it runs.
  linux_host::RequestSettings settings_;
  curl_slist* connect_to_ = nullptr;
  std::deque<std::unique_ptr<Transfer>> waiting_;
  std::map<CURL*, std::unique_ptr<Transfer>> running_;

  pthread_t worker_{};
  bool worker_started_ = false;
  CURLM* multi_ = nullptr;
  std::atomic<int> discarded_{0};
};

RequestService& Service() {
  static RequestService service;
  return service;
}

}  // namespace

API::Requests& API::Requests::Get() { return Service(); }

// The caller's return address tells which library handed the request over.
bool API::Requests::CreateGetRequest(const std::string& url,
                                     const Callback& callback,
                                     std::vector<std::string> headers) {
  const host_common::HostOperationTimer timed;
  const int owner = linux_host::PluginOwning(__builtin_return_address(0));
  return static_cast<RequestService&>(*this).Take(url, callback,
                                                  std::move(headers), owner);
}

namespace linux_host {

void ConfigureRequests(const RequestSettings& settings) {
  Service().Configure(settings);
}

int DeliverCompletedRequests() { return Service().Deliver(); }

bool WaitForRequests(std::chrono::milliseconds bound) {
  return Service().DeliverUntilIdle(bound);
}

void StopRequests() { Service().Stop(); }

int HandlersDiscardedAfterUnload() { return Service().Discarded(); }

void DiscardHandlersOf(int id) { Service().Discard(id); }

}  // namespace linux_host
