/*
 * Checks two conversions of a top-down BGRA picture: to tightly packed BGR, and to a clipboard
 * bitmap block with a 40-byte header, bottom-up rows and padding. Small numbered pictures give
 * each colour byte a value that tells its pixel and channel, so a swapped row or channel shows in
 * the comparison. The 1366-pixel case uses plain white instead and looks at the padding of a wide
 * row.
 */
#include "shot/screenshot_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace gh {
namespace {

// A picture whose every byte tells where it came from: B = 10 * x + 1,
// G = 10 * x + 2, R = 10 * x + 3 plus 100 * y, A = 200.
std::vector<uint8_t> numbered_bgra(uint32_t width, uint32_t height) {
  // Holds three colour bytes a pixel: the last one of a 2 by 2 picture is 100 + 10 + 3 = 113. The
  // largest picture made here, 5 by 2, ends at 143, so the cast to a byte loses nothing.
  std::vector<uint8_t> p;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c : {1u, 2u, 3u}) p.push_back(static_cast<uint8_t>(100 * y + 10 * x + c));
  // Insert the alpha bytes after every third byte.
  std::vector<uint8_t> with_alpha;
  for (size_t i = 0; i < p.size(); ++i) {
    with_alpha.push_back(p[i]);
    if (i % 3 == 2) with_alpha.push_back(200);
  }
  return with_alpha;
}

TEST(ScreenshotPixels, BgrDropsEveryFourthByte) {
  const std::vector<uint8_t> bgra = numbered_bgra(2, 2);
  const std::vector<uint8_t> expected = {1, 2, 3, 11, 12, 13, 101, 102, 103, 111, 112, 113};
  EXPECT_EQ(bgra_to_bgr(bgra.data(), 2, 2), expected);
}

TEST(ScreenshotPixels, BgrOfAnOddWidthHasNoPadding) {
  const std::vector<uint8_t> bgra = numbered_bgra(3, 2);
  const std::vector<uint8_t> bgr = bgra_to_bgr(bgra.data(), 3, 2);
  ASSERT_EQ(bgr.size(), 18u);
  EXPECT_EQ(bgr[9], 101);  // the second row starts right after 9 bytes
  EXPECT_EQ(bgr[17], 123);
}

TEST(ScreenshotPixels, StrideIsThreeBytesAPixelRoundedUpToFour) {
  struct Case {
    uint32_t width;
    size_t stride;
  };
  // Width 4 needs 12 bytes and gets no padding, while 1366 needs 4098 and is rounded up to 4100.
  const Case cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {1366, 4100}, {1920, 5760}, {3841, 11524}};
  for (const Case& c : cases) EXPECT_EQ(dib_stride(c.width), c.stride) << c.width;
}

TEST(ScreenshotPixels, ClipboardBlockOfAFiveByTwoPicture) {
  const std::vector<uint8_t> bgra = numbered_bgra(5, 2);
  ASSERT_EQ(clipboard_dib_size(5, 2), 40u + 16u * 2u);
  // The 0xEE filling makes a byte that was never written differ from the zeros expected in the
  // header and the padding.
  std::vector<uint8_t> block(clipboard_dib_size(5, 2), 0xEE);
  write_clipboard_dib(bgra.data(), 5, 2, block.data());
  const std::vector<uint8_t> header = {
      40, 0, 0, 0,  // header size
      5,  0, 0, 0,  // width
      2,  0, 0, 0,  // height, positive: bottom-up
      1,  0,        // planes
      24, 0,        // bits per pixel
      0,  0, 0, 0,  // uncompressed
      32, 0, 0, 0,  // image size: stride 16 * 2 rows
      0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 40), header);
  // The last picture row first, then the first; one zero byte pads 15 to 16.
  const std::vector<uint8_t> rows = {101, 102, 103, 111, 112, 113, 121, 122, 123, 131, 132, 133, 141, 142, 143, 0,
                                     1,   2,   3,   11,  12,  13,  21,  22,  23,  31,  32,  33,  41,  42,  43,  0};
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 40, block.end()), rows);
}

TEST(ScreenshotPixels, ClipboardBlockOf1366PixelsHasRowsOf4100Bytes) {
  const uint32_t width = 1366, height = 3;
  std::vector<uint8_t> bgra(size_t{4} * width * height);
  // Colour bytes are 0xFF and alpha is 0, so an alpha byte copied into a row breaks the run of
  // 0xFF checked below.
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : 0xFF);
  std::vector<uint8_t> block(clipboard_dib_size(width, height), 0xEE);
  ASSERT_EQ(block.size(), 40u + 4100u * 3u);
  write_clipboard_dib(bgra.data(), width, height, block.data());
  // The size is stored low byte first. The top byte is made unsigned before its shift, which could
  // otherwise reach the sign bit of an int.
  const uint32_t image_size = block[20] | block[21] << 8 | block[22] << 16 | static_cast<uint32_t>(block[23]) << 24;
  EXPECT_EQ(image_size, 12300u);
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* r = block.data() + 40 + size_t{4100} * row;
    for (size_t i = 0; i < 4098; ++i) ASSERT_EQ(r[i], 0xFF) << "row " << row << " byte " << i;
    EXPECT_EQ(r[4098], 0) << "row " << row;
    EXPECT_EQ(r[4099], 0) << "row " << row;
  }
}

}  // namespace
}  // namespace gh
