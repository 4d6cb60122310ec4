#include "ui/context_menu_win.h"

#include <climits>

#include "app/window_actions_win.h"
#include "app/window_logic.h"
#include "app/window_modes_win.h"
#include "audio/endpoints_win.h"
#include "capture/device_list_win.h"
#include "shot/screenshot_folder_win.h"
#include "ui/dialog_win.h"
#include "ui/texts.h"

namespace gh {
namespace {

std::vector<AudioEndpoint> system_endpoints(bool inputs) { return list_endpoints(inputs ? eCapture : eRender); }

EndpointLister g_endpoint_lister = system_endpoints;  // user-interface thread only

// Text that is not valid UTF-8 shows as an empty entry.
std::wstring menu_text(const std::string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

bool append(HMENU menu, UINT flags, UINT_PTR id, const std::string& text) {
  return AppendMenuW(menu, flags, id, menu_text(text).c_str()) != FALSE;
}

void fill_menu(HMENU menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    // A new column, divided from the previous one by a line.
    const UINT greyed = (e.disabled ? MF_GRAYED : 0) | (e.new_column ? MF_MENUBARBREAK : 0);
    switch (e.kind) {
      case MenuKind::Command:
        append(menu, MF_STRING | greyed, e.id, e.text);
        break;
      case MenuKind::Check:
      case MenuKind::Radio:
        if (append(menu, MF_STRING | greyed | (e.marked ? MF_CHECKED : MF_UNCHECKED), e.id,
                   e.text) &&
            e.kind == MenuKind::Radio && e.marked) {
          // Over its own identifier only: the bullet, without unmarking others.
          CheckMenuRadioItem(menu, e.id, e.id, e.id, MF_BYCOMMAND);
        }
        break;
      case MenuKind::Info:
        append(menu, MF_STRING | MF_GRAYED, 0, e.text);
        break;
      case MenuKind::Separator:
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case MenuKind::Submenu: {
        UniqueMenu sub(CreatePopupMenu());
        if (!sub) break;  // a submenu that cannot be made is left out
        fill_menu(sub.get(), e.children);
        if (append(menu, MF_POPUP | MF_STRING | greyed, reinterpret_cast<UINT_PTR>(sub.get()),
                   e.text)) {
          sub.release();  // now owned by the parent menu
        }
        break;
      }
    }
  }
}

void size_to_picture(WindowState& ws, double factor) {
  const auto picture = picture_aspect(ws);
  if (!picture) return;
  const ClientExtent c = client_for_picture(picture->ratio, picture->height, factor);
  set_client_size(ws, c.width, c.height);
}

void remove_black_bars(WindowState& ws) {
  const auto picture = picture_aspect(ws);
  if (!picture) return;
  const ClientSize client = ws.view->copy_client();
  const ClientExtent c = client_without_bars(picture->ratio, client.width, client.height);
  set_client_size(ws, c.width, c.height);
}

void carry_out(WindowState& ws, WindowAction action, double factor, const MenuSnapshot& snapshot) {
  switch (action) {
    case WindowAction::None:
      break;
    case WindowAction::ToggleFullscreen:
      set_fullscreen(ws, !read_fullscreen(ws));
      break;
    case WindowAction::ToggleTopmost:
      toggle_topmost(ws);
      break;
    case WindowAction::ToggleBorderless:
      toggle_borderless(ws);
      break;
    case WindowAction::ToggleMute:
      toggle_mute(ws);
      break;
    case WindowAction::ToggleInfo:
      toggle_info(ws);
      break;
    case WindowAction::Screenshot:
      request_screenshot(ws);
      break;
    case WindowAction::OpenScreenshotFolder:
      open_screenshot_folder(ws.window);
      break;
    case WindowAction::NameCard:
      if (snapshot.open_card) ask_card_name(ws, snapshot.open_card->link, snapshot.open_card->name);
      break;
    case WindowAction::Quit:
      PostMessageW(ws.window, WM_CLOSE, 0, 0);
      break;
    case WindowAction::SizeToPicture:
      size_to_picture(ws, factor);
      break;
    case WindowAction::RemoveBlackBars:
      remove_black_bars(ws);
      break;
  }
}

}  // namespace

void set_menu_endpoint_lister(EndpointLister lister) {
  g_endpoint_lister = lister ? lister : system_endpoints;
}

UniqueMenu make_popup_menu(const std::vector<MenuEntry>& entries) {
  UniqueMenu menu(CreatePopupMenu());
  if (menu) fill_menu(menu.get(), entries);
  return menu;
}

MenuSnapshot take_menu_snapshot(WindowState& ws) {
  MenuSnapshot s;
  {
    std::lock_guard lock(ws.capture->status_mutex);
    const CaptureStatus& status = ws.capture->status;
    s.offered_formats = status.formats;
    s.open_card = status.device;
    s.format = status.format;
    s.color = status.color;
    s.direct = status.direct;
  }
  {
    std::lock_guard lock(ws.audio->mutex);
    s.audio_status = ws.audio->status.kind;
    s.audio_input = ws.audio->input;
    s.audio_output = ws.audio->output;
  }
  s.volume = ws.audio->volume.load();
  s.muted = ws.audio->muted.load();
  const ViewSettings view = ws.view->copy_settings();
  s.fullscreen = view.fullscreen;
  s.info = view.info;
  s.sharp = view.sharp;
  s.tearing = view.tearing;
  s.picture = view.picture;
  s.tearing_supported = ws.view->tearing_supported.load();
  s.settings = ws.settings;
  s.current_card = ws.current_device_key;
  s.devices = enumerate_devices();
  s.inputs = g_endpoint_lister(true);
  s.outputs = g_endpoint_lister(false);
  return s;
}

void carry_out_menu_command(WindowState& ws, uint32_t id, const MenuSnapshot& snapshot) {
  MenuOutcome out = run_menu_command(id, snapshot, ws.settings);
  if (out.volume) {
    ws.audio->volume.store(*out.volume);
    ws.audio->muted.store(false);
  }
  if (out.tearing) {
    std::lock_guard lock(ws.view->settings_mutex);
    ws.view->settings.tearing = *out.tearing;
  }
  if (out.mark_changed) mark_changed(ws);
  if (out.volume) show_toast(ws, fill(ui_text(TextId::ToastVolume), volume_percent(*out.volume)));
  if (out.apply_picture_settings) apply_card_picture_settings(ws);
  if (out.capture && ws.capture_thread) ws.capture_thread->commands.send(std::move(*out.capture));
  if (out.audio && ws.audio_thread) ws.audio_thread->commands.send(std::move(*out.audio));
  carry_out(ws, out.action, out.size_factor, snapshot);
}

void show_context_menu(WindowState& ws) {
  const MenuSnapshot snapshot = take_menu_snapshot(ws);
  UniqueMenu menu = make_popup_menu(build_context_menu(snapshot, current_language()));
  if (!menu) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(ws.window);
  const auto id = static_cast<uint32_t>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                       cursor.x, cursor.y, 0, ws.window, nullptr));
  menu.reset();
  carry_out_menu_command(ws, id, snapshot);
}

}  // namespace gh
