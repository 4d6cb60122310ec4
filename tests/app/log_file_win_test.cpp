#include "app/log_file_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_files_win.h"

namespace gh {
namespace {

constexpr wchar_t kVariable[] = L"GLASSHOUND_PROTOKOLL";
constexpr wchar_t kRecordVariable[] = L"GLASSHOUND_MESSUNG";

std::string log_text(const std::wstring& path) {
  return test::read_file_bytes(path).value_or("<missing>");
}

// Each case starts and ends without the variable, as the product would see it
// in an ordinary start.
class LogFile : public ::testing::Test {
 protected:
  void SetUp() override { TearDown(); }
  void TearDown() override {
    SetEnvironmentVariableW(kVariable, nullptr);
    SetEnvironmentVariableW(kRecordVariable, nullptr);
  }
};

TEST_F(LogFile, IsOffWithoutTheVariable) {
  EXPECT_FALSE(log_switched_on());
  EXPECT_FALSE(open_log().has_value());
}

TEST_F(LogFile, AnEmptyValueSwitchesItOnAndEachOpenStartsAnEmptyFile) {
  ASSERT_TRUE(SetEnvironmentVariableW(kVariable, L""));
  EXPECT_TRUE(log_switched_on());
  const std::wstring path = log_file_path();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(path.size() - 25), L"\\glasshound-protokoll.txt");

  StatisticsFigures figures;
  figures.adapter_name = "Erste Sitzung";
  {
    auto log = open_log();
    ASSERT_TRUE(log.has_value());
    write_statistics_line(*log, figures);
    write_statistics_line(*log, figures);
    // Other programs may read it while it is open.
    EXPECT_EQ(log_text(path), format_statistics_line(figures) + format_statistics_line(figures));
  }
  {
    auto log = open_log();
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log_text(path), "");
    figures.adapter_name = "Zweite Sitzung";
    write_statistics_line(*log, figures);
  }
  EXPECT_EQ(log_text(path), format_statistics_line(figures));
}

// Notes from other threads (the settings) sit between the render thread's
// lines in the order written, none overwriting another.
TEST_F(LogFile, NotesJoinTheStatisticsLinesInTheOrderWritten) {
  write_log_note("ohne Protokoll");  // the log is off: goes nowhere
  ASSERT_TRUE(SetEnvironmentVariableW(kVariable, L""));
  const std::wstring path = log_file_path();
  StatisticsFigures figures;
  figures.adapter_name = "Karte";
  const std::string line = format_statistics_line(figures);
  {
    auto log = open_log();
    ASSERT_TRUE(log.has_value());
    write_statistics_line(*log, figures);
    write_log_note("Einstellungen: eins");
    write_statistics_line(*log, figures);
    write_log_note("Einstellungen: zwei");
    EXPECT_EQ(log_text(path), line + "Einstellungen: eins\n" + line + "Einstellungen: zwei\n");
  }
  // The next open empties the file again and appends from the start.
  auto log = open_log();
  ASSERT_TRUE(log.has_value());
  write_statistics_line(*log, figures);
  EXPECT_EQ(log_text(path), line);
}

TEST_F(LogFile, AnyValueSwitchesItOn) {
  ASSERT_TRUE(SetEnvironmentVariableW(kVariable, L"0"));
  EXPECT_TRUE(log_switched_on());
  EXPECT_TRUE(open_log().has_value());
}

TEST_F(LogFile, IsOffWhileAnotherProgramDeniesWriteSharing) {
  ASSERT_TRUE(SetEnvironmentVariableW(kVariable, L"1"));
  const std::wstring path = log_file_path();
  UniqueFile reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader) << GetLastError();
  EXPECT_FALSE(open_log().has_value());
  reader.reset();
  EXPECT_TRUE(open_log().has_value());
}

// The measuring record has a switch of its own, independent of the log's.
TEST_F(LogFile, TheDelayRecordHasItsOwnVariableAndFile) {
  ASSERT_TRUE(SetEnvironmentVariableW(kVariable, L""));
  EXPECT_FALSE(open_delay_record().has_value());
  ASSERT_TRUE(SetEnvironmentVariableW(kVariable, nullptr));
  ASSERT_TRUE(SetEnvironmentVariableW(kRecordVariable, L""));
  EXPECT_FALSE(open_log().has_value());

  const std::wstring path = delay_record_path();
  ASSERT_GT(path.size(), 23u);
  EXPECT_EQ(path.substr(path.size() - 23), L"\\glasshound-messung.txt");
  auto record = open_delay_record();
  ASSERT_TRUE(record.has_value());
  write_delay_lines(*record, {{100.0, 16.5}, {116.75, 2.25}});
  write_delay_lines(*record, {});
  write_delay_lines(*record, {{133.5, 33.0}});
  const std::string expected = "100.00 16.50\n116.75 2.25\n133.50 33.00\n";
  EXPECT_EQ(log_text(path), expected);  // readable while open
  record.reset();
  EXPECT_EQ(log_text(path), expected);
  EXPECT_EQ(log_text(log_file_path()).find("16.50"), std::string::npos);
}

}  // namespace
}  // namespace gh
