// API::Requests: a request service that answers from the scenario the
// game-server program set, without any network. Requests wait until the
// game thread delivers the answers: it calls each handler and lets go of
// it, as a game's own request service completes on the game thread.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/Handlers.h"
#include "hosts/common/MaskKey.h"
#include "hosts/common/EventLog.h"
#include "hosts/common/SteamIdParameter.h"
#include "hosts/windows/Requests.h"

namespace {

struct Answer {
  bool success = false;
  std::string body;
};

struct PendingRequest {
  std::string url;
  std::string steam_id;
  API::Requests::Callback callback;
};

class RequestService final : public API::Requests {
 public:
  void Take(const std::string& url, const Callback& callback,
            const std::vector<std::string>& headers) {
    const std::string steam_id = host_common::SteamIdParameter(url);
    host_common::RecordEvent({{"event", "request"},
                              {"url", host_common::MaskKey(url)},
                              {"steamid", steam_id},
                              {"headers", headers}});
    std::lock_guard lock(mutex_);
    pending_.push_back(PendingRequest{url, steam_id, callback});
    pending_count_.store(pending_.size());
  }

  void SetAnswer(SteamId steam_id, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[std::to_string(steam_id)] = std::move(answer);
  }

  // On the game thread. The batch swaps places with the queue, so both
  // keep their storage from one delivery to the next.
  void Deliver() {
    if (pending_count_.load() == 0) {
      return;
    }
    {
      std::lock_guard lock(mutex_);
      batch_.swap(pending_);
      pending_count_.store(0);
    }
    for (PendingRequest& request : batch_) {
      Answer answer = AnswerFor(request.steam_id);
      host_common::RecordEvent({{"event", "answer"},
                                {"steamid", request.steam_id},
                                {"success", answer.success}});
      host_common::CallAndRelease(request.callback, answer.success,
                                  std::move(answer.body),
                                  host_common::SteamIdNumber(request.url));
    }
    batch_.clear();
  }

  // Destroys the handlers of the requests not answered yet, uncalled.
  int Discard() {
    std::vector<PendingRequest> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(pending_);
      pending_count_.store(0);
    }
    return static_cast<int>(taken.size());
  }

 private:
  Answer AnswerFor(const std::string& steam_id) const {
    std::lock_guard lock(mutex_);
    const auto answer = answers_.find(steam_id);
    return answer == answers_.end() ? Answer{} : answer->second;
  }

  mutable std::mutex mutex_;
  std::vector<PendingRequest> pending_;
  std::atomic<std::size_t> pending_count_{0};  // written under mutex_
  std::map<std::string, Answer> answers_;
  std::vector<PendingRequest> batch_;  // the game thread's own
};

RequestService& Service() {
  static RequestService service;
  return service;
}

}  // namespace

API::Requests& API::Requests::Get() { return Service(); }

bool API::Requests::CreateGetRequest(const std::string& url,
                                     const Callback& callback,
                                     std::vector<std::string> headers) {
  static_cast<RequestService*>(this)->Take(url, callback, headers);
  return true;
}

namespace windows_host {

void SetAnswer(SteamId steam_id, bool success, std::string body) {
  Service().SetAnswer(steam_id, Answer{success, std::move(body)});
}

void DeliverAnswers() { Service().Deliver(); }

int DiscardPendingRequests() { return Service().Discard(); }

}  // namespace windows_host
