#include "support/fake_card_win.h"

#include <windows.h>

#include "capture/magewell_library_win.h"

namespace gh::test {

FakeCard::~FakeCard() { SetEnvironmentVariableW(L"GLASSHOUND_KARTE", nullptr); }

void FakeCard::write(const std::string& name, const std::string& bytes) {
  write_file(folder_.path() + L"\\" + std::wstring(name.begin(), name.end()), bytes);
}

void FakeCard::describe(const std::string& json) {
  const std::wstring path = folder_.path() + L"\\karte.json";
  write_file(path, json);
  SetEnvironmentVariableW(L"GLASSHOUND_KARTE", path.c_str());
}

std::string fake_channel(const std::string& signals, int family, const std::string& more) {
  return std::string(R"({"channels": [{"path": ")") + kFakeCardPathJson + R"(", "family": )" +
         std::to_string(family) + R"(, "signals": )" + signals + more + "}]}";
}

FakeCardStats fake_card_stats() {
  FakeCardStats stats;
  const HMODULE module = GetModuleHandleW(magewell_library().path.c_str());
  using StatsFn = void(WINAPI*)(FakeCardStats*);
  const auto fn = reinterpret_cast<StatsFn>(
      reinterpret_cast<void*>(module ? GetProcAddress(module, "GlasshoundFakeCardStats") : nullptr));
  if (fn) fn(&stats);
  return stats;
}

std::string pattern_frames(size_t frame_bytes, int frames) {
  std::string out(frame_bytes * static_cast<size_t>(frames), '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>((i * 7 + i / frame_bytes * 31 + i / 997) % 251);
  }
  return out;
}

}  // namespace gh::test
