#include "ui/dialog_layout.h"

#include <gtest/gtest.h>

namespace gh {
namespace {

TEST(DialogLayout, At96Dpi) {
  const DialogLayout l = dialog_layout(96);
  EXPECT_EQ(l.client, (IntSize{440, 132}));
  EXPECT_EQ(l.prompt, (IntRect{14, 12, 426, 48}));
  EXPECT_EQ(l.name_field, (IntRect{14, 52, 426, 78}));
  EXPECT_EQ(l.ok, (IntRect{232, 92, 326, 120}));
  EXPECT_EQ(l.cancel, (IntRect{332, 92, 426, 120}));
  EXPECT_EQ(dialog_layout(72).client, (IntSize{440, 132}));  // never below 96
}

TEST(DialogLayout, ScalesWithTheDpi) {
  const DialogLayout l = dialog_layout(144);
  EXPECT_EQ(l.client, (IntSize{660, 198}));
  EXPECT_EQ(l.name_field, (IntRect{21, 78, 21 + 618, 78 + 39}));
  EXPECT_EQ(l.cancel, (IntRect{498, 138, 498 + 141, 138 + 42}));
  // 120 DPI: each value on its own, truncated (14 × 1.25 = 17.5 → 17).
  const DialogLayout m = dialog_layout(120);
  EXPECT_EQ(m.prompt, (IntRect{17, 15, 17 + 515, 15 + 45}));
}

TEST(DialogLayout, CentredAcrossAThirdDown) {
  EXPECT_EQ(dialog_position(IntRect{100, 100, 1380, 820}, IntSize{456, 171}),
            (IntRect{512, 283, 968, 454}));
  // A main window smaller than the dialog puts it up and to the left.
  EXPECT_EQ(dialog_position(IntRect{0, 0, 300, 100}, IntSize{456, 171}),
            (IntRect{-78, -23, 378, 148}));
}

}  // namespace
}  // namespace gh
