/*
 * Checks when an auto-reset event wakes a waiter and how a channel with several senders and one
 * receiver delivers and closes. A receive yields a variant of value or RecvError: Timeout while a
 * sender still exists, Closed once the last is gone. Tests give up a sender by assigning an empty
 * Sender over it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/event.h"

namespace gh {
namespace {

TEST(AutoResetEvent, TenSetsBeforeAWaitWakeItOnce) {
  auto ev = AutoResetEvent::create();
  ASSERT_NE(ev, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(ev->set());
  EXPECT_EQ(ev->wait(0), WaitResult::Signalled);
  // The first wait used up the one signal, so nothing is left of the ten sets.
  EXPECT_EQ(ev->wait(20), WaitResult::TimedOut);
}

TEST(AutoResetEvent, WakesAWaiterOnAnotherThread) {
  auto ev = AutoResetEvent::create();
  std::thread setter([&] { ev->set(); });
  // Passes whichever thread runs first, as a set made before the wait stays pending.
  EXPECT_EQ(ev->wait(5000), WaitResult::Signalled);
  setter.join();
}

TEST(Channel, KeepsOrderAndClosesWhenEverySenderIsGone) {
  auto [tx, rx] = make_channel<int>();
  {
    Sender<int> second = tx;
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(second.send(2));
  }
  EXPECT_EQ(std::get<int>(rx.try_recv()), 1);
  EXPECT_EQ(std::get<int>(rx.recv_for(10)), 2);
  EXPECT_EQ(std::get<RecvError>(rx.try_recv()), RecvError::Timeout);
  tx = Sender<int>();
  EXPECT_EQ(std::get<RecvError>(rx.recv_for(1000)), RecvError::Closed);
}

TEST(Channel, SendingToAGoneReceiverFailsSilently) {
  auto [tx, rx] = make_channel<std::string>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send("select"));
}

TEST(Channel, ManyProducersOneReceiverLoseNothing) {
  auto [tx, rx] = make_channel<int>();
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([tx = tx, t] {
      // Values are unique and dense: thread 2 sends 4000 to 5999, so each value has its own slot
      // in seen.
      for (int i = 0; i < kEach; ++i) tx.send(t * kEach + i);
    });
  }
  // The producers hold copies; unless this one goes too, the loop ends in Timeout instead of
  // Closed.
  tx = Sender<int>();
  std::vector<bool> seen(kThreads * kEach, false);
  int count = 0;
  for (;;) {
    auto r = rx.recv_for(5000);
    if (auto* v = std::get_if<int>(&r)) {
      EXPECT_FALSE(seen[static_cast<size_t>(*v)]);
      seen[static_cast<size_t>(*v)] = true;
      ++count;
    } else {
      EXPECT_EQ(std::get<RecvError>(r), RecvError::Closed);
      break;
    }
  }
  for (auto& p : producers) p.join();
  EXPECT_EQ(count, kThreads * kEach);
}

TEST(Channel, WaitEndsWhenTheLastSenderGoesAway) {
  auto [tx, rx] = make_channel<int>();
  std::thread dropper([t = std::move(tx)]() mutable { t = Sender<int>(); });
  EXPECT_EQ(std::get<RecvError>(rx.recv()), RecvError::Closed);
  dropper.join();
}

}  // namespace
}  // namespace gh
