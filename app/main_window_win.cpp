#include "app/main_window_win.h"

#include <dwmapi.h>
#include <windowsx.h>

#include "app/window_actions_win.h"
#include "app/window_modes_win.h"
#include "base/utf_win.h"
#include "render/render_thread_win.h"
#include "ui/card_settings.h"
#include "ui/context_menu_win.h"
#include "ui/texts.h"

namespace gh {
namespace {

WindowState* state_of(HWND window) {
  return reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void on_close(WindowState& ws) {
  save_now(ws);
  // Hidden at once: stopping the workers below may take a moment.
  ShowWindow(ws.window, SW_HIDE);
  ws.view->quit.store(true);
  ws.view->wake->set();
  if (ws.capture_thread) {
    ws.capture_thread->stop();
    ws.capture_thread.reset();
  }
  if (ws.audio_thread) {
    ws.audio_thread->stop();
    ws.audio_thread.reset();
  }
}

void on_size(WindowState& ws, WPARAM kind) {
  update_client_size(ws);
  if (read_fullscreen(ws)) return;
  ws.settings.maximized = kind == SIZE_MAXIMIZED;
  mark_changed(ws);
}

// Bit 30 of a key message's lParam: the key was already down (a repeat).
bool is_repeat(LPARAM lparam) { return (static_cast<uint64_t>(lparam) & (1u << 30)) != 0; }

// Returns true when the key was handled.
bool on_key(WindowState& ws, UINT message, WPARAM key, LPARAM lparam) {
  const KeyAction action =
      key_action(static_cast<uint32_t>(key), message == WM_SYSKEYDOWN, is_repeat(lparam));
  const bool fullscreen = read_fullscreen(ws);
  switch (action) {
    case KeyAction::NotOurs: return false;
    case KeyAction::Nothing: break;
    case KeyAction::ToggleFullscreen: set_fullscreen(ws, !fullscreen); break;
    case KeyAction::LeaveFullscreen: set_fullscreen(ws, false); break;
    case KeyAction::VolumeUp: change_volume(ws, 0.05f); break;
    case KeyAction::VolumeDown: change_volume(ws, -0.05f); break;
    case KeyAction::ToggleBorderless: toggle_borderless(ws); break;
    case KeyAction::ToggleInfo: toggle_info(ws); break;
    case KeyAction::ToggleMute: toggle_mute(ws); break;
    case KeyAction::Screenshot: request_screenshot(ws); break;
    case KeyAction::ToggleTopmost: toggle_topmost(ws); break;
  }
  return true;
}

LRESULT handle(WindowState& ws, HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      on_size(ws, wparam);
      return 0;
    case WM_MOVE:
      mark_changed(ws);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      ws.view->repaint_requested.store(true);
      ws.view->wake->set();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      on_close(ws);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT && ws.cursor_hidden) {
        SetCursor(nullptr);
        return 1;
      }
      break;
    case WM_GETMINMAXINFO: {
      const auto dpi = static_cast<LONG>(window_dpi(w));
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = POINT{240 * dpi / 96, 135 * dpi / 96};
      return 0;
    }
    case WM_DISPLAYCHANGE: {
      const double hz = read_refresh_rate(w);
      {
        std::lock_guard lock(ws.view->settings_mutex);
        ws.view->settings.refresh_hz = hz;
      }
      ws.view->wake->set();
      return 0;
    }
    case WM_NCCALCSIZE:
      if (wparam == TRUE && frameless_active(ws)) return frameless_nccalcsize(ws, lparam);
      break;
    case WM_NCHITTEST:
      if (frameless_active(ws)) return frameless_hit_test(ws, lparam);
      break;
    case WM_NCMOUSEMOVE:
      ws.last_mouse_activity = ws.now();
      break;
    case WM_NCLBUTTONDBLCLK:
      if (frameless_active(ws)) {
        set_fullscreen(ws, true);
        return 0;
      }
      break;
    case WM_NCRBUTTONDOWN:
      if (wparam == HTCAPTION && frameless_active(ws)) return 0;
      break;
    case WM_NCRBUTTONUP:
      if (wparam == HTCAPTION && frameless_active(ws)) {
        show_context_menu(ws);
        return 0;
      }
      break;
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
      show_context_menu(ws);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (on_key(ws, message, wparam, lparam)) return 0;
      break;
    case WM_TIMER:
      run_tick(ws);
      return 0;
    case WM_MOUSEMOVE:
      ws.last_mouse_activity = ws.now();
      if (ws.cursor_hidden) {
        ws.cursor_hidden = false;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      set_fullscreen(ws, !read_fullscreen(ws));
      return 0;
    case WM_MOUSEWHEEL: {
      // Touchpads send parts of a notch; one 5 % step per 120 units in all.
      const auto delta = static_cast<int16_t>(HIWORD(wparam));
      if (const int32_t notches = ws.wheel.add(delta)) {
        change_volume(ws, static_cast<float>(notches) * 0.05f);
      }
      return 0;
    }
    case WM_SIZING:
      snap_sizing(ws, wparam, reinterpret_cast<RECT*>(lparam));
      return TRUE;
    case WM_DPICHANGED: {
      const auto* r = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(w, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ws.view->dpi.store(LOWORD(wparam));
      set_window_icons(w);
      ws.view->wake->set();
      return 0;
    }
    case kRenderThreadEnded:
      DestroyWindow(w);
      return 0;
    case kScreenshotDone:
      show_toast(ws, std::string(ui_text(wparam == 1 ? TextId::ToastScreenshotSaved : TextId::ToastScreenshotFailed)));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(w, message, wparam, lparam);
}

LRESULT CALLBACK window_proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowState* ws = state_of(w);
  if (!ws) return DefWindowProcW(w, message, wparam, lparam);
  return handle(*ws, w, message, wparam, lparam);
}

void set_icon(HWND window, WPARAM which, int size) {
  auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size,
                                            size, LR_DEFAULTCOLOR));
  if (!icon) return;
  UniqueIcon previous(reinterpret_cast<HICON>(
      SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon))));
}

}  // namespace

bool register_main_window_class(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kMainWindowClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND create_main_window(HINSTANCE instance) {
  return CreateWindowExW(0, kMainWindowClass, L"Glasshound", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

void attach_window_state(HWND window, WindowState* state) {
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
}

void set_window_icons(HWND window) {
  const UINT dpi = window_dpi(window);
  set_icon(window, ICON_BIG, GetSystemMetricsForDpi(SM_CXICON, dpi));
  set_icon(window, ICON_SMALL, GetSystemMetricsForDpi(SM_CXSMICON, dpi));
}

void set_title_bar_theme(HWND window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, 20 /* immersive dark mode */, &value, sizeof value);
}

void dispatch_message(WindowState& ws, const MSG& msg) {
  // Alt+Enter never reaches translation: no WM_SYSCHAR follows it, at which
  // the default procedure would beep, and no one but us acts on the key.
  if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_RETURN && msg.hwnd == ws.window) {
    if (!is_repeat(msg.lParam)) set_fullscreen(ws, !read_fullscreen(ws));
    return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void run_tick(WindowState& ws) {
  ++ws.tick_count;
  const Instant now = ws.now();
  const bool fullscreen = read_fullscreen(ws);
  // 3. The idle cursor in full screen.
  if (should_hide_cursor(fullscreen, ws.cursor_hidden, ws.last_mouse_activity, now)) {
    ws.cursor_hidden = true;
    POINT p;
    if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
  }
  // 4. The card the capture thread opens or has open.
  std::optional<DeviceRef> device;
  {
    std::lock_guard lock(ws.capture->status_mutex);
    device = ws.capture->status.device;
  }
  // 5. Follow a changed card.
  const std::optional<std::string> link = device ? std::optional<std::string>(device->link) : std::nullopt;
  if (link != ws.current_device_key) {
    ws.current_device_key = link;
    apply_card_picture_settings(ws);
    if (device && ws.audio_thread) {
      AudioCommand command;
      command.kind = AudioCommand::Kind::SetSource;
      command.video_name = device->name;
      command.source = ws.settings.audio_source;
      ws.audio_thread->commands.send(std::move(command));
    }
  }
  // The sound delay of that card, when it changed (or the card did).
  const uint32_t sound_delay_ms = card_sound_delay_ms(ws.settings, ws.current_device_key);
  if (sound_delay_ms != ws.sent_sound_delay_ms && ws.audio_thread) {
    AudioCommand command;
    command.kind = AudioCommand::Kind::SetSoundDelay;
    command.sound_delay_ms = sound_delay_ms;
    ws.audio_thread->commands.send(std::move(command));
    ws.sent_sound_delay_ms = sound_delay_ms;
  }
  // 6. The title.
  const std::string display = device ? card_display_name(ws.settings, device->link, device->name) : std::string();
  const std::string title = window_title(device ? std::optional<std::string>(display) : std::nullopt);
  if (title != ws.title) {
    SetWindowTextW(ws.window, to_utf16(title).c_str());
    ws.title = title;
    std::lock_guard lock(ws.view->settings_mutex);
    ws.view->settings.card_name = display;
  }
  // 7. The refresh rate, every 2 s.
  if (ws.tick_count % 8 == 0) {
    const double hz = read_refresh_rate(ws.window);
    std::lock_guard lock(ws.view->settings_mutex);
    ws.view->settings.refresh_hz = hz;
  }
  // 8. Save changed settings about 2 s after the first change.
  if (ws.save_schedule.take_due(now)) save_now(ws);
  // 9. Keep the render thread drawing while a toast or the hint fades.
  bool wake;
  {
    std::lock_guard lock(ws.view->settings_mutex);
    wake = ws.view->settings.toast.has_value() ||
           now < ws.view->settings.hint_deadline + std::chrono::milliseconds(600);
  }
  if (wake) ws.view->wake->set();
}

}  // namespace gh
