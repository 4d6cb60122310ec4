#include "support/media_foundation_win.h"
#include "capture/device_list_win.h"

#include <windows.h>
// windows.h first
#include <mfapi.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gh {
namespace {

class MediaFoundationTest : public test::MediaFoundationTest {
 protected:
  void TearDown() override {
    set_extra_device_provider(nullptr);
    test::MediaFoundationTest::TearDown();
  }
};

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<CaptureDevice> two_test_devices() {
  return {CaptureDevice{"Test Capture", "\\\\?\\test#capture#0"}, CaptureDevice{"", ""}};
}

TEST_F(MediaFoundationTest, ListsNoCameraUnderWine) {
  if (!running_under_wine()) GTEST_SKIP() << "real cameras may be present";
  EXPECT_TRUE(enumerate_devices().empty());
}

TEST_F(MediaFoundationTest, ExtraDevicesComeAfterTheRealOnes) {
  const std::vector<CaptureDevice> real = enumerate_devices();
  set_extra_device_provider(&two_test_devices);
  std::vector<CaptureDevice> expected = real;
  for (const CaptureDevice& d : two_test_devices()) expected.push_back(d);
  EXPECT_EQ(enumerate_devices(), expected);
  set_extra_device_provider(nullptr);
  EXPECT_EQ(enumerate_devices(), real);
}

std::wstring wide(std::initializer_list<char16_t> units) {
  std::wstring s;
  for (char16_t u : units) s += static_cast<wchar_t>(u);
  return s;
}

TEST(Utf8FromUtf16Strict, Conversions) {
  struct Case {
    const char* what;
    std::wstring in;
    std::string out;
  };
  const Case cases[] = {
      {"empty", L"", ""},
      {"ASCII", L"USB Video", "USB Video"},
      {"two-byte", wide({0x00C4, 0x00DF}), "\u00C4\u00DF"},
      {"three-byte", wide({0x20AC, 0x0130}), "\u20AC\u0130"},
      {"highest BMP", wide({0xFFFF}), "\xEF\xBF\xBF"},
      {"last before surrogates", wide({0xD7FF}), "\xED\x9F\xBF"},
      {"surrogate pair", wide({0xD83D, 0xDE00}), "\U0001F600"},
      {"first supplementary", wide({0xD800, 0xDC00}), "\U00010000"},
      {"last supplementary", wide({0xDBFF, 0xDFFF}), "\U0010FFFF"},
      {"embedded NUL", wide({'a', 0, 'b'}), std::string("a\0b", 3)},
      {"lone high at the end", wide({'a', 0xD83D}), ""},
      {"lone high before a letter", wide({0xD83D, 'a'}), ""},
      {"lone low", wide({'a', 0xDE00, 'b'}), ""},
      {"reversed pair", wide({0xDE00, 0xD83D}), ""},
      {"two highs then a low", wide({0xD83D, 0xD83D, 0xDE00}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_from_utf16_strict(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace gh
