/*
 * std::thread has no setting for the stack size, so this uses pthreads; blocking in the join keeps
 * `work` alive while the new thread uses it.
 */
#include "hosts/common/OneMebibyteStack.h"

#include <pthread.h>

#include <cstddef>
#include <system_error>

namespace host_common {

void RunOnOneMebibyteStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{1} << 20);
  // Captures nothing, so it converts to the plain function pointer pthread_create takes; `work`
  // arrives through the argument.
  const auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, run,
                                     const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    throw std::system_error(created, std::generic_category(),
                            "a thread with a 1 MiB stack");
  }
  pthread_join(thread, nullptr);
}

}  // namespace host_common
