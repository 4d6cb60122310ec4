#include "render/render_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace gh {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A hand-driven clock: the figures depend only on the instants given.
class RenderStatsTest : public ::testing::Test {
 protected:
  Instant t0 = Instant{} + std::chrono::hours(1);
  Instant now = t0;
  RenderStats stats{t0};
  ReportContext context{"Testkarte", 1280, 720, false};

  // One pass: wait_ms waiting, then prepare_ms until drawing, draw_ms more
  // until Present, present_ms in Present.
  void pass(double wait_ms, double prepare_ms, double draw_ms, double present_ms, bool new_frame) {
    const auto d = [](double ms) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)); };
    stats.add_wait(d(wait_ms));
    PassTimes t;
    t.wait_end = now + d(wait_ms);
    t.draw_start = t.wait_end + d(prepare_ms);
    t.present_start = t.draw_start + d(draw_ms);
    t.present_end = t.present_start + d(present_ms);
    stats.add_present(t, new_frame);
    now = t.present_end;
  }
};

TEST_F(RenderStatsTest, ReportsAveragesPerPresentOncePerSecond) {
  pass(10, 1, 2, 1, true);   // pass 14 ms
  pass(20, 3, 4, 2, true);   // pass 29 ms, the longest
  pass(6, 0.5, 0.5, 0.5, false);
  stats.add_wait(milliseconds(30));  // a pass that drew nothing still counts its wait
  stats.add_skipped();

  EXPECT_FALSE(stats.take_report(t0 + milliseconds(999), context).has_value());
  const auto f = stats.take_report(t0 + milliseconds(1000), context);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->adapter_name, "Testkarte");
  EXPECT_DOUBLE_EQ(f->shown_per_second, 2.0);
  EXPECT_EQ(f->skipped, 1u);
  EXPECT_EQ(f->passes, 3u);
  EXPECT_NEAR(f->wait_ms, (10 + 20 + 6 + 30) / 3.0, 1e-6);
  EXPECT_NEAR(f->prepare_ms, (1 + 3 + 0.5) / 3.0, 1e-6);
  EXPECT_NEAR(f->draw_ms, (3 + 6 + 1) / 3.0, 1e-6);  // from drawing to the return of Present
  EXPECT_NEAR(f->present_ms, (1 + 2 + 0.5) / 3.0, 1e-6);
  EXPECT_NEAR(f->longest_pass_ms, 9.0, 1e-6);  // from the end of the wait to the return of Present
  EXPECT_EQ(f->client_width, 1280u);
  EXPECT_EQ(f->client_height, 720u);
  EXPECT_FALSE(f->hdr_output);
}

TEST_F(RenderStatsTest, StartsAgainAfterAReport) {
  pass(5, 1, 1, 1, true);
  ASSERT_TRUE(stats.take_report(t0 + milliseconds(1000), context).has_value());
  // Nothing presented in the next window: averages over n = 1, not a division by 0.
  stats.add_wait(milliseconds(100));
  EXPECT_FALSE(stats.take_report(t0 + milliseconds(1999), context).has_value());
  const auto f = stats.take_report(t0 + milliseconds(2000), context);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->passes, 0u);
  EXPECT_EQ(f->skipped, 0u);
  EXPECT_DOUBLE_EQ(f->shown_per_second, 0.0);
  EXPECT_NEAR(f->wait_ms, 100.0, 1e-6);
  EXPECT_DOUBLE_EQ(f->longest_pass_ms, 0.0);
}

TEST_F(RenderStatsTest, PicturesPerSecondUseTheRealElapsedTime) {
  for (int i = 0; i < 60; ++i) pass(1, 0, 0, 0, true);
  const auto f = stats.take_report(t0 + milliseconds(1200), context);
  ASSERT_TRUE(f.has_value());
  EXPECT_NEAR(f->shown_per_second, 50.0, 1e-9);
}

TEST_F(RenderStatsTest, DelayIsAveragedEveryHalfSecond) {
  stats.add_delay(10.0);
  stats.add_delay(20.0);
  EXPECT_FALSE(stats.take_delay_update(t0 + milliseconds(500)).has_value());  // more than 0.5 s
  EXPECT_EQ(stats.take_delay_update(t0 + milliseconds(501)), 15.0f);
  EXPECT_EQ(stats.current_delay_ms(), 15.0f);

  stats.add_delay(31.0);
  EXPECT_FALSE(stats.take_delay_update(t0 + milliseconds(900)).has_value());
  EXPECT_EQ(stats.take_delay_update(t0 + milliseconds(1002)), 31.0f);

  // The line carries the delay last shown.
  const auto f = stats.take_report(t0 + milliseconds(1100), context);
  ASSERT_TRUE(f.has_value());
  EXPECT_DOUBLE_EQ(f->delay_ms, 31.0);

  // Half a second without a shown frame: no figure rather than a stale one.
  EXPECT_EQ(stats.take_delay_update(t0 + milliseconds(1600)), 0.0f);
}

TEST_F(RenderStatsTest, KeepsEachPicturesDelayOnlyWhenAsked) {
  pass(1, 0, 0, 0, true);
  stats.add_delay(10.0);
  EXPECT_TRUE(stats.take_picture_delays().empty());

  // Each delay goes with the return of the Present that showed it.
  stats.keep_each_delay(true);
  const auto since_origin_ms = [](Instant t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
  };
  pass(2, 1, 1, 1, true);
  const double first_ms = since_origin_ms(now);
  stats.add_delay(12.5);
  pass(14, 1, 1, 0.5, true);
  const double second_ms = since_origin_ms(now);
  stats.add_delay(40.25);
  pass(5, 0, 0, 0, false);  // nothing new shown: no delay
  pass(5, 1, 1, 1, true);
  stats.add_delay(3.0);
  const auto kept = stats.take_picture_delays();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_NEAR(kept[0].presented_ms, first_ms, 1e-6);
  EXPECT_EQ(kept[0].delay_ms, 12.5);
  EXPECT_NEAR(kept[1].presented_ms - kept[0].presented_ms, 16.5, 1e-6);  // the second pass: 14 + 1 + 1 + 0.5
  EXPECT_NEAR(kept[1].presented_ms, second_ms, 1e-6);
  EXPECT_EQ(kept[1].delay_ms, 40.25);
  EXPECT_NEAR(kept[2].presented_ms - kept[1].presented_ms, 5 + 8, 1e-6);
  EXPECT_EQ(kept[2].delay_ms, 3.0);
  EXPECT_TRUE(stats.take_picture_delays().empty());  // each taken once

  // The shown mean still covers every delay of its half second.
  EXPECT_EQ(stats.take_delay_update(t0 + milliseconds(501)), static_cast<float>((10.0 + 12.5 + 40.25 + 3.0) / 4));

  stats.keep_each_delay(false);
  stats.add_delay(7.0);
  EXPECT_TRUE(stats.take_picture_delays().empty());
}

}  // namespace
}  // namespace gh
