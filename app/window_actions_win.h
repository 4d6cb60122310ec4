#pragma once
// What keys, the wheel, the menu and the tick do to the shared records.
#include "app/window_state_win.h"

namespace gh {

// Remembers the first unsaved change; the tick saves about 2 s later.
void mark_changed(WindowState& ws);
// Captures the placement and writes the settings file now.
void save_now(WindowState& ws);

void show_toast(WindowState& ws, const std::string& text);
void change_volume(WindowState& ws, float step);
void toggle_mute(WindowState& ws);
void toggle_info(WindowState& ws);
void request_screenshot(WindowState& ws);
void apply_card_picture_settings(WindowState& ws);

}  // namespace gh
