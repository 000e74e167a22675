// The largest answer body our hosts' request services take. A larger body
// is a strange answer, not a share-check verdict: the transfer then fails,
// and the handler gets success false. The admin tool's ask keeps to the
// same bound, so that it says what the plugin would meet.
#pragma once

#include <cstddef>

namespace hosts {

inline constexpr std::size_t kLargestAnswerBody = std::size_t{1} << 20;  // 1 MiB

}  // namespace hosts
