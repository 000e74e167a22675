// Fuzzes GameString from arbitrary UTF-16: the input's bytes are the code
// units, zero units included. The first byte chooses whether the game
// allocator yields no storage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "host/GameString.h"
#include "hosts/recording/RecordingHost.h"

namespace {

std::vector<ArkApi::WideChar> Units(const std::uint8_t* data,
                                    std::size_t size) {
  // The extra zero unit ends the text even when the input holds no zero, so the constructor and
  // the search in CheckRecord both stop inside the vector. Five bytes give three units: two from
  // the input, then the terminator; the odd last byte is dropped.
  std::vector<ArkApi::WideChar> units(size / 2 + 1, 0);
  std::memcpy(units.data(), data, size / 2 * 2);
  return units;
}

void CheckRecord(const GameString& record,
                 const std::vector<ArkApi::WideChar>& units) {
  // The text ends at its first zero unit, so the record must hold nothing of the units after it:
  // 0x41, 0, 0x42 has length 1.
  const auto length = static_cast<std::size_t>(
      std::find(units.begin(), units.end(), 0) - units.begin());
  if (length == 0) {
    fuzz::Require(record.Text == nullptr && record.Count == 0 &&
                      record.Capacity == 0,
                  "an empty text took storage");
    return;
  }
  fuzz::Require(record.Count == static_cast<std::int32_t>(length + 1),
                "Count is not the length plus the terminator");
  const std::int64_t count = record.Count;
  // A count of 5 grows to 5 + 15 / 8 + 16 = 22, while counts up to 4 take 4. The sum is 64-bit so
  // that 3 * count cannot overflow before the result is capped at the int32 maximum.
  const std::int64_t grown = count <= 4 ? 4 : count + 3 * count / 8 + 16;
  fuzz::Require(record.Capacity == std::min<std::int64_t>(
                                       grown, std::numeric_limits<std::int32_t>::max()),
                "Capacity does not follow the growth rule");
  fuzz::Require(record.Capacity >= record.Count, "Capacity below Count");
  fuzz::Require(std::equal(units.begin(), units.begin() + length + 1,
                           record.Text),
                "the units or their terminator were not copied");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool allocator_fails = (data[0] & 1) != 0;
  const auto units = Units(data + 1, size - 1);

  recording_host::Host& host = recording_host::Host::Get();
  host.Reset();
  if (allocator_fails) {
    host.Fail(recording_host::Op::Malloc, recording_host::Failure::Null);
  }
  try {
    // The record lives only inside the try block, so its storage is given back before the memory
    // balance is checked.
    const GameString record(units.data());
    CheckRecord(record, units);
  } catch (const std::bad_alloc&) {
    // The reverse is not required: an empty text takes no storage, so it succeeds even with a
    // failing allocator.
    fuzz::Require(allocator_fails, "bad_alloc from a working allocator");
  }
  fuzz::RequireBalancedGameMemory(host);
  host.Reset();
  return 0;
}
