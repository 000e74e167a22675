#include "common/Handlers.h"

#include <utility>

namespace hosts {

void CallAndRelease(API::Requests::Callback& handler, bool success,
                    std::string body) {
  handler(success, std::move(body));
  handler = nullptr;
}

}  // namespace hosts
