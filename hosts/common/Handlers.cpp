#include "common/Handlers.h"

#include <utility>

namespace hosts {

void CallAndRelease(API::Requests::Callback& handler, bool success,
                    std::string body) {
  try {
    handler(success, std::move(body));
  } catch (...) {
    // Contained: no error of a handler may end the service's thread.
  }
  handler = nullptr;
}

}  // namespace hosts
