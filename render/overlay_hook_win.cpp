#include "render/overlay_hook_win.h"

#include "render/renderer_win.h"

namespace gh {

// The overlay is connected here; until then there is no colour line to keep.
void update_colour_line(ViewShared&, const ColourLineInputs&) {}

// The overlay is connected here; until then the picture is presented without text.
void draw_overlay(Renderer&, const OverlayInputs&) {}

}  // namespace gh
