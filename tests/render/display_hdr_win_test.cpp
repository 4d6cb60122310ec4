#include "render/display_hdr_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace gh {
namespace {

TEST(DxgiOutputDescriptions, ListTheMonitorOfAWindowAndStayCurrent) {
  const HWND desktop = GetDesktopWindow();
  DxgiOutputDescriptions outputs;
  EXPECT_FALSE(outputs.current());  // nothing read yet
  std::vector<OutputColour> described;
  ASSERT_TRUE(outputs.read(described));
  const uintptr_t monitor = monitor_of(desktop);
  ASSERT_NE(monitor, 0u);
  EXPECT_TRUE(std::any_of(described.begin(), described.end(),
                          [&](const OutputColour& o) { return o.monitor == monitor; }));
  // Nothing changed in the system, so the factory stays current.
  EXPECT_TRUE(outputs.current());
  HdrDisplayCheck check(outputs);
  EXPECT_FALSE(check.is_hdr(monitor));  // the virtual display is not in HDR mode
}

}  // namespace
}  // namespace gh
