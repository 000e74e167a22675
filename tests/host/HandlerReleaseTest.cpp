// The Linux host lets go of its copy of each completion handler right after
// calling it, before the next handler of the same delivery runs: whatever
// the plugin's closure holds (its count of checks still pending, which its
// unload waits on) goes at once, not when the batch ends.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/common/Game.h"
#include "hosts/linux/Requests.h"

namespace {

// Says when the last copy of a handler, which holds it, goes.
struct Held {
  Held(int number, std::vector<std::string>& said) : number(number), said(said) {}
  ~Held() { said.push_back("released " + std::to_string(number)); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  int number;
  std::vector<std::string>& said;
};

TEST(HandlerReleaseTest, EachCopyIsReleasedRightAfterItsCall) {
  constexpr int kRequests = 3;
  linux_host::ConfigureRequests(linux_host::RequestSettings{});
  host_common::BecomeGameThread();
  std::vector<std::string> said;
  for (int i = 0; i < kRequests; ++i) {
    auto held = std::make_shared<Held>(i, said);
    // A scheme the service refuses: each request fails at once, offline.
    ASSERT_TRUE(API::Requests::Get().CreateGetRequest(
        "ftp://127.0.0.1/",
        [held](bool, std::string) {
          held->said.push_back("called " + std::to_string(held->number));
        },
        {}));
  }
  // Completes every request without delivering one: one batch of all.
  linux_host::StopRequests();
  ASSERT_EQ(said, std::vector<std::string>{});
  EXPECT_EQ(linux_host::DeliverCompletedRequests(), kRequests);
  ASSERT_EQ(said.size(), std::size_t{2 * kRequests});
  for (std::size_t call = 0; call < said.size(); call += 2) {
    const std::string number = said[call].substr(said[call].find(' ') + 1);
    EXPECT_EQ(said[call], "called " + number) << call;
    EXPECT_EQ(said[call + 1], "released " + number) << call;
  }
}

}  // namespace
