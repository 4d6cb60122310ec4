#include "settings/settings_file_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/handle_win.h"
#include "app/utf_win.h"
#include "settings/settings_json.h"

namespace gh {
namespace {

std::wstring unique_temp_folder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  EXPECT_GT(n, 0u);
  static int serial = 0;
  return std::wstring(temp) + L"glasshound-einstellungen-" +
         std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
         std::to_wstring(++serial);
}

struct FindHandleTraits {
  using handle_type = HANDLE;
  static handle_type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(handle_type h) { FindClose(h); }
};
using UniqueFind = UniqueWinHandle<FindHandleTraits>;

std::vector<std::wstring> folder_entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (!find) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find.get(), &data));
  return names;
}

std::optional<std::string> file_bytes(const std::wstring& path) {
  UniqueFile f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return std::nullopt;
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  if (!ReadFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
}

bool write_file(const std::wstring& path, const std::string& bytes) {
  UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD written = 0;
  return WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Removes a folder tree the tests made; best effort.
void remove_tree(const std::wstring& folder) {
  for (const auto& name : folder_entries(folder)) {
    const std::wstring path = folder + L"\\" + name;
    if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      remove_tree(path);
    } else {
      DeleteFileW(path.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
}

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
  void SetUp() override { root_ = unique_temp_folder(); }
  void TearDown() override { remove_tree(root_); }
  std::wstring root_;
};

TEST_F(SettingsFileTest, SaveCreatesMissingFoldersAndLeavesOnlyTheFile) {
  const std::wstring folder = root_ + L"\\a\\b\\com.glasshound.viewer";
  const std::wstring path = folder + L"\\einstellungen.json";
  const Settings s = changed_settings();
  save_settings_to(s, path);
  EXPECT_EQ(folder_entries(folder), std::vector<std::wstring>{L"einstellungen.json"});
  EXPECT_EQ(load_settings_from(path), s);
  EXPECT_EQ(file_bytes(path), serialize_settings(s));
}

TEST_F(SettingsFileTest, SaveReplacesThePreviousFile) {
  const std::wstring path = root_ + L"\\einstellungen.json";
  save_settings_to(changed_settings(), path);
  Settings second;
  second.direct = false;
  save_settings_to(second, path);
  EXPECT_EQ(load_settings_from(path), second);
  EXPECT_EQ(folder_entries(root_), std::vector<std::wstring>{L"einstellungen.json"});
}

TEST_F(SettingsFileTest, FailedWriteLeavesThePreviousFileUntouched) {
  const std::wstring path = root_ + L"\\einstellungen.json";
  save_settings_to(changed_settings(), path);
  const auto before = file_bytes(path);
  ASSERT_TRUE(before.has_value());
  // A folder in the way of the temporary file makes its creation fail.
  ASSERT_TRUE(CreateDirectoryW((path + L".neu").c_str(), nullptr));
  save_settings_to(Settings{}, path);
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(load_settings_from(path), changed_settings());
}

TEST_F(SettingsFileTest, SaveIntoAFolderThatIsAFileWritesNothing) {
  ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  const std::wstring blocker = root_ + L"\\com.glasshound.viewer";
  ASSERT_TRUE(write_file(blocker, "not a folder"));
  save_settings_to(changed_settings(), blocker + L"\\einstellungen.json");
  EXPECT_EQ(file_bytes(blocker), "not a folder");
  EXPECT_EQ(folder_entries(root_), std::vector<std::wstring>{L"com.glasshound.viewer"});
}

TEST_F(SettingsFileTest, LoadGivesDefaultsForMissingOrDamagedFiles) {
  EXPECT_EQ(load_settings_from(root_ + L"\\missing\\einstellungen.json"), Settings{});
  ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  const std::wstring path = root_ + L"\\einstellungen.json";
  ASSERT_TRUE(write_file(path, "{\"direct\": false, \"window\": [1, 2, 3]}"));
  EXPECT_EQ(load_settings_from(path), Settings{});
  ASSERT_TRUE(write_file(path, "{\"direct\": false}"));
  Settings expected;
  expected.direct = false;
  EXPECT_EQ(load_settings_from(path), expected);
  // A folder where the file should be cannot be read as one.
  ASSERT_TRUE(CreateDirectoryW((root_ + L"\\folder.json").c_str(), nullptr));
  EXPECT_EQ(load_settings_from(root_ + L"\\folder.json"), Settings{});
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
  EXPECT_EQ(folder_entries(root_ + L"\\com.glasshound.viewer"),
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
