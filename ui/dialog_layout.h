#pragma once
// The card naming dialog's geometry in pixels for a DPI.
#include <cstdint>

#include "app/window_geometry.h"

namespace gh {

struct DialogLayout {
  IntSize client;  // the whole client area
  IntRect prompt;
  IntRect name_field;
  IntRect ok;
  IntRect cancel;
};

// Each 1/96-inch value times dpi / 96 (integer division); dpi below 96
// counts as 96.
DialogLayout dialog_layout(uint32_t dpi);

// Left and top of a dialog with the given outer size over the main window:
// centred across, a third of the way down.
IntRect dialog_position(const IntRect& main_window, const IntSize& outer);

}  // namespace gh
