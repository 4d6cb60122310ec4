#include "ui/dialog_win.h"

#include <optional>

#include "app/main_window_win.h"
#include "app/window_actions_win.h"
#include "base/utf_win.h"
#include "ui/card_settings.h"
#include "ui/dialog_layout.h"
#include "ui/texts.h"

namespace gh {
namespace {

enum class DialogResult : int { Cancelled = 0, Accepted = 1, Pending = 2 };

// Changed only by the dialog's window procedure; the loop watches it.
thread_local DialogResult t_result = DialogResult::Pending;

LRESULT CALLBACK dialog_proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        t_result = DialogResult::Accepted;
        return 0;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        t_result = DialogResult::Cancelled;
        return 0;
      }
      break;
    case WM_CLOSE:
      t_result = DialogResult::Cancelled;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(w, message, wparam, lparam);
}

void register_dialog_class(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = dialog_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kDialogWindowClass;
  RegisterClassExW(&wc);  // already registered from an earlier time: fine
}

struct FontTraits {
  using handle_type = HFONT;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { DeleteObject(h); }
};
using UniqueFont = UniqueWinHandle<FontTraits>;

UniqueFont message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
    return {};
  return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

HWND add_control(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
                 const IntRect& r, HINSTANCE instance, HFONT font) {
  HWND control = CreateWindowExW(
      0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.width(), r.height(),
      dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return control;
}

// The loop until the dialog is answered; a quit message ends it as
// cancelled and is handed back to the caller.
std::optional<WPARAM> run_modal_loop(HWND dialog) {
  t_result = DialogResult::Pending;
  MSG msg;
  while (t_result == DialogResult::Pending) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      t_result = DialogResult::Cancelled;
      return msg.wParam;
    }
    if (got == -1) {
      t_result = DialogResult::Cancelled;
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return std::nullopt;
}

std::string read_field(HWND field) {
  const int length = GetWindowTextLengthW(field);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(field, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return to_utf8(text);
}

}  // namespace

bool ask_card_name(WindowState& ws, const std::string& link, const std::string& windows_name) {
  const std::optional<std::string> stored = card_settings(ws.settings, link).name;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  register_dialog_class(instance);

  UINT dpi = GetDpiForWindow(ws.window);
  if (dpi < 96) dpi = 96;
  const DialogLayout layout = dialog_layout(dpi);
  constexpr DWORD kStyle = WS_POPUPWINDOW | WS_DLGFRAME;
  RECT outer{0, 0, layout.client.width, layout.client.height};
  AdjustWindowRectExForDpi(&outer, kStyle, FALSE, WS_EX_DLGMODALFRAME, dpi);
  RECT main{};
  GetWindowRect(ws.window, &main);
  const IntRect at = dialog_position(IntRect{main.left, main.top, main.right, main.bottom},
                                     IntSize{outer.right - outer.left, outer.bottom - outer.top});

  HWND dialog = CreateWindowExW(
      WS_EX_DLGMODALFRAME, kDialogWindowClass, to_utf16(ui_text(TextId::DialogTitle)).c_str(),
      kStyle, at.left, at.top, at.width(), at.height(), ws.window, nullptr, instance, nullptr);
  if (!dialog) return false;
  set_title_bar_theme(dialog, ws.dark_theme);
  UniqueFont font = message_font(dpi);

  add_control(dialog, L"STATIC", to_utf16(fill(ui_text(TextId::DialogPrompt), windows_name)), 0, -1,
              layout.prompt, instance, font.get());
  HWND field = add_control(dialog, L"EDIT", to_utf16(stored.value_or(std::string())),
                           WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kNameFieldId, layout.name_field,
                           instance, font.get());
  add_control(dialog, L"BUTTON", to_utf16(ui_text(TextId::Ok)), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
              layout.ok, instance, font.get());
  add_control(dialog, L"BUTTON", to_utf16(ui_text(TextId::DialogCancel)), WS_TABSTOP, IDCANCEL,
              layout.cancel, instance, font.get());

  SendMessageW(field, EM_SETSEL, 0, -1);
  EnableWindow(ws.window, FALSE);
  ShowWindow(dialog, SW_SHOW);
  SetFocus(field);

  const std::optional<WPARAM> quit = run_modal_loop(dialog);
  const bool accepted = t_result == DialogResult::Accepted;
  const std::string typed = accepted ? read_field(field) : std::string();

  EnableWindow(ws.window, TRUE);
  DestroyWindow(dialog);
  font.reset();
  SetForegroundWindow(ws.window);
  // The loop took the program's quit message from the queue: put it back.
  if (quit) PostQuitMessage(static_cast<int>(*quit));

  if (!accepted) return false;
  store_card_name(ws.settings, link, typed);
  ws.title.clear();  // so that the tick sets it again
  mark_changed(ws);
  run_tick(ws);
  return true;
}

}  // namespace gh
