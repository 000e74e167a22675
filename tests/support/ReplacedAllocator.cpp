#include "tests/support/ReplacedAllocator.h"

#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free themselves; GCC takes their
// free for one that does not match the operator new it sees inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (!replaced_allocator::Allocating()) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  replaced_allocator::Freeing();
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  replaced_allocator::Freeing();
  std::free(block);
}
