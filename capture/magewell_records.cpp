#include "capture/magewell_records.h"


namespace gh {
namespace {

template <size_t N>
uint32_t u32_at(const std::array<uint8_t, N>& b, size_t offset) {
  return static_cast<uint32_t>(b[offset]) | static_cast<uint32_t>(b[offset + 1]) << 8 |
         static_cast<uint32_t>(b[offset + 2]) << 16 | static_cast<uint32_t>(b[offset + 3]) << 24;
}

template <size_t N>
uint16_t u16_at(const std::array<uint8_t, N>& b, size_t offset) {
  return static_cast<uint16_t>(b[offset] | b[offset + 1] << 8);
}

std::wstring joined(const std::wstring& folder, const wchar_t* tail) {
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder + tail;
  return folder + L"\\" + tail;
}

}  // namespace

SignalStatusFields read_signal_status(const SignalStatusBuffer& b) {
  SignalStatusFields s;
  s.state = u32_at(b, 0);
  s.width = u32_at(b, 12);
  s.height = u32_at(b, 16);
  s.interlaced = b[28] != 0;
  s.frame_duration_100ns = u32_at(b, 29);
  s.aspect_x = static_cast<int32_t>(u32_at(b, 33));
  s.aspect_y = static_cast<int32_t>(u32_at(b, 37));
  s.color_format = u32_at(b, 46);
  return s;
}

std::vector<uint32_t> signal_status_words(const SignalStatusBuffer& b, size_t count) {
  std::vector<uint32_t> words;
  words.reserve(count);
  for (size_t i = 0; i < count && 4 * i + 4 <= b.size(); ++i) words.push_back(u32_at(b, 4 * i));
  return words;
}

uint16_t read_channel_family(const ChannelInfoBuffer& b) { return u16_at(b, 0); }
uint8_t read_newest_buffering(const VideoBufferInfoBuffer& b) { return b[4]; }
bool read_top_field_first(const VideoFrameInfoBuffer& b) { return b[6] != 0; }

CaptureProgress read_capture_status(const VideoCaptureStatusBuffer& b) {
  return CaptureProgress{b[21] != 0, u16_at(b, 22)};
}

bool signal_in_range(const SignalStatusFields& s) {
  return s.state == 3 && s.frame_duration_100ns >= 10'000 && s.frame_duration_100ns <= 2'000'000 &&
         s.width >= 64 && s.width <= 8192 && s.height >= 64 && s.height <= 8192;
}

SignalProbe signal_probe_from(bool status_read, const SignalStatusFields& s) {
  if (!status_read || s.state > 3) return SignalProbe{};
  SignalProbe probe{true, static_cast<uint8_t>(s.state), std::nullopt};
  if (signal_in_range(s)) {
    probe.signal = Signal{s.width, s.height, 10'000'000.0 / static_cast<double>(s.frame_duration_100ns), s.interlaced};
  }
  return probe;
}

SignalProbe signal_probe_of(const std::optional<SignalStatusBuffer>& record) {
  return record ? signal_probe_from(true, read_signal_status(*record)) : SignalProbe{};
}

std::string normalize_device_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  size_t start = 0;
  while (out.compare(start, 4, "\\\\?\\") == 0) start += 4;
  out.erase(0, start);
  if (const size_t cut = out.find("#{"); cut != std::string::npos) out.resize(cut);
  return out;
}

std::vector<std::wstring> magewell_library_candidates(const std::optional<std::wstring>& exe_folder,
                                                      const std::optional<std::wstring>& system_root,
                                                      const std::optional<std::wstring>& program_files,
                                                      const std::optional<std::wstring>& program_w6432) {
  std::vector<std::wstring> paths;
  if (exe_folder) paths.push_back(joined(*exe_folder, L"LibMWCapture.dll"));
  if (system_root) paths.push_back(joined(*system_root, L"System32\\LibMWCapture.dll"));
  for (const auto* folder : {&program_files, &program_w6432}) {
    if (*folder) paths.push_back(joined(**folder, L"Magewell\\Magewell Capture Express\\LibMWCapture.dll"));
  }
  return paths;
}

}  // namespace gh
