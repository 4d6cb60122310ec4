#include "app/window_actions_win.h"

#include "app/window_modes_win.h"
#include "ui/texts.h"

namespace gh {

void mark_changed(WindowState& ws) { ws.save_schedule.mark_changed(ws.now()); }

void save_now(WindowState& ws) {
  ws.save_schedule.clear();
  capture_placement(ws);
  if (ws.save_settings) ws.save_settings(ws.settings);
}

void show_toast(WindowState& ws, const std::string& text) {
  {
    std::lock_guard lock(ws.view->settings_mutex);
    ws.view->settings.toast = Toast{text, ws.now()};
  }
  ws.view->wake->set();
}

namespace {

void show_volume_toast(WindowState& ws, float volume) {
  show_toast(ws, fill(ui_text(TextId::ToastVolume), volume_percent(volume)));
}

}  // namespace

void change_volume(WindowState& ws, float step) {
  const float volume = step_volume(ws.audio->volume.load(), step);
  ws.audio->volume.store(volume);
  ws.audio->muted.store(false);
  ws.settings.volume = volume;
  ws.settings.muted = false;
  mark_changed(ws);
  show_volume_toast(ws, volume);
}

void toggle_mute(WindowState& ws) {
  const bool muted = !ws.audio->muted.load();
  ws.audio->muted.store(muted);
  ws.settings.muted = muted;
  mark_changed(ws);
  if (muted) {
    show_toast(ws, std::string(ui_text(TextId::ToastSoundOff)));
  } else {
    show_volume_toast(ws, ws.audio->volume.load());
  }
}

void toggle_info(WindowState& ws) {
  bool info;
  {
    std::lock_guard lock(ws.view->settings_mutex);
    info = ws.view->settings.info = !ws.view->settings.info;
  }
  ws.settings.info = info;
  mark_changed(ws);
  ws.view->wake->set();
}

void request_screenshot(WindowState& ws) {
  ws.view->screenshot_requested.store(true);
  ws.view->wake->set();
}

void apply_card_picture_settings(WindowState& ws) {
  PictureOverrides picture;
  if (ws.current_device_key) {
    const auto it = ws.settings.devices.find(ascii_lower(*ws.current_device_key));
    if (it != ws.settings.devices.end()) {
      const DeviceSettings& d = it->second;
      picture = PictureOverrides{d.range, d.matrix, d.hdr, d.deinterlace, d.aspect};
    }
  }
  {
    std::lock_guard lock(ws.view->settings_mutex);
    ws.view->settings.sharp = ws.settings.sharp;
    ws.view->settings.picture = picture;
  }
  ws.view->wake->set();
}

}  // namespace gh
