// The largest answer body a host's request service takes. A larger body is a
// strange answer, not a share-check verdict: the transfer then fails, and the
// handler gets success false. The admin tool's ask keeps to the same bound,
// so that it says what the plugin would meet.
#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t kLargestAnswerBody = std::size_t{1} << 20;  // 1 MiB

// A libcurl write callback (CURLOPT_WRITEFUNCTION) that appends the `count`
// items of `size` bytes at `data` to the std::string at `body_address`, or
// stops the transfer, by taking none of them, once the body would pass
// kLargestAnswerBody. Returns the bytes taken.
inline std::size_t AppendBoundedBody(char* data, std::size_t size, std::size_t count,
                                     void* body_address) {
  auto& body = *static_cast<std::string*>(body_address);
  const std::size_t bytes = size * count;
  if (body.size() + bytes > kLargestAnswerBody) {
    return 0;
  }
  body.append(data, bytes);
  return bytes;
}
