// API::Requests: asynchronous HTTP GET over libcurl's multi interface, on
// one thread of the service's own. At most `max_connections` transfers run
// at once, over connections kept alive for reuse; further requests wait in
// a queue, so a burst of player starts cannot exhaust file descriptors.
// Completion handlers are called on the service's thread, each exactly
// once, and the host's copy is destroyed right after the call. The service
// never logs: a URL carries the API key.
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Plugins.h"
#include "SimHost.h"
#include "common/Handlers.h"
#include "common/HostTime.h"

namespace {

using Callback = API::Requests::Callback;

// A body larger than this is a strange answer, not a share-check verdict;
// the transfer then fails.
constexpr std::size_t kMaxBodyBytes = 1 << 20;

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

std::size_t AppendBody(char* data, std::size_t size, std::size_t count,
                       void* body_address) {
  auto& body = *static_cast<std::string*>(body_address);
  const std::size_t bytes = size * count;
  if (body.size() + bytes > kMaxBodyBytes) {
    return 0;
  }
  body.append(data, bytes);
  return bytes;
}

// A handler whose library has been unloaded can neither be called nor
// destroyed (both run that library's code), so it is kept here for good.
void KeepForever(std::unique_ptr<Callback> handler) {
  static auto* const kept = new std::vector<std::unique_ptr<Callback>>();
  kept->push_back(std::move(handler));
}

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

  void Configure(const sim::RequestSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    curl_slist_free_all(connect_to_);
    connect_to_ = nullptr;
    if (!settings.connect_to.empty()) {
      connect_to_ = curl_slist_append(nullptr, settings.connect_to.c_str());
    }
    const long bound = settings.max_connections;
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, bound);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, bound);
    if (!worker_.joinable() && !stopping_) {
      worker_ = std::thread([this] { Run(); });
    }
  }

  bool Take(const std::string& url, const Callback& callback,
            std::vector<std::string> headers, int owner) {
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->headers = std::move(headers);
    transfer->handler = std::make_unique<Callback>(callback);
    transfer->owner = owner;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || !worker_.joinable()) {
        return false;
      }
      waiting_.push_back(std::move(transfer));
      ++outstanding_;
    }
    curl_multi_wakeup(multi_);
    return true;
  }

  bool WaitUntilIdle(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return outstanding_ == 0; });
  }

  // Closes the connections kept alive too; the service takes no request
  // afterwards.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (worker_.joinable()) {
      worker_.join();
    }
    curl_multi_cleanup(multi_);
  }

  int Discarded() const { return discarded_.load(); }

 private:
  // Waits for network activity only when no transfer has just finished:
  // a finished one frees a place for the next waiting request.
  void Run() {
    while (!StoppedAndDrained()) {
      StartWaitingTransfers();
      int running = 0;
      curl_multi_perform(multi_, &running);
      if (FinishDoneTransfers() == 0) {
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
      }
    }
  }

  void StartWaitingTransfers() {
    std::unique_lock lock(mutex_);
    while (!waiting_.empty() &&
           running_.size() < std::size_t(settings_.max_connections)) {
      std::unique_ptr<Transfer> transfer = std::move(waiting_.front());
      waiting_.pop_front();
      if (!Prepare(*transfer) ||
          curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
        lock.unlock();
        Complete(std::move(transfer), false);
        lock.lock();
        continue;
      }
      running_[transfer->easy] = std::move(transfer);
    }
  }

  // Called with mutex_ held (for the settings).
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
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.body);
    if (connect_to_ != nullptr) {
      curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_);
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
  // TLS failure, time-out, dropped connection) a failure with no body.
  void Complete(std::unique_ptr<Transfer> transfer, bool answered) {
    std::string body = answered ? std::move(transfer->body) : std::string();
    std::unique_ptr<Callback> handler = std::move(transfer->handler);
    const int owner = transfer->owner;
    transfer.reset();
    if (sim::PluginUnloaded(owner)) {
      KeepForever(std::move(handler));
      ++discarded_;
    } else {
      hosts::CallAndRelease(*handler, answered, std::move(body));
    }
    std::lock_guard lock(mutex_);
    --outstanding_;
    idle_.notify_all();
  }

  bool StoppedAndDrained() {
    std::lock_guard lock(mutex_);
    return stopping_ && waiting_.empty() && running_.empty();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  sim::RequestSettings settings_;
  curl_slist* connect_to_ = nullptr;
  std::deque<std::unique_ptr<Transfer>> waiting_;
  int outstanding_ = 0;
  bool stopping_ = false;
  std::thread worker_;
  CURLM* multi_ = nullptr;
  std::map<CURL*, std::unique_ptr<Transfer>> running_;  // the worker's own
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
  const hosts::HostOperationTimer timed;
  const int owner = sim::PluginOwning(__builtin_return_address(0));
  return static_cast<RequestService&>(*this).Take(url, callback,
                                                  std::move(headers), owner);
}

namespace sim {

void ConfigureRequests(const RequestSettings& settings) {
  Service().Configure(settings);
}

bool WaitForRequests(std::chrono::milliseconds bound) {
  return Service().WaitUntilIdle(bound);
}

void StopRequests() { Service().Stop(); }

int HandlersDiscardedAfterUnload() { return Service().Discarded(); }

}  // namespace sim
