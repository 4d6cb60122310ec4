#include "app/window_modes_win.h"

#include <cmath>

#include "app/client_size.h"
#include "app/window_actions_win.h"
#include "app/window_geometry.h"

namespace gh {
namespace {

constexpr LONG kFramedStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr LONG kFullscreenStyle = static_cast<LONG>(WS_POPUP | WS_VISIBLE);

IntRect to_int_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

void set_style(HWND window, LONG style) { SetWindowLongPtrW(window, GWL_STYLE, style); }

RECT outer_for_client(int32_t width, int32_t height, UINT dpi) {
  RECT r{0, 0, width, height};
  AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return r;
}

// Outer size minus client size of the window as it is now.
SIZE frame_extras(HWND window) {
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  return {(outer.right - outer.left) - (client.right - client.left),
          (outer.bottom - outer.top) - (client.bottom - client.top)};
}

}  // namespace

uint32_t window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi < 97 ? 96 : dpi;
}

bool read_fullscreen(WindowState& ws) {
  std::lock_guard lock(ws.view->settings_mutex);
  return ws.view->settings.fullscreen;
}

bool frameless_active(WindowState& ws) { return ws.settings.borderless && !read_fullscreen(ws); }

void set_fullscreen(WindowState& ws, bool on) {
  if (read_fullscreen(ws) == on) return;
  HWND w = ws.window;
  if (on) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(w, &placement)) ws.saved_placement = placement;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor);
    set_style(w, kFullscreenStyle);
    {
      std::lock_guard lock(ws.view->settings_mutex);
      ws.view->settings.fullscreen = true;
    }
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(w, ws.settings.topmost ? HWND_TOPMOST : HWND_TOP, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  } else {
    {
      std::lock_guard lock(ws.view->settings_mutex);
      ws.view->settings.fullscreen = false;
    }
    set_style(w, kFramedStyle);
    if (ws.saved_placement) {
      const WINDOWPLACEMENT placement = *ws.saved_placement;
      ws.saved_placement.reset();
      SetWindowPlacement(w, &placement);
    }
    SetWindowPos(w, ws.settings.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    ws.cursor_hidden = false;
  }
  ws.settings.fullscreen = on;
  mark_changed(ws);
  update_client_size(ws);
}

void toggle_topmost(WindowState& ws) {
  ws.settings.topmost = !ws.settings.topmost;
  SetWindowPos(ws.window, ws.settings.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
  mark_changed(ws);
}

void toggle_borderless(WindowState& ws) {
  if (read_fullscreen(ws)) {
    ws.settings.borderless = !ws.settings.borderless;
    mark_changed(ws);
    return;
  }
  HWND w = ws.window;
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  RECT client{};
  GetClientRect(w, &client);
  RECT target{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  const bool was_frameless = ws.settings.borderless;
  ws.settings.borderless = !was_frameless;
  if (was_frameless) {
    const RECT outer = outer_for_client(client.right, client.bottom, window_dpi(w));
    target = {target.left + outer.left, target.top + outer.top, target.right + (outer.right - client.right),
              target.bottom + (outer.bottom - client.bottom)};
  }
  if (IsZoomed(w)) {
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  } else {
    SetWindowPos(w, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER);
  }
  mark_changed(ws);
  update_client_size(ws);
}

void capture_placement(WindowState& ws) {
  auto store = [&](const RECT& r) {
    ws.settings.window = std::array<int32_t, 4>{r.left, r.top, r.right - r.left, r.bottom - r.top};
  };
  if (read_fullscreen(ws)) {
    if (ws.saved_placement) store(ws.saved_placement->rcNormalPosition);
    return;
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(ws.window, &placement)) store(placement.rcNormalPosition);
}

void place_window_at_start(WindowState& ws) {
  HWND w = ws.window;
  const std::optional<IntRect> saved =
      ws.settings.window ? saved_window_rect(*ws.settings.window) : std::nullopt;
  if (saved) {
    const RECT r{saved->left, saved->top, saved->right, saved->bottom};
    if (HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) {
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (GetMonitorInfoW(monitor, &info) && saved_rect_fits(*saved, to_int_rect(info.rcWork))) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        placement.showCmd = SW_HIDE;
        placement.rcNormalPosition = r;
        SetWindowPlacement(w, &placement);
        return;
      }
    }
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info);
  const UINT dpi = window_dpi(w);
  const IntRect work = to_int_rect(info.rcWork);
  const IntSize client = default_client_size(work.width(), work.height(), dpi);
  IntSize outer = client;
  if (!ws.settings.borderless) {
    const RECT r = outer_for_client(client.width, client.height, dpi);
    outer = {r.right - r.left, r.bottom - r.top};
  }
  const IntRect placed = centred(outer, work);
  SetWindowPos(w, nullptr, placed.left, placed.top, outer.width, outer.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void update_client_size(WindowState& ws) {
  ws.view->dpi.store(window_dpi(ws.window));
  RECT client{};
  GetClientRect(ws.window, &client);
  {
    std::lock_guard lock(ws.view->window_mutex);
    ws.view->client.width = static_cast<uint32_t>(client.right > 1 ? client.right : 1);
    ws.view->client.height = static_cast<uint32_t>(client.bottom > 1 ? client.bottom : 1);
  }
  ws.view->wake->set();
}

double read_refresh_rate(HWND window) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info) &&
      EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1) {
    return mode.dmDisplayFrequency;
  }
  return 60.0;
}

std::optional<PictureAspect> picture_aspect(WindowState& ws) {
  std::lock_guard status_lock(ws.capture->status_mutex);
  const CaptureStatus& status = ws.capture->status;
  if (!status.format) return std::nullopt;
  uint32_t num = 1, den = 1;
  if (status.color) {
    num = status.color->pixel_aspect.num ? status.color->pixel_aspect.num : 1;
    den = status.color->pixel_aspect.den ? status.color->pixel_aspect.den : 1;
  }
  AspectChoice aspect;
  {
    std::lock_guard settings_lock(ws.view->settings_mutex);  // inside the status lock
    aspect = ws.view->settings.picture.aspect;
  }
  const uint32_t w = status.format->width, h = status.format->height ? status.format->height : 1;
  float ratio;
  switch (aspect) {
    case AspectChoice::Wide: ratio = 16.0f / 9.0f; break;
    case AspectChoice::Classic: ratio = 4.0f / 3.0f; break;
    case AspectChoice::Ultrawide: ratio = 64.0f / 27.0f; break;
    case AspectChoice::Stretch: ratio = static_cast<float>(w) / static_cast<float>(h); break;
    default:
      ratio = static_cast<float>(static_cast<double>(num) * w / (static_cast<double>(den) * h));
      break;
  }
  return PictureAspect{ratio, w, h};
}

void set_client_size(WindowState& ws, int32_t width, int32_t height) {
  HWND w = ws.window;
  set_fullscreen(ws, false);
  if (IsZoomed(w) || IsIconic(w)) ShowWindow(w, SW_RESTORE);
  const SIZE extras = frame_extras(w);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT window{};
  if (!GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor) || !GetWindowRect(w, &window))
    return;
  const IntRect r =
      fit_client_size(to_int_rect(window), width, height, extras.cx, extras.cy, to_int_rect(monitor.rcWork));
  SetWindowPos(w, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT frameless_nccalcsize(WindowState& ws, LPARAM lparam) {
  HWND w = ws.window;
  if (IsZoomed(w)) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
    const UINT dpi = window_dpi(w);
    const int padding = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    const int fx = GetSystemMetricsForDpi(SM_CXFRAME, dpi) + padding;
    const int fy = GetSystemMetricsForDpi(SM_CYFRAME, dpi) + padding;
    RECT& r = params->rgrc[0];
    r.left += fx;
    r.right -= fx;
    r.top += fy;
    r.bottom -= fy;
  }
  return 0;
}

LRESULT frameless_hit_test(WindowState& ws, LPARAM lparam) {
  RECT r{};
  GetWindowRect(ws.window, &r);
  const auto x = static_cast<int16_t>(LOWORD(lparam));
  const auto y = static_cast<int16_t>(HIWORD(lparam));
  return static_cast<LRESULT>(
      gh::frameless_hit_test(to_int_rect(r), x, y, window_dpi(ws.window), IsZoomed(ws.window) != FALSE));
}

void snap_sizing(WindowState& ws, WPARAM edge, RECT* proposed) {
  AspectChoice aspect;
  {
    std::lock_guard lock(ws.view->settings_mutex);
    aspect = ws.view->settings.picture.aspect;
  }
  if (aspect == AspectChoice::Stretch || aspect == AspectChoice::Fill) return;
  const auto picture = picture_aspect(ws);
  if (!picture) return;
  const SIZE extras = frame_extras(ws.window);
  const IntRect snapped = snap_to_aspect(to_int_rect(*proposed), static_cast<SizingEdge>(edge), picture->ratio,
                                         extras.cx, extras.cy);
  *proposed = RECT{snapped.left, snapped.top, snapped.right, snapped.bottom};
}

}  // namespace gh
