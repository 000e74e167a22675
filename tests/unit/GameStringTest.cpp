// The game's wide-string record: its counts, the growth rule, and its
// storage in game memory, also when errors pass.
#include "host/GameString.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/PluginFixture.h"

// Whether a sanitizer's build runs the tests (its build is unoptimised).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define LENDWATCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define LENDWATCH_SANITIZED 1
#endif
#endif

namespace {

using recording_host::Failure;
using recording_host::Op;
using recording_host::Wide;

struct Sizes {
  std::size_t units;
  std::int32_t count;
  std::int32_t capacity;
};

class GameStringTest : public PluginFixture {};

class GameStringSizeTest : public PluginFixture,
                           public ::testing::WithParamInterface<Sizes> {};

TEST_P(GameStringSizeTest, CountCapacityAndStorage) {
  const Sizes& sizes = GetParam();
  ArkApi::WideString text;
  for (std::size_t i = 0; i < sizes.units; ++i) {
    text += ArkApi::WideChar(u'a' + i % 26);
  }
  {
    const GameString message(text.c_str());
    EXPECT_EQ(message.Count, sizes.count);
    EXPECT_EQ(message.Capacity, sizes.capacity);
    if (sizes.units == 0) {
      EXPECT_EQ(message.Text, nullptr);
      EXPECT_TRUE(host.malloc_sizes.empty());
    } else {
      ASSERT_NE(message.Text, nullptr);
      EXPECT_EQ(ArkApi::WideString(message.Text, sizes.units), text);
      EXPECT_EQ(message.Text[sizes.units], 0);
      EXPECT_EQ(host.malloc_sizes,
                std::vector<std::size_t>{std::size_t(sizes.capacity) * 2});
      EXPECT_EQ(host.malloc_alignments, std::vector<std::uint32_t>{0});
    }
  }
  EXPECT_EQ(host.frees, sizes.units == 0 ? 0 : 1);
  EXPECT_EQ(host.CountOf("FMemory.Realloc"), 0);
}

INSTANTIATE_TEST_SUITE_P(, GameStringSizeTest,
                         ::testing::Values(Sizes{0, 0, 0}, Sizes{1, 2, 4},
                                           Sizes{3, 4, 4}, Sizes{4, 5, 22},
                                           Sizes{5, 6, 24}, Sizes{51, 52, 87}));

TEST(GameStringGrownCapacityTest, FollowsTheGamesGrowthRule) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t count, capacity, grown;
  };
  for (const Case& c : {Case{0, 0, 4}, Case{4, 0, 4}, Case{5, 0, 22},
                        Case{3, 4, 20}, Case{1, 1, 17}, Case{52, 0, 87},
                        Case{1'561'806'277, 0, kMax - 1},
                        Case{1'561'806'278, 0, kMax}, Case{kMax, 0, kMax}}) {
    SCOPED_TRACE(::testing::Message() << c.count << "/" << c.capacity);
    EXPECT_EQ(GrownCapacity(c.count, c.capacity), c.grown);
  }
}

TEST_F(GameStringTest, TakesTheTextUpToItsFirstZeroUnit) {
  const ArkApi::WideString text = Wide(std::string("ab\0cd", 5));
  const GameString message(text.c_str());
  EXPECT_EQ(message.Count, 3);
  EXPECT_EQ(ArkApi::WideString(message.Text), Wide("ab"));
}

TEST_F(GameStringTest, FreesItsStorageWhenAnErrorPasses) {
  EXPECT_THROW(
      {
        const GameString message(Wide("abc").c_str());
        throw std::runtime_error("later step failed");
      },
      std::runtime_error);
  EXPECT_EQ(host.malloc_sizes.size(), 1u);
  EXPECT_EQ(host.frees, 1);
}

TEST_F(GameStringTest, RaisesWhenItGetsNoStorage) {
  const ArkApi::WideString text = Wide("abc");
  host.Fail(Op::Malloc, Failure::Null, 1);
  EXPECT_THROW(GameString{text.c_str()}, std::bad_alloc);

  host.Fail(Op::Malloc, Failure::StandardError, 1);
  EXPECT_THROW(GameString{text.c_str()}, std::runtime_error);

  host.missing_functions = {"FMemory.Malloc"};
  try {
    GameString message(text.c_str());
    ADD_FAILURE() << "no error without FMemory.Malloc";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The game has no FMemory.Malloc");
  }
  EXPECT_TRUE(host.live_blocks.empty());
  EXPECT_EQ(host.frees, 0);
}

TEST_F(GameStringTest, LeavesItsStorageWhenTheGameCannotFreeIt) {
  storage_may_stay = true;
  const ArkApi::WideString text = Wide("abc");
  struct Case {
    const char* name;
    void (*arrange)(recording_host::Host&);
  };
  for (const Case& c : {
           Case{"FreeMissing",
                [](recording_host::Host& h) { h.missing_functions = {"FMemory.Free"}; }},
           Case{"LookupRaises",
                [](recording_host::Host& h) {
                  h.Fail(Op::GetAddress, Failure::StandardError, 1);
                }},
           Case{"LookupRaisesNonStandard",
                [](recording_host::Host& h) {
                  h.Fail(Op::GetAddress, Failure::NonStandardError, 1);
                }},
           Case{"FreeRaises",
                [](recording_host::Host& h) {
                  h.Fail(Op::Free, Failure::StandardError, 1);
                }},
       }) {
    SCOPED_TRACE(c.name);
    host.Reset();
    auto message = std::make_unique<GameString>(text.c_str());
    c.arrange(host);
    EXPECT_NO_THROW(message.reset());
    EXPECT_EQ(host.live_blocks.size(), 1u);
  }
}

// A text of 2^31 - 1 units, one more than a game string holds, kept in
// 2 MiB of memory: two 1 MiB files of units mapped 4096 times over.
class LongText {
 public:
  static constexpr std::size_t kUnits = std::size_t{1} << 31;  // with its zero
  static constexpr std::size_t kChunk = std::size_t{1} << 20;  // bytes

  LongText() {
    const std::size_t bytes = kUnits * sizeof(ArkApi::WideChar);
    void* area = mmap(nullptr, bytes, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
      return;
    }
    area_ = static_cast<char*>(area);
    const int units = Chunk(false);
    const int last = Chunk(true);
    bool mapped = units >= 0 && last >= 0;
    for (std::size_t offset = 0; mapped && offset < bytes; offset += kChunk) {
      const int fd = offset + kChunk == bytes ? last : units;
      mapped = mmap(area_ + offset, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED,
                    fd, 0) != MAP_FAILED;
    }
    for (int fd : {units, last}) {
      if (fd >= 0) {
        close(fd);
      }
    }
    ok_ = mapped;
  }
  ~LongText() {
    if (area_ != nullptr) {
      munmap(area_, kUnits * sizeof(ArkApi::WideChar));
    }
  }
  LongText(const LongText&) = delete;
  LongText& operator=(const LongText&) = delete;

  bool ok() const { return ok_; }
  const ArkApi::WideChar* text() const {
    return reinterpret_cast<const ArkApi::WideChar*>(area_);
  }

 private:
  // A file of kChunk bytes of units 'a', its last unit zero when `last`.
  static int Chunk(bool last) {
    const int fd = memfd_create("lendwatch-long-text", 0);
    if (fd < 0) {
      return -1;
    }
    std::vector<ArkApi::WideChar> units(kChunk / sizeof(ArkApi::WideChar), u'a');
    if (last) {
      units.back() = 0;
    }
    const auto size = units.size() * sizeof(ArkApi::WideChar);
    if (write(fd, units.data(), size) != static_cast<ssize_t>(size)) {
      close(fd);
      return -1;
    }
    return fd;
  }

  char* area_ = nullptr;
  bool ok_ = false;
};

// The memory the kernel could give without swapping, from /proc/meminfo's
// MemAvailable; 0 when it does not tell.
std::uint64_t AvailableMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kibibytes = 0;
  while (meminfo >> key >> kibibytes) {
    if (key == "MemAvailable:") {
      return kibibytes * 1024;
    }
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

TEST_F(GameStringTest, RefusesATextBeyondTheCountWithoutStorage) {
#if defined(LENDWATCH_SANITIZED)
  // The refusal comes only once 2^31 - 1 units have been read. Unoptimised,
  // that takes this test alone tens of seconds (ThreadSanitizer also many
  // GiB of shadow memory), and neither sanitizer has anything to check in
  // it: AddressSanitizer takes memory the test mapped itself as addressable,
  // and no other thread reads it. The release build's run proves it all.
  GTEST_SKIP() << "reading a 4 GiB text is for the release build";
#endif
  // The text takes little memory, but the kernel counts every page of it as
  // resident once read: with less than that free, the out-of-memory killer
  // would pick this process.
  constexpr std::uint64_t kNeeded =
      LongText::kUnits * sizeof(ArkApi::WideChar) + (std::uint64_t{1} << 30);
  if (const std::uint64_t available = AvailableMemoryBytes();
      available < kNeeded) {
    GTEST_SKIP() << "reading a 4 GiB text needs " << (kNeeded >> 20)
                 << " MiB of available memory; /proc/meminfo's MemAvailable "
                 << "says " << (available >> 20) << " MiB";
  }
  const LongText long_text;
  if (!long_text.ok()) {
    GTEST_SKIP() << "cannot map a 4 GiB text here";
  }
  EXPECT_THROW(GameString{long_text.text()}, std::length_error);
  EXPECT_TRUE(host.malloc_sizes.empty());
}

}  // namespace
