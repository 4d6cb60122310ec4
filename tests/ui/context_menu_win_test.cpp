// The Windows menus made from a menu tree, read back in this process, and
// the popup shown on a real main window and answered by keyboard.
#include "ui/context_menu_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window_win.h"
#include "base/utf_win.h"
#include "support/main_window_test_win.h"
#include "support/menu_tree.h"
#include "ui/language.h"

namespace gh {
namespace {

using namespace menu_test;

// What Windows reports of one item, in the terms of the tree.
struct ReadItem {
  bool separator = false;
  bool submenu = false;
  UINT id = 0;
  std::string text;
  bool checked = false;
  bool radio = false;
  bool greyed = false;
  bool new_column = false;
  std::vector<ReadItem> children;
};

// Walks the menu by position and calls itself for each submenu, so the result has the same shape
// as the tree it was made from. It does not take over the handle; the caller keeps the menu alive.
std::vector<ReadItem> read_menu(HMENU menu) {
  std::vector<ReadItem> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    MENUITEMINFOW info{};
    // Windows needs the size to tell which version of the structure it is given, and fills in only
    // the parts named in the mask. cch is the room in the buffer on the way in and the length of
    // the text on the way out, so it is set anew for each item.
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = static_cast<UINT>(std::size(text));
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) << i;
    ReadItem item;
    item.separator = (info.fType & MFT_SEPARATOR) != 0;
    item.submenu = info.hSubMenu != nullptr;
    item.id = info.wID;
    item.text = to_utf8(text);
    item.checked = (info.fState & MFS_CHECKED) != 0;
    // The bullet is a type flag and the check mark a state flag. Windows keeps them apart, so both
    // are read on their own.
    item.radio = (info.fType & MFT_RADIOCHECK) != 0;
    item.greyed = (info.fState & MFS_GRAYED) != 0;
    item.new_column = (info.fType & MFT_MENUBARBREAK) != 0;
    if (item.submenu) item.children = read_menu(info.hSubMenu);
    items.push_back(std::move(item));
  }
  return items;
}

// Compares level by level and passes the path down in where, so that a failure names the entry.
// The sizes are asserted first because the loop indexes both lists; a mismatch ends only this
// level, and the callers go on with the next entry.
void expect_same(const std::vector<MenuEntry>& tree, const std::vector<ReadItem>& read,
                 const std::string& where) {
  ASSERT_EQ(tree.size(), read.size()) << where;
  for (size_t i = 0; i < tree.size(); ++i) {
    const MenuEntry& e = tree[i];
    const ReadItem& r = read[i];
    const std::string at = where + " / " + std::to_string(i) + " " + e.text;
    EXPECT_EQ(r.separator, e.kind == MenuKind::Separator) << at;
    EXPECT_EQ(r.submenu, e.kind == MenuKind::Submenu) << at;
    // A separator has no text, state or number worth comparing.
    if (e.kind == MenuKind::Separator) continue;
    EXPECT_EQ(r.text, e.text) << at;
    EXPECT_EQ(r.greyed, e.disabled) << at;
    EXPECT_EQ(r.new_column, e.new_column) << at;
    EXPECT_EQ(r.checked, e.marked) << at;
    // The bullet is expected only on the alternative that is selected; an unselected one must look
    // like a plain entry.
    EXPECT_EQ(r.radio, e.kind == MenuKind::Radio && e.marked) << at;
    if (e.kind == MenuKind::Submenu) {
      expect_same(e.children, r.children, at);
    } else {
      // Submenus are compared by their children instead, since they are opened and never chosen as
      // a command.
      EXPECT_EQ(r.id, e.id) << at;
    }
  }
}

// Fills as many parts of the menu as possible: a named Magewell card with a delay, several
// formats, a chosen output, a reason line and the tearing switch. Together with the empty snapshot
// this covers marked, greyed and nested entries.
MenuSnapshot busy_snapshot() {
  MenuSnapshot s;
  s.open_card = DeviceRef{"USB Video", "\\\\?\\PCI#VEN_1CD7&DEV_0017#card"};
  s.current_card = s.open_card->link;
  s.devices = {CaptureDevice{"Webcam", "cam"}, CaptureDevice{"USB Video", s.open_card->link}};
  s.format = format(kNv12, 1920, 1080, 60000, 1001);
  s.offered_formats = {*s.format, format(kP010, 3840, 2160, 60, 1, 1, true),
                       format(kYuy2, 720, 576, 50, 1, 2)};
  s.inputs = {AudioEndpoint{"{in}", "HDMI (USB Video)"}};
  s.outputs = {AudioEndpoint{"{out}", "Lautsprecher"}};
  s.settings.audio_output = "{out}";
  s.settings.devices[ascii_lower(s.open_card->link)].name = "PS5";
  s.settings.devices[ascii_lower(s.open_card->link)].sound_delay_ms = 60;
  s.picture.range = RangeChoice::Full;
  s.direct = DirectStatus::no(DirectNoReason::NoSignal);
  s.tearing_supported = true;
  s.volume = 0.8f;
  s.settings.topmost = true;
  return s;
}

TEST(PopupMenu, ReadsBackAsTheTree) {
  for (const MenuSnapshot& s : {busy_snapshot(), MenuSnapshot{}}) {
    for (Language language : {Language::German, Language::English}) {
      const std::vector<MenuEntry> tree = build_context_menu(s, language);
      const UniqueMenu menu = make_popup_menu(tree);
      ASSERT_TRUE(menu);
      expect_same(tree, read_menu(menu.get()), "menu");
    }
  }
}

TEST(PopupMenu, TextThatIsNotUtf8ShowsEmpty) {
  // The lone \xFF can never occur in UTF-8. Such a text is shown empty, but the entry keeps its
  // place and number, and the valid one after it is not affected.
  const std::vector<MenuEntry> tree = {
      MenuEntry{MenuKind::Command, 12, "Bild\xFF", false, false, {}}, MenuEntry{MenuKind::Command,
                                                                                13,
                                                                                "Gr\xC3\xB6\xC3\x9F"
                                                                                "e",
                                                                                false,
                                                                                false,
                                                                                {}}};
  const UniqueMenu menu = make_popup_menu(tree);
  const std::vector<ReadItem> read = read_menu(menu.get());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].text, "");
  EXPECT_EQ(read[0].id, 12u);
  EXPECT_EQ(read[1].text,
            "Gr\xC3\xB6\xC3\x9F"
            "e");
}

TEST(PopupMenu, OnlyTheSelectedAlternativeHasABullet) {
  const std::vector<MenuEntry> tree = build_context_menu(busy_snapshot(), Language::German);
  const UniqueMenu menu = make_popup_menu(tree);
  // The positions below follow the order of the top level: 1 is always on top, 5 the volume and 7
  // the output device.
  const std::vector<ReadItem> read = read_menu(menu.get());
  // Lautstärke (80 %): five alternatives, none selected.
  ASSERT_EQ(read[5].children.size(), 5u);
  for (const ReadItem& r : read[5].children) EXPECT_FALSE(r.checked || r.radio) << r.text;
  // Ausgabegerät: the chosen endpoint has the bullet, the default none.
  ASSERT_EQ(read[7].children.size(), 3u);
  EXPECT_FALSE(read[7].children[0].radio);
  EXPECT_TRUE(read[7].children[2].radio && read[7].children[2].checked);
  // Check items are checked without a bullet.
  EXPECT_TRUE(read[1].checked);
  EXPECT_FALSE(read[1].radio);
}

// A real main window whose popup another thread answers with keys, as a user
// would.
class ShownMenu : public test::MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_main_window(1.0f));
    ws.save_schedule = SaveSchedule{};  // showing and placing the window is no change of the user's
  }

  // Waits for the popup, then posts the keys to it; true when it appeared.
  static bool answer_popup(std::vector<WPARAM> keys) {
    // Up to 500 tries 10 ms apart, about five seconds, so a popup that fails to appear ends in a
    // failed test and not in an endless wait.
    for (int i = 0; i < 500; ++i) {
      // #32768 is the window class Windows itself uses for popup menus. The popup may exist before
      // it is shown, hence the second condition.
      if (HWND popup = FindWindowW(L"#32768", nullptr); popup && IsWindowVisible(popup)) {
        for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sending the message does not return until the popup is closed, so the keys have to come from a
  // second thread that is started first. Joining it before the check makes sure its result is in.
  void right_click_and_answer(std::vector<WPARAM> keys, UINT message = WM_RBUTTONUP,
                              WPARAM wparam = 0) {
    std::atomic<bool> appeared{false};
    std::thread user([&] { appeared = answer_popup(keys); });
    SendMessageW(ws.window, message, wparam, MAKELPARAM(10, 10));
    user.join();
    EXPECT_TRUE(appeared);
  }
};

TEST_F(ShownMenu, RightClickShowsThePopupAndRunsTheChosenEntry) {
  // Home selects the first entry whatever was selected before, and each Down moves on by one.
  right_click_and_answer({VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN});  // the third: without frame
  EXPECT_TRUE(ws.settings.borderless);
  EXPECT_TRUE(ws.save_schedule.pending());

  right_click_and_answer({VK_END, VK_RETURN});  // the last: quit, by closing the window
  MSG msg;
  // Quitting only posts the close message. It is taken out of the queue here, which proves that it
  // came and keeps the window open for the teardown.
  EXPECT_TRUE(PeekMessageW(&msg, ws.window, WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

TEST_F(ShownMenu, TheMenuKeyAndTheFramelessPictureOpenItToo) {
  right_click_and_answer({VK_HOME, VK_DOWN, VK_RETURN}, WM_CONTEXTMENU);  // always on top
  EXPECT_TRUE(ws.settings.topmost);
  ws.settings.borderless = true;
  // Without a frame the picture counts as the title bar, so a right click arrives as a message of
  // the non-client area with HTCAPTION. The same keys as before now turn the setting off again.
  right_click_and_answer({VK_HOME, VK_DOWN, VK_RETURN}, WM_NCRBUTTONUP, HTCAPTION);
  EXPECT_FALSE(ws.settings.topmost);
}

TEST_F(ShownMenu, DismissedMenuChangesNothing) {
  right_click_and_answer({VK_ESCAPE});
  EXPECT_EQ(ws.settings, Settings{});
  EXPECT_FALSE(ws.save_schedule.pending());
}

TEST_F(ShownMenu, CommandsReachTheSharedRecordsAndTheWindow) {
  constexpr char kLink[] = "\\\\?\\USB#card";
  {
    std::lock_guard lock(ws.capture->status_mutex);
    ws.capture->status.device = DeviceRef{"USB Video", kLink};
    ws.capture->status.format = format(kNv12, 1280, 720, 60, 1);
  }
  ws.current_device_key = kLink;
  ws.audio->muted = true;

  // Choosing a volume also ends the mute, shows a notice and schedules saving. Each command gets a
  // fresh snapshot, so it sees what the one before it changed.
  carry_out_menu_command(ws, 102, take_menu_snapshot(ws));  // 50 %
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.5f);
  EXPECT_FALSE(ws.audio->muted.load());
  ASSERT_TRUE(ws.view->copy_settings().toast);
  EXPECT_EQ(ws.view->copy_settings().toast->text, "Lautstärke 50 %");
  EXPECT_TRUE(ws.save_schedule.pending());

  carry_out_menu_command(ws, 7, take_menu_snapshot(ws));
  EXPECT_TRUE(ws.view->copy_settings().tearing);

  carry_out_menu_command(ws, 301, take_menu_snapshot(ws));  // 16:9 for this card
  // The choice has to arrive in two places: in the view, where it takes effect at once, and in the
  // card's entry, where it is kept.
  EXPECT_EQ(ws.view->copy_settings().picture.aspect, AspectChoice::Wide);
  EXPECT_EQ(ws.settings.devices.at(ascii_lower(kLink)).aspect, AspectChoice::Wide);

  const auto client = [&] {
    RECT r{};
    GetClientRect(ws.window, &r);
    return std::pair<LONG, LONG>(r.right, r.bottom);
  };
  // Half of 1280x720. The client area is measured because the window itself also includes the
  // frame.
  carry_out_menu_command(ws, 8, take_menu_snapshot(ws));  // half size
  EXPECT_EQ(client(), (std::pair<LONG, LONG>(640, 360)));
  carry_out_menu_command(ws, 9, take_menu_snapshot(ws));  // original size
  EXPECT_EQ(client(), (std::pair<LONG, LONG>(1280, 720)));

  carry_out_menu_command(ws, 302, take_menu_snapshot(ws));  // 4:3 leaves bars left and right
  // Fits the window to the picture: at a height of 720 a 4:3 picture is 720 * 4 / 3 = 960 wide, so
  // the bars disappear.
  carry_out_menu_command(ws, 15, take_menu_snapshot(ws));
  EXPECT_EQ(client(), (std::pair<LONG, LONG>(960, 720)));

  carry_out_menu_command(ws, 300, take_menu_snapshot(ws));  // back to automatic: no entry left
  EXPECT_TRUE(ws.settings.devices.empty());
}

// No format is set in this test, so there is no picture size to work from, and all four size
// commands must leave the window exactly where it was.
TEST_F(ShownMenu, WindowSizesNeedAFormatInUse) {
  SetWindowPos(ws.window, nullptr, 10, 10, 500, 400, SWP_NOZORDER);
  RECT before{};
  GetWindowRect(ws.window, &before);
  for (uint32_t id : {8u, 9u, 14u, 15u}) carry_out_menu_command(ws, id, take_menu_snapshot(ws));
  RECT after{};
  GetWindowRect(ws.window, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

}  // namespace
}  // namespace gh
