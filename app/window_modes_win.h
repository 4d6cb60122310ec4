#pragma once
// Full screen, the frameless look, always on top, placement at start and its
// capture for the settings, aspect-true resizing, and the facts about the
// window that the render thread needs (client size, DPI, refresh rate).
#include <optional>

#include "app/window_state_win.h"

namespace gh {

bool read_fullscreen(WindowState& ws);
void set_fullscreen(WindowState& ws, bool on);
void toggle_topmost(WindowState& ws);
void toggle_borderless(WindowState& ws);
// The frameless look: the setting is on and full screen is off.
bool frameless_active(WindowState& ws);

void capture_placement(WindowState& ws);
void place_window_at_start(WindowState& ws);
void update_client_size(WindowState& ws);
double read_refresh_rate(HWND window);
uint32_t window_dpi(HWND window);

struct PictureAspect {
  float ratio;
  uint32_t width;
  uint32_t height;
};
std::optional<PictureAspect> picture_aspect(WindowState& ws);

// Leaves full screen and a maximised or minimised state, then gives the
// window a client area of width × height, made smaller to fit the work area
// of its monitor and kept inside it.
void set_client_size(WindowState& ws, int32_t width, int32_t height);

// Window procedure helpers for the frameless look and aspect snapping.
LRESULT frameless_nccalcsize(WindowState& ws, LPARAM lparam);
LRESULT frameless_hit_test(WindowState& ws, LPARAM lparam);
void snap_sizing(WindowState& ws, WPARAM edge, RECT* proposed);

}  // namespace gh
