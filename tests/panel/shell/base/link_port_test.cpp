// The link port: subscriptions hear exactly their ids in the order they
// were made, end with their object (also while a message is being handed
// out), may outlive the port, and the free functions reach the registered
// port or nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/recording_link_port.h"
#include "shell/base/link_port.h"

namespace {

constexpr int kA = 10;
constexpr int kB = 20;
constexpr int kC = 30;

// Handlers that note "<name><id>".
class LinkPortTest : public ::testing::Test {
 protected:
  LinkHandler Note(const std::string& name) {
    return
        [this, name](int id, uint32_t, const char*) { heard.push_back(name + std::to_string(id)); };
  }
  RecordingLinkPort m_port;
  std::vector<std::string> heard;
};

TEST_F(LinkPortTest, SubscribersHearTheirIdsInSubscriptionOrder) {
  CLinkSubscription b = m_port.subscribe({kB}, Note("b"));
  CLinkSubscription every = m_port.subscribe({CLinkPort::kEveryMessage}, Note("*"));
  CLinkSubscription ab = m_port.subscribe({kA, kB}, Note("ab"));
  for (int id : {kA, kB, kC}) m_port.dispatch(id, 0, nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"*10", "ab10", "b20", "*20", "ab20", "*30"}));
}

TEST_F(LinkPortTest, ASubscriptionEndsWithItsObjectAndMovesWithIt) {
  auto owner = std::make_unique<CLinkSubscription>(m_port.subscribe({kA}, Note("gone")));
  CLinkSubscription reset = m_port.subscribe({kA}, Note("reset"));
  CLinkSubscription over = m_port.subscribe({kA}, Note("over"));
  CLinkSubscription moved = m_port.subscribe({kA}, Note("moved"));
  CLinkSubscription target;
  target = std::move(moved);
  owner.reset();
  reset.reset();
  over = m_port.subscribe({kA}, Note("new"));
  moved.reset();  // holds nothing any more
  m_port.dispatch(kA, 0, nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"moved10", "new10"}));
}

TEST_F(LinkPortTest, HandlersMayEndAndAddSubscriptionsWhileAMessageIsHandedOut) {
  CLinkSubscription self;
  CLinkSubscription later;
  CLinkSubscription added;
  self = m_port.subscribe({kA}, [&](int id, uint32_t, const char*) {
    heard.push_back("self" + std::to_string(id));
    later.reset();  // ends the one after it: it does not hear this message
    added = m_port.subscribe({kA}, Note("added"));
    self.reset();  // ends itself while it runs
    heard.push_back("still running");
  });
  later = m_port.subscribe({kA}, Note("later"));
  m_port.dispatch(kA, 0, nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"self10", "still running"}));
  heard.clear();
  m_port.dispatch(kA, 0, nullptr);
  EXPECT_EQ(heard, std::vector<std::string>{"added10"}) << "a new one hears the next message";
}

TEST_F(LinkPortTest, TheOwnerOfThePortMayGoWhileAMessageIsHandedOut) {
  auto port = std::make_unique<RecordingLinkPort>();
  CLinkSubscription first =
      port->subscribe({kA}, [&](int, uint32_t, const char*) { port.reset(); });
  CLinkSubscription second = port->subscribe({kA}, Note("second"));
  port->dispatch(kA, 0, nullptr);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(heard, std::vector<std::string>{"second10"});
  // The subscriptions outlive the port; ending them is harmless.
  first.reset();
}

TEST_F(LinkPortTest, FreeFunctionsReachTheRegisteredPortOrNothing) {
  EXPECT_EQ(LinkSend(kA), 0);
  EXPECT_EQ(LinkSendFile("quarzel_abi.ini"), 0);
  CLinkSubscription none = LinkSubscribe({kA}, Note("none"));
  SetLinkPort(&m_port);
  m_port.dispatch(kA, 0, nullptr);
  EXPECT_TRUE(heard.empty());
  const char payload[] = "xyz";
  EXPECT_EQ(LinkSend(kB, 3, payload), 1);
  EXPECT_EQ(LinkSendFile("quarzel_abi.ini"), 1);
  CLinkSubscription some = LinkSubscribe({kA}, Note("some"));
  m_port.dispatch(kA, 0, nullptr);
  SetLinkPort(nullptr);
  EXPECT_EQ(m_port.messages, (std::vector<std::pair<int, std::string>>{{kB, "xyz"}}));
  EXPECT_EQ(m_port.files, std::vector<std::string>{"quarzel_abi.ini"});
  EXPECT_EQ(heard, std::vector<std::string>{"some10"});
}

}  // namespace
