#include "capture/magewell_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gh {
namespace {

template <size_t N>
void put32(std::array<uint8_t, N>& b, size_t offset, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[offset + k] = static_cast<uint8_t>(v >> (8 * k));
}

SignalStatusBuffer status_buffer(uint32_t state, uint32_t cx, uint32_t cy, uint32_t duration, bool interlaced = false) {
  SignalStatusBuffer b{};
  put32(b, 0, state);
  put32(b, 12, cx);
  put32(b, 16, cy);
  b[28] = interlaced ? 1 : 0;
  put32(b, 29, duration);
  return b;
}

TEST(MagewellRecords, RawStatusWordsAreLittleEndianOverTheWholeRecord) {
  SignalStatusBuffer b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
  const std::vector<uint32_t> words = signal_status_words(b, 16);
  ASSERT_EQ(words.size(), 16u);
  EXPECT_EQ(words[0], 0x03020100u);
  EXPECT_EQ(words[7], 0x1F1E1D1Cu);  // bytes 28..31
  EXPECT_EQ(words[15], 0x3F3E3D3Cu);
  // Never past the record's 128 bytes.
  EXPECT_EQ(signal_status_words(b, 40).size(), 32u);
  // No record read: no signal; a record read gives the probe of its fields.
  EXPECT_FALSE(signal_probe_of(std::nullopt).available);
  const SignalProbe probe = signal_probe_of(status_buffer(3, 1920, 1080, 166'833));
  ASSERT_TRUE(probe.signal.has_value());
  EXPECT_EQ(probe.signal->width, 1920u);
  EXPECT_NEAR(probe.signal->fps, 10'000'000.0 / 166'833, 1e-9);
}

TEST(MagewellRecords, SignalStatusFieldsAtTheirOffsets) {
  SignalStatusBuffer b{};
  // Bytes around every field are filled with a marker, so that a field read
  // from a neighbouring offset shows.
  b.fill(0xEE);
  put32(b, 0, 3);
  put32(b, 12, 1280);
  put32(b, 16, 720);
  b[28] = 1;
  put32(b, 29, 200'000);
  put32(b, 33, 16);
  put32(b, 37, 9);
  put32(b, 46, 4);
  const SignalStatusFields s = read_signal_status(b);
  EXPECT_EQ(s.state, 3u);
  EXPECT_EQ(s.width, 1280u);
  EXPECT_EQ(s.height, 720u);
  EXPECT_TRUE(s.interlaced);
  EXPECT_EQ(s.frame_duration_100ns, 200'000u);
  EXPECT_EQ(s.aspect_x, 16);
  EXPECT_EQ(s.aspect_y, 9);
  EXPECT_EQ(s.color_format, 4u);
}

TEST(MagewellRecords, SmallRecordsAtTheirOffsets) {
  ChannelInfoBuffer info{};
  info[0] = 0x01;
  info[1] = 0x02;
  EXPECT_EQ(read_channel_family(info), 0x0201);

  VideoBufferInfoBuffer buffering{};
  buffering[4] = 7;
  EXPECT_EQ(read_newest_buffering(buffering), 7);

  VideoFrameInfoBuffer frame{};
  EXPECT_FALSE(read_top_field_first(frame));
  frame[6] = 1;
  EXPECT_TRUE(read_top_field_first(frame));

  VideoCaptureStatusBuffer status{};
  status[21] = 1;
  status[22] = 0x38;  // 1080 = 0x438
  status[23] = 0x04;
  const CaptureProgress p = read_capture_status(status);
  EXPECT_TRUE(p.completed);
  EXPECT_EQ(p.lines, 1080);
}

struct ProbeCase {
  const char* name;
  bool read;
  SignalStatusBuffer status;
  bool available;
  uint8_t state;
  std::optional<Signal> signal;
};

TEST(MagewellRecords, SignalProbeValidity) {
  const std::vector<ProbeCase> cases = {
      {"locked 1080p59.94", true, status_buffer(3, 1920, 1080, 166'833), true, 3,
       Signal{1920, 1080, 59.940179700658746, false}},
      {"duration too short", true, status_buffer(3, 1920, 1080, 9'999), true, 3, std::nullopt},
      {"shortest duration", true, status_buffer(3, 1920, 1080, 10'000), true, 3, Signal{1920, 1080, 1000.0, false}},
      {"longest duration", true, status_buffer(3, 1920, 1080, 2'000'000), true, 3, Signal{1920, 1080, 5.0, false}},
      {"duration too long", true, status_buffer(3, 1920, 1080, 2'000'001), true, 3, std::nullopt},
      {"odd size kept", true, status_buffer(3, 1919, 1080, 166'833), true, 3,
       Signal{1919, 1080, 59.940179700658746, false}},
      {"interlaced", true, status_buffer(3, 1920, 1080, 400'000, true), true, 3, Signal{1920, 1080, 25.0, true}},
      {"width too small", true, status_buffer(3, 63, 1080, 166'833), true, 3, std::nullopt},
      {"smallest size", true, status_buffer(3, 64, 64, 166'833), true, 3, Signal{64, 64, 59.940179700658746, false}},
      {"height too large", true, status_buffer(3, 1920, 8193, 166'833), true, 3, std::nullopt},
      {"largest size", true, status_buffer(3, 8192, 8192, 166'833), true, 3,
       Signal{8192, 8192, 59.940179700658746, false}},
      {"locking", true, status_buffer(2, 1920, 1080, 166'833), true, 2, std::nullopt},
      {"no signal", true, status_buffer(0, 0, 0, 0), true, 0, std::nullopt},
      {"state out of range", true, status_buffer(4, 1920, 1080, 166'833), false, 255, std::nullopt},
      {"status call failed", false, status_buffer(3, 1920, 1080, 166'833), false, 255, std::nullopt},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SignalProbe p = signal_probe_from(c.read, read_signal_status(c.status));
    EXPECT_EQ(p.available, c.available);
    if (c.available) {
      EXPECT_EQ(p.state, c.state);
    }
    ASSERT_EQ(p.signal.has_value(), c.signal.has_value());
    if (c.signal) {
      EXPECT_EQ(p.signal->width, c.signal->width);
      EXPECT_EQ(p.signal->height, c.signal->height);
      EXPECT_NEAR(p.signal->fps, c.signal->fps, 1e-9);
      EXPECT_EQ(p.signal->interlaced, c.signal->interlaced);
    }
  }
}

TEST(MagewellRecords, DevicePathNormalisation) {
  const std::string link =
      "\\\\?\\PCI#VEN_1CD7&DEV_0010&SUBSYS_00011CD7&REV_01#4&1A2B3C4D&0&00E0#"
      "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
  const std::string device = "pci#ven_1cd7&dev_0010&subsys_00011cd7&rev_01#4&1a2b3c4d&0&00e0";
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {link, device},
      {"\\\\?\\pci#VEN_1cd7&dev_0010&SUBSYS_00011cd7&rev_01#4&1a2b3c4d&0&00E0#{OTHER CLASS}", device},
      {"\\\\?\\\\\\?\\\\\\?\\PCI#VEN_1CD7&DEV_0010&SUBSYS_00011CD7&REV_01#4&1A2B3C4D&0&00E0", device},
      {"PCI#VEN_1CD7&DEV_0010&SUBSYS_00011CD7&REV_01#4&1A2B3C4D&0&00E0#{x}#{y}", device},
      {"\\\\.\\PCI#A", "\\\\.\\pci#a"},  // only the \\?\ prefix is removed
      {"X\\\\?\\Y", "x\\\\?\\y"},        // and only at the start
      {"#{", ""},
      {"", ""},
      {"\xC3\x84#{", "\xC3\x84"},  // letters beyond ASCII stay as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize_device_path(c.path), c.expected);
  }
  EXPECT_EQ(normalize_device_path(link), normalize_device_path(cases[1].path));
}

TEST(MagewellRecords, NotificationBits) {
  EXPECT_EQ(kNotifyBits, 0x40100000124ull);
  struct Case {
    uint64_t bits;
    bool reread;
    bool buffering;
  } cases[] = {
      {0, false, false},
      {0x4, true, false},
      {0x20, true, false},
      {0x100, false, true},
      {1ull << 32, true, false},
      {1ull << 42, true, false},
      {0x124, true, true},
      {0x8 | 0x10 | 0x200 | (1ull << 33), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(signal_may_have_changed(c.bits), c.reread);
    EXPECT_EQ(frame_is_buffering(c.bits), c.buffering);
  }
}

TEST(MagewellRecords, LibraryCandidatesInOrder) {
  const auto all = magewell_library_candidates(L"C:\\App", L"C:\\Windows", L"C:\\Program Files",
                                               L"C:\\Program Files");
  const std::vector<std::wstring> expected = {
      L"C:\\App\\LibMWCapture.dll",
      L"C:\\Windows\\System32\\LibMWCapture.dll",
      L"C:\\Program Files\\Magewell\\Magewell Capture Express\\LibMWCapture.dll",
      L"C:\\Program Files\\Magewell\\Magewell Capture Express\\LibMWCapture.dll",
  };
  EXPECT_EQ(all, expected);
  const auto some = magewell_library_candidates(L"D:\\x\\", std::nullopt, std::nullopt, L"E:\\P");
  const std::vector<std::wstring> fewer = {
      L"D:\\x\\LibMWCapture.dll",
      L"E:\\P\\Magewell\\Magewell Capture Express\\LibMWCapture.dll",
  };
  EXPECT_EQ(some, fewer);
  EXPECT_TRUE(magewell_library_candidates(std::nullopt, std::nullopt, std::nullopt, std::nullopt).empty());
}

}  // namespace
}  // namespace gh
