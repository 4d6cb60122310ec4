// The naming dialog on a real main window in this process; another thread
// plays the user, finding the dialog and posting keys to it.
#include "ui/dialog_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/main_window_win.h"
#include "base/utf_win.h"
#include "support/main_window_test_win.h"
#include "ui/language.h"

namespace gh {
namespace {

constexpr char kLink[] = "\\\\?\\USB#VID_1234#Card";
const std::string kKey = ascii_lower(kLink);

struct Seen {
  bool found = false;
  RECT client{};
  RECT field{};  // in the dialog's client coordinates
  RECT ok{};
  RECT cancel{};
  RECT dialog{};  // outer, on the screen
  std::string title;
  std::string field_text;
  bool main_enabled = true;
  bool field_has_font = false;
};

RECT child_rect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string window_text(HWND w) {
  wchar_t text[256] = {};
  GetWindowTextW(w, text, 256);
  return to_utf8(text);
}

class NamingDialog : public test::MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_main_window(1.0f));
    SetWindowPos(ws.window, nullptr, 100, 100, 1000, 700, SWP_NOZORDER);
    // Left hidden: window tests of other programs read the screen meanwhile.
    std::lock_guard lock(ws.capture->status_mutex);
    ws.capture->status.device = DeviceRef{"USB Video", kLink};
    ws.save_schedule = SaveSchedule{};  // showing and placing the window is no change of the user's
  }

  // Opens the dialog; `user` runs on another thread once it is shown.
  bool ask(const std::function<void(HWND dialog)>& user) {
    std::thread t([&] {
      for (int i = 0; i < 500; ++i) {
        HWND dialog = FindWindowW(kDialogWindowClass, nullptr);
        if (dialog && IsWindowVisible(dialog)) {
          seen.found = true;
          GetClientRect(dialog, &seen.client);
          GetWindowRect(dialog, &seen.dialog);
          seen.field = child_rect(dialog, kNameFieldId);
          seen.ok = child_rect(dialog, IDOK);
          seen.cancel = child_rect(dialog, IDCANCEL);
          seen.title = window_text(dialog);
          seen.field_text = window_text(GetDlgItem(dialog, kNameFieldId));
          seen.main_enabled = IsWindowEnabled(ws.window) != FALSE;
          seen.field_has_font =
              SendMessageW(GetDlgItem(dialog, kNameFieldId), WM_GETFONT, 0, 0) != 0;
          user(dialog);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    const bool stored = ask_card_name(ws, kLink, "USB Video");
    t.join();
    EXPECT_TRUE(seen.found);
    return stored;
  }

  static void type(HWND dialog, const std::wstring& text) {
    HWND field = GetDlgItem(dialog, kNameFieldId);
    for (wchar_t c : text) PostMessageW(field, WM_CHAR, c, 0);
  }
  static void key(HWND dialog, WPARAM vk) {
    PostMessageW(GetDlgItem(dialog, kNameFieldId), WM_KEYDOWN, vk, 0);
  }

  std::optional<std::string> stored_name() {
    const auto it = ws.settings.devices.find(kKey);
    if (it == ws.settings.devices.end()) return std::nullopt;
    return it->second.name;
  }

  Seen seen;
};

TEST_F(NamingDialog, LayoutAndPositionOverTheMainWindow) {
  ask([](HWND dialog) { key(dialog, VK_ESCAPE); });
  EXPECT_EQ(seen.title, "Name für die Karte");
  EXPECT_EQ(seen.client.right, 440);
  EXPECT_EQ(seen.client.bottom, 132);
  EXPECT_EQ(seen.field.left, 14);
  EXPECT_EQ(seen.field.top, 52);
  EXPECT_EQ(seen.field.right, 426);
  EXPECT_EQ(seen.field.bottom, 78);
  EXPECT_EQ(seen.ok.left, 232);
  EXPECT_EQ(seen.ok.top, 92);
  EXPECT_EQ(seen.cancel.left, 332);
  EXPECT_EQ(seen.cancel.bottom, 120);
  // Centred across the 1000 × 700 main window at 100, 100, a third down.
  const LONG w = seen.dialog.right - seen.dialog.left, h = seen.dialog.bottom - seen.dialog.top;
  EXPECT_EQ(seen.dialog.left, 100 + (1000 - w) / 2);
  EXPECT_EQ(seen.dialog.top, 100 + (700 - h) / 3);
  EXPECT_FALSE(seen.main_enabled);
  EXPECT_TRUE(seen.field_has_font);  // the message font, not the system font
  EXPECT_TRUE(IsWindowEnabled(ws.window));
  EXPECT_EQ(FindWindowW(kDialogWindowClass, nullptr), nullptr);  // destroyed
}

// Pasted text can bring control characters into the field (an edit control
// takes them as text): they are not stored, and the title stays whole.
TEST_F(NamingDialog, ControlCharactersInTheFieldAreNotStored) {
  EXPECT_TRUE(ask([](HWND dialog) {
    const std::wstring pasted =
        std::wstring(L"A") + wchar_t(0x0085) + L"B\tC" + wchar_t(0x2028) + L"D\x7F";
    SetWindowTextW(GetDlgItem(dialog, kNameFieldId), pasted.c_str());
    key(dialog, VK_RETURN);
  }));
  EXPECT_EQ(stored_name(), std::optional<std::string>("ABCD"));
  EXPECT_EQ(window_text(ws.window), "ABCD (USB Video) \xE2\x80\x93 Glasshound");
}

TEST_F(NamingDialog, EnterStoresTheTrimmedNameAndRetitles) {
  EXPECT_TRUE(ask([](HWND dialog) {
    type(dialog, L"  PS5 ");
    key(dialog, VK_RETURN);
  }));
  EXPECT_EQ(stored_name(), std::optional<std::string>("PS5"));
  EXPECT_EQ(window_text(ws.window), "PS5 (USB Video) \xE2\x80\x93 Glasshound");
  EXPECT_EQ(ws.view->copy_settings().card_name, "PS5 (USB Video)");
  EXPECT_TRUE(ws.save_schedule.pending());

  // Next time the field shows the stored name, selected, so typing replaces it.
  EXPECT_TRUE(ask([](HWND dialog) {
    type(dialog, L"Xbox");
    key(dialog, VK_RETURN);
  }));
  EXPECT_EQ(seen.field_text, "PS5");
  EXPECT_EQ(stored_name(), std::optional<std::string>("Xbox"));
}

TEST_F(NamingDialog, AcceptingTheSameNameStillMarksAChange) {
  ws.settings.devices[kKey].name = "PS5";
  EXPECT_TRUE(ask([](HWND dialog) { key(dialog, VK_RETURN); }));
  EXPECT_EQ(seen.field_text, "PS5");
  EXPECT_EQ(stored_name(), std::optional<std::string>("PS5"));
  EXPECT_TRUE(ws.save_schedule.pending());
}

TEST_F(NamingDialog, EscapeAndTheCloseButtonLeaveTheName) {
  ws.settings.devices[kKey].name = "PS5";
  EXPECT_FALSE(ask([](HWND dialog) {
    type(dialog, L"Other");
    key(dialog, VK_ESCAPE);
  }));
  EXPECT_EQ(stored_name(), std::optional<std::string>("PS5"));
  EXPECT_FALSE(ask([](HWND dialog) {
    type(dialog, L"Other");
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  }));
  EXPECT_EQ(stored_name(), std::optional<std::string>("PS5"));
  EXPECT_FALSE(ws.save_schedule.pending());
}

TEST_F(NamingDialog, AnEmptyNameRemovesIt) {
  ws.settings.devices[kKey].name = "PS5";
  EXPECT_TRUE(ask([](HWND dialog) {
    type(dialog, L"\b   ");  // the selected name deleted, then blanks
    key(dialog, VK_RETURN);
  }));
  EXPECT_FALSE(ws.settings.devices.count(kKey));
  EXPECT_EQ(window_text(ws.window), "USB Video \xE2\x80\x93 Glasshound");
}

TEST_F(NamingDialog, AQuitMessageEndsItAndIsPostedAgain) {
  ws.settings.devices[kKey].name = "PS5";
  const DWORD ui_thread = GetCurrentThreadId();
  EXPECT_FALSE(ask([&](HWND dialog) {
    type(dialog, L"Other");
    PostThreadMessageW(ui_thread, WM_QUIT, 7, 0);
  }));
  EXPECT_EQ(stored_name(), std::optional<std::string>("PS5"));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(IsWindowEnabled(ws.window));
}

}  // namespace
}  // namespace gh
