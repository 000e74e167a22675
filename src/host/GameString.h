// The game's wide-string record, and its construction in game memory.
#pragma once

#include <cstdint>

#include "host/ArkApi.h"

// Layout as the game keeps it: the text, then the units in use (terminating
// zero included, 0 when empty), then the units the storage holds. The
// storage comes from the game's allocator, looked up by name at each use.
struct GameString {
  ArkApi::WideChar* Text = nullptr;
  std::int32_t Count = 0;
  std::int32_t Capacity = 0;

  // An empty record, without storage.
  GameString() = default;

  // Copies `text` up to its first zero unit, with a terminating zero, into
  // storage taken from "FMemory.Malloc". An empty text takes no storage.
  // Raises std::length_error when the text does not fit the 32-bit count,
  // std::runtime_error when an allocator function is missing and
  // std::bad_alloc when the allocator yields no storage.
  explicit GameString(const ArkApi::WideChar* text);

  // Releases the storage through "FMemory.Free". Never raises.
  ~GameString();

  GameString(const GameString&) = delete;
  GameString& operator=(const GameString&) = delete;

 private:
  // Makes room for Count units by the game's growth rule.
  void Grow();
};

// The capacity the game's growth rule gives for `count` units in use, from a
// record that holds `capacity` units now.
std::int32_t GrownCapacity(std::int32_t count, std::int32_t capacity);
