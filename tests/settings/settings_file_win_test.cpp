#include "settings/settings_file_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/handle_win.h"
#include "base/utf_win.h"
#include "settings/settings_json.h"
#include "support/test_files_win.h"

namespace gh {
namespace {

Settings changed_settings() {
  Settings s;
  s.device = "\\\\?\\usb#vid_1234&pid_5678#abc";
  s.devices["\\\\?\\usb#vid_1234&pid_5678#abc"].name = "K\xC3\xB6nsole";
  s.devices["\\\\?\\usb#vid_1234&pid_5678#abc"].mode = ModeChoice{1920, 1080, 60.0, "NV12"};
  s.volume = 0.55f;
  s.window = std::array<int32_t, 4>{320, 180, 1296, 759};
  s.hint_shown = 3;
  return s;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // Not made yet: the cases make it where they need it.
  void SetUp() override { root_ = temp_.path() + L"\\einstellungen-test"; }
  test::TempFolder temp_;
  std::wstring root_;
};

TEST_F(SettingsFileTest, SaveCreatesMissingFoldersAndLeavesOnlyTheFile) {
  const std::wstring folder = root_ + L"\\a\\b\\com.glasshound.viewer";
  const std::wstring path = folder + L"\\einstellungen.json";
  const Settings s = changed_settings();
  save_settings_to(s, path);
  EXPECT_EQ(test::files_in(folder), std::vector<std::wstring>{L"einstellungen.json"});
  EXPECT_EQ(load_settings_from(path), s);
  EXPECT_EQ(test::read_file_bytes(path), serialize_settings(s));
}

TEST_F(SettingsFileTest, SaveReplacesThePreviousFile) {
  const std::wstring path = root_ + L"\\einstellungen.json";
  save_settings_to(changed_settings(), path);
  Settings second;
  second.direct = false;
  save_settings_to(second, path);
  EXPECT_EQ(load_settings_from(path), second);
  EXPECT_EQ(test::files_in(root_), std::vector<std::wstring>{L"einstellungen.json"});
}

TEST_F(SettingsFileTest, FailedWriteLeavesThePreviousFileUntouched) {
  const std::wstring path = root_ + L"\\einstellungen.json";
  save_settings_to(changed_settings(), path);
  const auto before = test::read_file_bytes(path);
  ASSERT_TRUE(before.has_value());
  // A folder in the way of the temporary file makes its creation fail.
  ASSERT_TRUE(CreateDirectoryW((path + L".neu").c_str(), nullptr));
  save_settings_to(Settings{}, path);
  EXPECT_EQ(test::read_file_bytes(path), before);
  EXPECT_EQ(load_settings_from(path), changed_settings());
}

// The new file reaches the disk before it replaces the old one, so that a
// crash right after the rename cannot leave an empty file.
TEST_F(SettingsFileTest, TheNewFileIsFlushedWholeBeforeTheOldOneIsReplaced) {
  const std::wstring path = root_ + L"\\einstellungen.json";
  save_settings_to(changed_settings(), path);
  Settings second;
  second.direct = false;
  int flushes = 0;
  save_settings_to(second, path, [&](HANDLE file) {
    ++flushes;
    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(static_cast<size_t>(size.QuadPart), serialize_settings(second).size());
    EXPECT_EQ(load_settings_from(path), changed_settings());  // not replaced yet
    return true;
  });
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(load_settings_from(path), second);
  EXPECT_EQ(test::files_in(root_), std::vector<std::wstring>{L"einstellungen.json"});
}

TEST_F(SettingsFileTest, AFailedFlushKeepsThePreviousFile) {
  const std::wstring path = root_ + L"\\einstellungen.json";
  save_settings_to(changed_settings(), path);
  const auto before = test::read_file_bytes(path);
  ASSERT_TRUE(before.has_value());
  save_settings_to(Settings{}, path, [](HANDLE) {
    SetLastError(ERROR_IO_DEVICE);
    return false;
  });
  EXPECT_EQ(test::read_file_bytes(path), before);
  EXPECT_EQ(test::files_in(root_), std::vector<std::wstring>{L"einstellungen.json"});
}

TEST_F(SettingsFileTest, SaveIntoAFolderThatIsAFileWritesNothing) {
  ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  const std::wstring blocker = root_ + L"\\com.glasshound.viewer";
  ASSERT_TRUE(test::write_file(blocker, "not a folder"));
  save_settings_to(changed_settings(), blocker + L"\\einstellungen.json");
  EXPECT_EQ(test::read_file_bytes(blocker), "not a folder");
  EXPECT_EQ(test::files_in(root_), std::vector<std::wstring>{L"com.glasshound.viewer"});
}

TEST_F(SettingsFileTest, LoadGivesDefaultsForMissingOrDamagedFiles) {
  EXPECT_EQ(load_settings_from(root_ + L"\\missing\\einstellungen.json"), Settings{});
  ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  const std::wstring path = root_ + L"\\einstellungen.json";
  ASSERT_TRUE(test::write_file(path, "{\"direct\": false, \"window\": [1, 2, 3]}"));
  EXPECT_EQ(load_settings_from(path), Settings{});
  ASSERT_TRUE(test::write_file(path, "{\"direct\": false}"));
  Settings expected;
  expected.direct = false;
  EXPECT_EQ(load_settings_from(path), expected);
  // A folder where the file should be cannot be read as one.
  ASSERT_TRUE(CreateDirectoryW((root_ + L"\\folder.json").c_str(), nullptr));
  EXPECT_EQ(load_settings_from(root_ + L"\\folder.json"), Settings{});
}

// What the user had, in a file written by hand.
constexpr char kUsersFile[] = "{\"volume\": 0.5, \"muted\": true, \"hint_shown\": 8}";

Settings users_settings() {
  Settings s;
  s.volume = 0.5f;
  s.muted = true;
  s.hint_shown = 8;
  return s;
}

// An editor, a backup or a sync tool that has the file open for writing
// (and lets others read and write it) does not keep the settings from us.
TEST_F(SettingsFileTest, AFileOpenForWritingElsewhereStillLoads) {
  ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  const std::wstring path = root_ + L"\\einstellungen.json";
  ASSERT_TRUE(test::write_file(path, kUsersFile));
  const struct {
    const char* what;
    DWORD share;
  } holders[] = {
      {"sharing reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"sharing everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.what);
    UniqueFile other(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, holder.share, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other) << GetLastError();
    SettingsFile file(path);
    EXPECT_EQ(file.load(), users_settings());
    EXPECT_EQ(file.state(), SettingsFileState::Loaded);
    other.reset();
    Settings changed = users_settings();
    changed.topmost = true;
    file.save(changed);
    EXPECT_EQ(load_settings_from(path), changed);
    ASSERT_TRUE(test::write_file(path, kUsersFile));
  }
}

// A file that is there but cannot be read (another program holds it without
// sharing) is never replaced by the defaults, even once it is free again.
TEST_F(SettingsFileTest, AFileThatCouldNotBeReadIsNeverSavedOver) {
  ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  const std::wstring path = root_ + L"\\einstellungen.json";
  ASSERT_TRUE(test::write_file(path, kUsersFile));
  SettingsFile file(path);
  {
    UniqueFile exclusive(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(exclusive) << GetLastError();
    EXPECT_EQ(file.load(), Settings{});
    EXPECT_EQ(file.state(), SettingsFileState::Unreadable);
  }
  file.save(Settings{});
  file.save(Settings{});
  EXPECT_EQ(test::read_file_bytes(path), std::optional<std::string>(kUsersFile));
  EXPECT_EQ(test::files_in(root_), std::vector<std::wstring>{L"einstellungen.json"});
  // Once it is gone, saving goes on as for a missing file.
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  file.save(users_settings());
  EXPECT_EQ(load_settings_from(path), users_settings());
}

// A file that was read but rejected is moved aside once, before the first
// save writes the new one, and the log is told.
TEST_F(SettingsFileTest, ADamagedFileIsMovedAsideBeforeTheFirstSave) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated", std::string(kUsersFile).substr(0, 20)},
      {"not UTF-8", "{\"devices\": {\"a\": {\"name\": \"K\xF6nsole\"}}}"},
      {"number out of range", "{\"hint_shown\": 4294967296}"},
      {"not JSON at all", std::string("\x00\x01\x02", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    const std::wstring path = folder.path() + L"\\einstellungen.json";
    const std::wstring aside = path + L".defekt";
    ASSERT_TRUE(test::write_file(path, c.bytes));
    ASSERT_TRUE(test::write_file(aside, "an older damaged file"));
    std::vector<std::string> notes;
    SettingsFile file(path, [&](const std::string& line) { notes.push_back(line); });
    EXPECT_EQ(file.load(), Settings{});
    EXPECT_EQ(file.state(), SettingsFileState::Damaged);
    // Loading alone changes nothing.
    EXPECT_EQ(test::read_file_bytes(path), std::optional<std::string>(c.bytes));

    Settings first;
    first.sharp = true;
    file.save(first);
    EXPECT_EQ(test::read_file_bytes(aside), std::optional<std::string>(c.bytes));
    EXPECT_EQ(load_settings_from(path), first);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(to_utf8(aside)), std::string::npos) << notes[0];

    // Once only: the next save replaces our own new file.
    Settings second;
    second.info = true;
    file.save(second);
    EXPECT_EQ(test::read_file_bytes(aside), std::optional<std::string>(c.bytes));
    EXPECT_EQ(load_settings_from(path), second);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(test::files_in(folder.path()),
              (std::vector<std::wstring>{L"einstellungen.json", L"einstellungen.json.defekt"}));
  }
}

TEST_F(SettingsFileTest, AMissingOrGoodFileIsSimplySaved) {
  ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  const std::wstring path = root_ + L"\\einstellungen.json";
  SettingsFile missing(path);
  EXPECT_EQ(missing.load(), Settings{});
  EXPECT_EQ(missing.state(), SettingsFileState::Missing);
  missing.save(users_settings());
  EXPECT_EQ(load_settings_from(path), users_settings());
  SettingsFile good(path);
  EXPECT_EQ(good.load(), users_settings());
  EXPECT_EQ(good.state(), SettingsFileState::Loaded);
  good.save(Settings{});
  EXPECT_EQ(load_settings_from(path), Settings{});
  EXPECT_EQ(test::files_in(root_), std::vector<std::wstring>{L"einstellungen.json"});
}

// LOCALAPPDATA is changed for the test and put back afterwards.
class LocalAppDataTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    wchar_t value[32768] = {};
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
    if (n > 0 && n < 32768) saved_ = value;
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"LOCALAPPDATA", saved_ ? saved_->c_str() : nullptr);
    SettingsFileTest::TearDown();
  }
  std::optional<std::wstring> saved_;
};

TEST_F(LocalAppDataTest, PathIsTheApplicationFolderUnderLocalAppData) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", root_.c_str()));
  EXPECT_EQ(settings_path(), root_ + L"\\com.glasshound.viewer\\einstellungen.json");
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", (root_ + L"\\").c_str()));
  EXPECT_EQ(settings_path(), root_ + L"\\com.glasshound.viewer\\einstellungen.json");
}

TEST_F(LocalAppDataTest, SaveAndLoadGoThroughLocalAppData) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", root_.c_str()));
  EXPECT_EQ(load_settings(), Settings{});
  save_settings(changed_settings());
  EXPECT_EQ(test::files_in(root_ + L"\\com.glasshound.viewer"),
            std::vector<std::wstring>{L"einstellungen.json"});
  EXPECT_EQ(load_settings(), changed_settings());
}

TEST_F(LocalAppDataTest, WithoutLocalAppDataThereIsNoFile) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr));
  EXPECT_EQ(settings_path(), std::nullopt);
  EXPECT_EQ(load_settings(), Settings{});
  save_settings(changed_settings());  // does nothing, and must not fail
  EXPECT_EQ(load_settings(), Settings{});
}

// A path longer than the first buffer guess is still read whole.
TEST_F(LocalAppDataTest, ReadsALongLocalAppData) {
  const std::wstring long_value = L"C:\\" + std::wstring(400, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", long_value.c_str()));
  EXPECT_EQ(settings_path(), long_value + L"\\com.glasshound.viewer\\einstellungen.json");
}

TEST(Utf, ConvertsBothWays) {
  const std::string utf8 = "K\xC3\xB6nsole \xE2\x82\xAC \xF0\x9F\x98\x80";
  const std::wstring utf16 = L"K\u00F6nsole \u20AC \U0001F600";
  EXPECT_EQ(to_utf16(utf8), utf16);
  EXPECT_EQ(to_utf8(utf16), utf8);
  EXPECT_EQ(to_utf8(L""), "");
  EXPECT_EQ(to_utf16(""), L"");
}

// What Windows can hand us (an unpaired surrogate in a name) still becomes
// UTF-8 that the settings file accepts.
TEST(Utf, ReplacesUnpairedSurrogates) {
  const std::wstring broken = std::wstring(L"a") + wchar_t(0xD800) + L"b";
  EXPECT_EQ(to_utf8(broken), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace gh
