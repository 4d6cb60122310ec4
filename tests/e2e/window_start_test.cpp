// The window as the real program shows it at start, from its settings file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "settings/settings_file_win.h"

namespace gh::test {
namespace {

// A window that was maximised when the program ended comes back maximised,
// framed or frameless, with the default placement or a saved one, and stays
// so in the file.
TEST(WindowStart, MaximisedComesBackMaximised) {
  struct Case {
    const char* what;
    const char* json;
  } cases[] = {
      {"framed", R"({"maximized": true})"},
      {"frameless", R"({"maximized": true, "borderless": true})"},
      {"framed, saved rectangle", R"({"maximized": true, "window": [200, 150, 800, 450]})"},
      {"frameless, saved rectangle", R"({"maximized": true, "borderless": true, "window": [200, 150, 800, 450]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder appdata;
    ASSERT_TRUE(write_settings_file(appdata.path(), c.json));
    auto run = ProgramRun::start(L"", {{L"LOCALAPPDATA", appdata.path()}});
    ASSERT_TRUE(run);
    HWND window = run->wait_for_window(kMainWindowClass, 20000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_for_visible(window, 10000));
    EXPECT_TRUE(IsZoomed(window));
    ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
    const Settings saved = load_settings_from(appdata.path() + L"\\com.glasshound.viewer\\einstellungen.json");
    EXPECT_TRUE(saved.maximized);
  }
}

}  // namespace
}  // namespace gh::test
