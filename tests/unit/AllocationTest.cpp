// Allocations of the screening, of the shown body of an unreadable answer
// and of the freeing of the host's handler copy, counted by a replaced
// operator new: this file is its own test program so that the count covers
// nothing else. Each suite starts with the name of the unit it tests.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/Config.h"
#include "plugin/PendingChecks.h"
#include "plugin/Plugin.h"
#include "plugin/ShownText.h"
#include "screening/Screening.h"
#include "tests/support/ReplacedAllocator.h"
#include "tests/unit/PluginFixture.h"
#include "tests/unit/Samples.h"

using lendwatch::Config;
using lendwatch::PendingShareCheckCount;
using lendwatch::ScreenJoiningPlayer;
using lendwatch::ShownText;

namespace {
std::atomic<long> allocations{0};
// While set, every freeing records the pending count it sees.
std::atomic<bool> watch_frees{false};
std::vector<int> pending_at_free;

}  // namespace

bool replaced_allocator::Allocating() noexcept {
  ++allocations;
  return true;
}

void replaced_allocator::Freeing() noexcept {
  if (watch_frees.exchange(false)) {
    pending_at_free.push_back(PendingShareCheckCount());
    watch_frees = true;
  }
}

namespace {

class ScreeningAllocationTest : public PluginFixture {
 protected:
  // Allocations of one screening of a player found last on a whitelist
  // after `names` long strings, which a copy of the list would allocate.
  long AllocationsToScreen(int names) {
    auto whitelist = nlohmann::json::array();
    for (int i = 0; i < names; ++i) {
      whitelist.push_back("a player known by name only, number " +
                          std::to_string(i));
    }
    whitelist.push_back(kPlayer);
    Config = {{"APIKey", "k"}, {"Whitelist", whitelist}};
    recording_host::Controller* player = host.Join(kPlayer);
    ScreenJoiningPlayer(player);  // the host's records grow here
    host.calls.clear();
    const long before = allocations;
    ScreenJoiningPlayer(player);
    return allocations - before;
  }

  // Allocations of one screening of a player who is not whitelisted, with
  // the API key `api_key`, which a copy of the key would allocate when long.
  long AllocationsToRequest(const std::string& api_key) {
    Config = {{"APIKey", api_key}};
    recording_host::Controller* player = host.Join(kPlayer);
    ScreenJoiningPlayer(player);  // the host's records grow here
    host.Release(0);
    host.requests.clear();
    host.calls.clear();
    const long before = allocations;
    ScreenJoiningPlayer(player);
    return allocations - before;
  }
};

TEST_F(ScreeningAllocationTest, WhitelistIsSearchedWhereItStandsInConfig) {
  const long short_list = AllocationsToScreen(1);
  const long long_list = AllocationsToScreen(1000);
  EXPECT_EQ(long_list, short_list);
  EXPECT_EQ(host.RequestCount(), 0u);
}

TEST_F(ScreeningAllocationTest, ApiKeyIsReadWhereItStandsInConfig) {
  const long short_key = AllocationsToRequest("k");
  const long long_key = AllocationsToRequest(std::string(64, 'K'));
  EXPECT_EQ(long_key, short_key);
  EXPECT_EQ(host.RequestCount(), 1u);
}

// The error line about an unreadable answer is written when memory may have
// run out, so showing its body takes none, however long and hostile it is.
TEST(ShownTextAllocationTest, BodyIsShownWithoutTakingMemory) {
  for (const std::string& body :
       {std::string(1 << 20, 'x'), std::string(1 << 20, '\n'),
        std::string(1 << 20, '\xff')}) {
    const long before = allocations;
    const ShownText shown(body);
    EXPECT_EQ(allocations - before, 0);
    EXPECT_GT(shown.Text().size(), ShownText::kBound);
  }
}

// Unload may unmap the library as soon as the count reaches 0, so the
// host's copy must count until its storage is freed, not only until its
// destructor has run.
class PendingChecksAllocationTest : public PluginFixture {};

TEST_F(PendingChecksAllocationTest, HostsCopyCountsAsPendingUntilItsStorageIsFreed) {
  Config = {{"APIKey", "k"}};
  ScreenJoiningPlayer(host.Join(kPlayer));
  ASSERT_EQ(PendingShareCheckCount(), 1);
  pending_at_free.reserve(8);
  watch_frees = true;
  host.Release(0);
  watch_frees = false;
  EXPECT_EQ(pending_at_free, std::vector<int>{1});
  EXPECT_EQ(PendingShareCheckCount(), 0);
}

}  // namespace
