// A thread with the stack of a Windows server's threads, 1 MiB, for the
// Linux programs that run the plugin's code as a game thread would: code
// run there has no more room than it would have on a Windows server.
#pragma once

#include <functional>

namespace host_common {

// Runs `work` on a new thread with a 1 MiB stack and waits for it to end.
// `work` must not raise. Raises std::system_error when the thread cannot be
// made.
void RunOnOneMebibyteStack(const std::function<void()>& work);

}  // namespace host_common
