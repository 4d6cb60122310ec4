#include "shot/screenshot_save_win.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/com_apartment_win.h"

#include "render/render_thread_win.h"
#include "shot/screenshot_folder_win.h"
#include "support/png_file_win.h"
#include "support/screenshot_reply_window_win.h"
#include "support/test_files_win.h"

namespace gh {
namespace {

const LocalDateTime kTime{2025, 3, 7, 21, 5, 9};
const wchar_t kFirstName[] = L"Glasshound 2025-03-07 21-05-09.png";

// A picture whose bytes differ from pixel to pixel and channel to channel.
ScreenshotPixels numbered_picture(uint32_t width, uint32_t height, HWND window) {
  ScreenshotPixels shot;
  shot.width = width;
  shot.height = height;
  shot.window = window;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < 4; ++c) shot.bgra.push_back(static_cast<uint8_t>(c == 3 ? 77 : 7 * x + 31 * y + 85 * c));
  return shot;
}

// What the clipboard holds: its owner and the CF_DIB block, if any.
struct ClipboardContent {
  HWND owner = nullptr;
  std::optional<std::vector<uint8_t>> dib;
  std::optional<std::wstring> text;
};

ClipboardContent read_clipboard(HWND window) {
  ClipboardContent content;
  if (!OpenClipboard(window)) return content;
  content.owner = GetClipboardOwner();
  if (HANDLE dib = GetClipboardData(CF_DIB)) {
    if (const void* data = GlobalLock(dib)) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      content.dib.emplace(bytes, bytes + GlobalSize(dib));
      GlobalUnlock(dib);
    }
  }
  if (HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
    if (const void* data = GlobalLock(text)) {
      content.text = static_cast<const wchar_t*>(data);
      GlobalUnlock(text);
    }
  }
  CloseClipboard();
  return content;
}

// Puts a text of ours on the clipboard, to see whether a failed screenshot leaves it.
bool put_marker_text(HWND window, const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(window)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (!set) GlobalFree(memory);
  CloseClipboard();
  return set;
}

class ScreenshotSave : public ::testing::Test {
 protected:
  void SetUp() override {
    com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ASSERT_NE(window_.get(), nullptr);
  }
  void TearDown() override {
    if (com_) CoUninitialize();
  }

  // Other test programs of the same desktop may use the clipboard too; a
  // check is only good while this window still owns it, so a step that
  // found another owner is repeated.
  template <typename Step>
  ClipboardContent clipboard_after(Step step) {
    ClipboardContent content;
    for (int attempt = 0; attempt < 5; ++attempt) {
      step();
      content = read_clipboard(window_.get());
      if (content.owner == window_.get()) return content;
      Sleep(100);
    }
    ADD_FAILURE() << "the clipboard kept being taken by someone else";
    return content;
  }

  bool com_ = false;
  test::ReplyWindow window_;
  test::TempFolder folder_;
};

TEST_F(ScreenshotSave, ThePngHoldsThePictureAndTheWindowHearsOfIt) {
  const ScreenshotPixels shot = numbered_picture(13, 7, window_.get());
  // Two levels that do not exist yet: the parents are made too.
  const std::wstring folder = folder_.path() + L"\\Pictures\\Glasshound";
  ASSERT_TRUE(save_screenshot_in(shot, folder, kTime));
  EXPECT_EQ(window_.take_replies(), std::vector<WPARAM>{1});
  EXPECT_EQ(test::files_in(folder), std::vector<std::wstring>{kFirstName});
  const std::optional<test::DecodedPicture> png = test::read_png(folder + L"\\" + kFirstName);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, 13u);
  ASSERT_EQ(png->height, 7u);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 13; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(png->pixel(x, y)[c], shot.bgra[(size_t{y} * 13 + x) * 4 + c]) << x << ", " << y << " channel " << c;
}

TEST_F(ScreenshotSave, ASecondShotInTheSameSecondGetsTheNumberTwo) {
  const ScreenshotPixels first = numbered_picture(4, 4, window_.get());
  ScreenshotPixels second = numbered_picture(6, 2, window_.get());
  ASSERT_TRUE(save_screenshot_in(first, folder_.path(), kTime));
  ASSERT_TRUE(save_screenshot_in(second, folder_.path(), kTime));
  ASSERT_TRUE(save_screenshot_in(first, folder_.path(), kTime));
  EXPECT_EQ(window_.take_replies(), (std::vector<WPARAM>{1, 1, 1}));
  const std::optional<test::DecodedPicture> a = test::read_png(folder_.path() + L"\\" + kFirstName);
  const std::optional<test::DecodedPicture> b =
      test::read_png(folder_.path() + L"\\Glasshound 2025-03-07 21-05-09 (2).png");
  const std::optional<test::DecodedPicture> c =
      test::read_png(folder_.path() + L"\\Glasshound 2025-03-07 21-05-09 (3).png");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->width, 4u) << "the first file was kept";
  EXPECT_EQ(b->width, 6u);
  EXPECT_EQ(c->width, 4u);
}

// Quick shots run on workers of their own. Started together, several of
// them find the same free name; each must still end in a file of its own.
TEST_F(ScreenshotSave, ShotsSavedAtOnceEachGetAFileOfTheirOwn) {
  constexpr uint32_t kShots = 8;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::wstring folder = folder_.path() + L"\\round" + std::to_wstring(round);
    std::latch ready(kShots);
    std::vector<std::thread> workers;
    std::atomic<uint32_t> saved{0};
    std::atomic<uint32_t> done{0};
    for (uint32_t k = 0; k < kShots; ++k) {
      // The width tells the files apart.
      workers.emplace_back([&, k] {
        const ComApartment apartment;
        const ScreenshotPixels shot = numbered_picture(k + 1, 2, window_.get());
        ready.arrive_and_wait();
        if (save_screenshot_in(shot, folder, kTime)) ++saved;
        ++done;
      });
    }
    // The clipboard sends its owner, this thread's window, messages: they are
    // answered while the workers run.
    for (int waited_ms = 0; done.load() < kShots && waited_ms < 60000; waited_ms += 10) {
      MSG msg;
      PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(window_.take_replies(), std::vector<WPARAM>(kShots, 1));
    EXPECT_EQ(saved.load(), kShots);
    const std::vector<std::wstring> files = test::files_in(folder);
    EXPECT_EQ(files.size(), kShots);
    std::set<uint32_t> widths;
    for (const std::wstring& name : files) {
      if (const auto png = test::read_png(folder + L"\\" + name)) widths.insert(png->width);
    }
    EXPECT_EQ(widths.size(), kShots) << "a shot was overwritten by another";
  }
}

TEST_F(ScreenshotSave, TheClipboardGetsABottomUpBitmapWithPaddedRows) {
  // 1366 pixels of 3 bytes are 4098; the rows are padded to 4100.
  const ScreenshotPixels shot = numbered_picture(1366, 3, window_.get());
  const ClipboardContent content = clipboard_after([&] { save_screenshot_in(shot, folder_.path(), kTime); });
  ASSERT_TRUE(content.dib);
  const std::vector<uint8_t>& dib = *content.dib;
  ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER) + 4100u * 3u);
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib.data(), sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 1366);
  EXPECT_EQ(header.biHeight, 3);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(header.biSizeImage, 12300u);
  EXPECT_EQ(header.biXPelsPerMeter, 0);
  EXPECT_EQ(header.biClrUsed, 0u);
  for (uint32_t row = 0; row < 3; ++row) {
    // Bitmap row 0 is the picture's last row.
    const uint8_t* bits = dib.data() + 40 + size_t{4100} * row;
    const uint32_t y = 2 - row;
    for (uint32_t x = 0; x < 1366; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(bits[3 * x + c], shot.bgra[(size_t{y} * 1366 + x) * 4 + c]) << "row " << row << " x " << x;
    EXPECT_EQ(bits[4098], 0);
    EXPECT_EQ(bits[4099], 0);
  }
}

// The Pictures folder not found, or its subfolder not creatable because a
// file has its name: no file, the failure reply, the clipboard untouched.
TEST_F(ScreenshotSave, WithoutAUsableFolderNothingIsSavedOrCopied) {
  const std::wstring blocked = folder_.path() + L"\\Glasshound";
  ASSERT_TRUE(test::write_file(blocked, "not a folder"));
  const std::optional<std::wstring> folders[] = {std::nullopt, blocked, blocked + L"\\below"};
  for (const std::optional<std::wstring>& folder : folders) {
    SCOPED_TRACE(folder ? std::string(folder->begin(), folder->end()) : "no Pictures folder");
    const ScreenshotPixels shot = numbered_picture(5, 5, window_.get());
    bool saved = true;
    std::vector<WPARAM> replies;
    const ClipboardContent content = clipboard_after([&] {
      ASSERT_TRUE(put_marker_text(window_.get(), L"marker"));
      saved = save_screenshot_in(shot, folder, kTime);
      replies = window_.take_replies();
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(replies, std::vector<WPARAM>{0});
    EXPECT_FALSE(content.dib) << "a bitmap went to the clipboard";
    EXPECT_EQ(content.text, std::optional<std::wstring>(L"marker"));
  }
  EXPECT_EQ(test::files_in(folder_.path()), std::vector<std::wstring>{L"Glasshound"});
}

TEST_F(ScreenshotSave, APngThatCannotBeWrittenLeavesNoFile) {
  const ScreenshotPixels shot = numbered_picture(5, 5, window_.get());
  EXPECT_TRUE(FAILED(write_png(folder_.path() + L"\\missing\\x.png", shot)));
  ScreenshotPixels empty = shot;
  empty.bgra.resize(10);  // fewer bytes than the size says
  EXPECT_TRUE(FAILED(write_png(folder_.path() + L"\\short.png", empty)));
  // The encoder refuses a picture without pixels after the file was made.
  const ScreenshotPixels nothing{{}, 0, 0, window_.get()};
  EXPECT_TRUE(FAILED(write_png(folder_.path() + L"\\nothing.png", nothing)));
  EXPECT_TRUE(test::files_in(folder_.path()).empty());
}

TEST(ScreenshotFolder, IsTheGlasshoundFolderInAnExistingFolder) {
  const std::optional<std::wstring> folder = screenshot_folder();
  ASSERT_TRUE(folder);
  const std::wstring name = L"\\Glasshound";
  ASSERT_GT(folder->size(), name.size());
  EXPECT_EQ(folder->substr(folder->size() - name.size()), name);
  const DWORD parent = GetFileAttributesW(folder->substr(0, folder->size() - name.size()).c_str());
  ASSERT_NE(parent, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(parent & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
}  // namespace gh
