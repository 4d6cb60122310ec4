// Measures the delay of the sound passthrough under Wine against PulseAudio's
// own loopback, in one run with the same clicks:
//   program  - glasshound.exe with the test source as the card
//   thread   - the audio thread "ton" in this process (buffer_ms read here)
//   bare     - the same streams copied by a plain loop here (the floor)
//   loopback - module-loopback latency_msec=1 (the reference)
// Each path plays to a null sink of its own; bench/audio_delay.py writes the
// clicks into the pipe source and times their arrival at every sink's
// monitor. Also counts the allocations of copy bursts in steady state.
// With a sound delay the program (from the card's entry in its settings) and
// the audio thread (by command) hold the sound back that long; the bare loop
// and the loopback do not.
//
//   ./dev exec wine build/windows/tests/audio_passthrough_measure.exe [clicks] [interval_ms] [sound_delay_ms]
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_thread_win.h"
#include "audio/endpoints_win.h"
#include "audio/wasapi_streams_win.h"
#include "support/test_files_win.h"
#include "support/unix_sound_win.h"

// Every allocation of the process, and those of the thread that asks.
namespace {
std::atomic<uint64_t> g_allocations{0};
thread_local uint64_t t_allocations = 0;
}  // namespace

void* operator new(size_t size) {
  ++g_allocations;
  ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace gh {
namespace {

using test::PulseModule;

std::string id_named(const std::vector<AudioEndpoint>& list, const std::string& name) {
  for (const AudioEndpoint& e : list)
    if (e.name == name) return e.id;
  return {};
}

// The program with the test source as the card, playing to output_id.
std::optional<PROCESS_INFORMATION> start_program(const test::TempFolder& folder, const std::string& card,
                                                 const std::string& output_id, int sound_delay_ms) {
  const std::wstring dir = folder.path();
  std::string frame(64 * 36, '\x7e');
  frame.append(64 * 36 / 2, '\x80');
  if (!test::write_file(dir + L"\\grau.yuv", frame + frame)) return std::nullopt;
  if (!test::write_file(dir + L"\\quelle.json", "{\"name\": " + test::json_string(card) +
                                                    ", \"file\": \"grau.yuv\", \"format\": \"NV12\", "
                                                    "\"width\": 64, \"height\": 36}"))
    return std::nullopt;
  CreateDirectoryW((dir + L"\\com.glasshound.viewer").c_str(), nullptr);
  if (!test::write_file(dir + L"\\com.glasshound.viewer\\einstellungen.json",
                        "{\"hint_shown\": 5, \"audio_output\": " + test::json_string(output_id) +
                            ", \"devices\": {\"glasshound-testquelle\": {\"sound_delay_ms\": " +
                            std::to_string(sound_delay_ms) + "}}}"))
    return std::nullopt;
  SetEnvironmentVariableW(L"LOCALAPPDATA", dir.c_str());
  SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", (dir + L"\\quelle.json").c_str());
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path = exe;
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"glasshound.exe";
  std::wstring line = L"\"" + path + L"\" --lang en";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return std::nullopt;
  SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", nullptr);
  return pi;
}

void close_program(const PROCESS_INFORMATION& pi) {
  // The main window of the program gets WM_CLOSE.
  struct Find {
    DWORD pid;
    HWND window = nullptr;
  } find{pi.dwProcessId};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == f->pid) f->window = w;
        return f->window == nullptr;
      },
      reinterpret_cast<LPARAM>(&find));
  if (find.window) PostMessageW(find.window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

int run(int clicks, int interval_ms, int sound_delay_ms) {
  const std::string tag = test::unique_tag();
  const std::string card_key = "Testquelle Messung" + tag;
  const std::string fifo = test::unix_temp_path(".fifo");
  const char* paths[] = {"program", "thread", "bare", "loopback"};
  std::vector<std::optional<PulseModule>> modules;
  std::vector<std::string> sinks, names;
  for (const char* p : paths) {
    sinks.push_back(std::string("gh_m_") + p + "_" + tag);
    names.push_back(std::string("Messung ") + p + " " + tag);
    modules.push_back(test::load_null_sink(sinks.back(), names.back()));
  }
  const std::string source = "gh_m_in_" + tag;
  modules.push_back(test::load_pipe_source(source, "Line In (" + card_key + ")", fifo));
  modules.push_back(PulseModule::load("module-loopback source=" + source + " sink=" + sinks[3] +
                                      " latency_msec=1 source_dont_move=true sink_dont_move=true"));
  for (const auto& m : modules)
    if (!m) {
      std::fprintf(stderr, "pactl could not make the devices\n");
      return 1;
    }

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::vector<AudioEndpoint> outputs = list_endpoints(eRender);
  const std::vector<AudioEndpoint> inputs = list_endpoints(eCapture);
  std::string ids[3];
  for (int i = 0; i < 3; ++i) ids[i] = id_named(outputs, names[i]);
  const std::string input_id = id_named(inputs, "Line In (" + card_key + ")");
  if (ids[0].empty() || ids[1].empty() || ids[2].empty() || input_id.empty()) {
    std::fprintf(stderr, "the devices are not listed\n");
    return 1;
  }

  const test::TempFolder folder;
  const auto program = start_program(folder, "USB Grabber (" + card_key + ")", ids[0], sound_delay_ms);
  if (!program) {
    std::fprintf(stderr, "glasshound.exe did not start\n");
    return 1;
  }
  auto shared = std::make_shared<AudioShared>(1.0f, false);
  DWORD error = 0;
  std::optional<AudioThreadHandle> thread =
      start_audio_thread(AudioStart{shared, "USB Grabber (" + card_key + ")", ids[1], AudioSource{}}, error);
  AudioDevices::Opened bare = WasapiStreams::open(AudioEndpoint{input_id, ""}, ids[2], 0);
  if (!thread || !bare.streams) {
    std::fprintf(stderr, "passthrough did not start (0x%08lx)\n", static_cast<unsigned long>(bare.hresult));
    return 1;
  }
  AudioCommand delay;
  delay.kind = AudioCommand::Kind::SetSoundDelay;
  delay.sound_delay_ms = static_cast<uint32_t>(sound_delay_ms);
  thread->commands.send(std::move(delay));
  Sleep(3000);  // the program finds its card and opens its sound

  // The clicks and their recording, alongside.
  std::string result;
  std::atomic<bool> measured{false};
  const std::string script = std::string(GLASSHOUND_SOURCE_DIR) + "/bench/audio_delay.py";
  std::string command = "python3 " + script + " " + fifo + " " + std::to_string(clicks) + " " +
                        std::to_string(interval_ms);
  for (const std::string& s : sinks) command += " " + s;
  const DWORD measure_ms = static_cast<DWORD>(clicks) * static_cast<DWORD>(interval_ms) + 20000;
  std::thread measurer([&] {
    const auto r = test::run_unix_shell(command, measure_ms + 10000);
    result = r ? r->output : std::string("the measuring script did not end\n");
    measured = true;
  });

  // The bare loop, and the thread's buffer over at least a minute.
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG steady_from = start + 2000;
  uint64_t bursts = 0, burst_allocations = 0;
  float thread_max_ms = 0.0f, bare_max_ms = 0.0f;
  double thread_sum_ms = 0.0;
  uint64_t thread_samples = 0;
  uint64_t process_before = 0, process_after = 0;
  bool window_open = false, window_done = false;
  while (!measured || GetTickCount64() - start < 60000) {
    const ULONGLONG now = GetTickCount64();
    if (bare.streams->wait_for_packets(50).wait == AudioStreams::Wait::Packet) {
      const uint64_t before = t_allocations;
      const AudioStreams::Burst b = bare.streams->copy_burst(*shared);
      if (now >= steady_from) {
        burst_allocations += t_allocations - before;
        ++bursts;
        bare_max_ms = std::max(bare_max_ms, b.buffer_ms);
      }
    }
    float buffer_ms;
    {
      std::lock_guard lock(shared->mutex);
      buffer_ms = shared->buffer_ms;
    }
    if (now >= steady_from) {
      thread_max_ms = std::max(thread_max_ms, buffer_ms);
      thread_sum_ms += buffer_ms;
      ++thread_samples;
    }
    // A quiet stretch for the count of the whole process: this loop, the
    // audio thread and Wine's threads.
    if (!window_open && now >= start + 5000) {
      window_open = true;
      process_before = g_allocations.load() - t_allocations;
    }
    if (window_open && !window_done && now >= start + 15000) {
      window_done = true;
      process_after = g_allocations.load() - t_allocations;
    }
  }
  measurer.join();
  thread->stop();
  bare.streams.reset();
  close_program(*program);

  std::printf("%s", result.c_str());
  std::printf("(sinks: %s = program, %s = audio thread, %s = bare loop, %s = module-loopback)\n", sinks[0].c_str(),
              sinks[1].c_str(), sinks[2].c_str(), sinks[3].c_str());
  std::printf("buffer_ms of the audio thread over %.0f s: max %.1f, mean %.1f (%llu readings)\n",
              (GetTickCount64() - steady_from) / 1000.0, thread_max_ms,
              thread_samples ? thread_sum_ms / static_cast<double>(thread_samples) : 0.0,
              static_cast<unsigned long long>(thread_samples));
  std::printf("queued after the bare loop's bursts: max %.1f ms\n", bare_max_ms);
  std::printf("sound delay of the program and the audio thread: %d ms\n", sound_delay_ms);
  std::printf("allocations in %llu copy bursts in steady state: %llu\n", static_cast<unsigned long long>(bursts),
              static_cast<unsigned long long>(burst_allocations));
  std::printf("allocations of other threads of this process over 10 s of playing: %llu\n",
              static_cast<unsigned long long>(process_after - process_before));
  return 0;
}

}  // namespace
}  // namespace gh

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  const int clicks = argc > 1 ? _wtoi(argv[1]) : 120;
  const int interval_ms = argc > 2 ? _wtoi(argv[2]) : 250;
  const int sound_delay_ms = argc > 3 ? _wtoi(argv[3]) : 0;
  return gh::run(std::max(clicks, 1), std::max(interval_ms, 100), std::clamp(sound_delay_ms, 0, 300));
}
