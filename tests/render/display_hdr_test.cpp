#include "render/display_hdr.h"

#include <gtest/gtest.h>

#include <vector>

namespace gh {
namespace {

// Descriptions as a test sets them, counting how often they are read.
class FakeOutputs final : public OutputDescriptions {
 public:
  bool current() override { return is_current; }
  bool read(std::vector<OutputColour>& outputs) override {
    ++reads;
    if (fail) return false;
    outputs = described;
    is_current = true;
    return true;
  }

  std::vector<OutputColour> described;
  bool is_current = false;
  bool fail = false;
  int reads = 0;
};

constexpr uintptr_t kSdrMonitor = 0x1001;
constexpr uintptr_t kHdrMonitor = 0x2002;

TEST(HdrDisplayCheck, ReadsTheDescriptionsOnceWhileTheyAreCurrent) {
  FakeOutputs outputs;
  outputs.described = {{kSdrMonitor, false}, {kHdrMonitor, true}};
  HdrDisplayCheck check(outputs);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(check.is_hdr(kSdrMonitor));
    EXPECT_TRUE(check.is_hdr(kHdrMonitor));
  }
  EXPECT_EQ(outputs.reads, 1);
}

TEST(HdrDisplayCheck, ReadsThemAgainWhenTheyAreNoLongerCurrent) {
  FakeOutputs outputs;
  outputs.described = {{kSdrMonitor, false}};
  HdrDisplayCheck check(outputs);
  EXPECT_FALSE(check.is_hdr(kSdrMonitor));
  // The user switched the monitor to HDR: the old descriptions no longer hold.
  outputs.described = {{kSdrMonitor, true}};
  EXPECT_FALSE(check.is_hdr(kSdrMonitor));  // still current: not read again
  outputs.is_current = false;
  EXPECT_TRUE(check.is_hdr(kSdrMonitor));
  EXPECT_EQ(outputs.reads, 2);
  EXPECT_TRUE(check.is_hdr(kSdrMonitor));
  EXPECT_EQ(outputs.reads, 2);
}

TEST(HdrDisplayCheck, WhatCannotBeToldIsNotHdr) {
  FakeOutputs outputs;
  outputs.described = {{kHdrMonitor, true}};
  HdrDisplayCheck check(outputs);
  const struct {
    const char* name;
    uintptr_t monitor;
    bool still_current;
    bool fail;
    bool expected;
  } cases[] = {
      {"a monitor without output", kSdrMonitor, true, false, false},
      {"no monitor", 0, true, false, false},
      {"descriptions not readable", kHdrMonitor, false, true, false},
      {"readable again", kHdrMonitor, true, false, true},
  };
  for (const auto& c : cases) {
    if (!c.still_current) outputs.is_current = false;
    outputs.fail = c.fail;
    EXPECT_EQ(check.is_hdr(c.monitor), c.expected) << c.name;
  }
  // The failed read was tried again at the next check.
  EXPECT_EQ(outputs.reads, 3);
}

}  // namespace
}  // namespace gh
