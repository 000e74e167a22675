/*
 * Builds game strings in storage from the game's own allocator and gives it back there. The
 * constructor sets Count first, because Grow sizes the storage from it, and copies the text only
 * once Grow has set Text. If Grow raises, Text is still null and no storage is held.
 */
#include "host/GameString.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace {

template <typename Fn>
Fn LookUpAllocator(const char* name) {
  void* address = GetAddress(name);
  if (address == nullptr) {
    throw std::runtime_error(std::string("The game has no ") + name);
  }
  return reinterpret_cast<Fn>(address);
}

std::size_t LengthUpToZero(const ArkApi::WideChar* text) {
  return std::char_traits<ArkApi::WideChar>::length(text);
}

}  // namespace

// Works in 64 bits because 3 * count can pass the 32-bit range, then caps the result. From
// capacity 0, a count of 4 gives 4, and 5 gives 5 + 15 / 8 + 16 = 22.
std::int32_t GrownCapacity(std::int32_t count, std::int32_t capacity) {
  if (capacity == 0 && count <= 4) {
    return 4;
  }
  const std::int64_t grown =
      std::int64_t{count} + 3 * std::int64_t{count} / 8 + 16;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(grown, std::numeric_limits<std::int32_t>::max()));
}

GameString::GameString(const ArkApi::WideChar* text) {
  const std::size_t length = LengthUpToZero(text);
  if (length == 0) {
    return;
  }
  // Leaves one unit of the 32-bit count for the terminating zero.
  if (length > std::size_t{std::numeric_limits<std::int32_t>::max()} - 1) {
    throw std::length_error("The text is too long for a game string");
  }
  Count = static_cast<std::int32_t>(length + 1);
  Grow();
  std::copy(text, text + length, Text);
  Text[length] = 0;
}

GameString::~GameString() {
  if (Text == nullptr) {
    return;
  }
  // A destructor must not raise, and host operations may: when the game
  // cannot free the storage, it can only stay.
  try {
    if (auto free =
            reinterpret_cast<Game::FreeFn>(GetAddress("FMemory.Free"))) {
      free(Text);
    }
  } catch (...) {
  }
}

void GameString::Grow() {
  const std::int32_t capacity = GrownCapacity(Count, Capacity);
  const std::size_t bytes = std::size_t(capacity) * sizeof(ArkApi::WideChar);
  void* storage =
      Text == nullptr
          ? LookUpAllocator<Game::MallocFn>("FMemory.Malloc")(bytes, 0)
          : LookUpAllocator<Game::ReallocFn>("FMemory.Realloc")(Text, bytes);
  if (storage == nullptr) {
    throw std::bad_alloc();
  }
  Text = static_cast<ArkApi::WideChar*>(storage);
  Capacity = capacity;
}
