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
// and the loopback do not. With "live" after it the audio thread plays the
// first half of the clicks without the delay and gets it by command in the
// middle, on the same streams: the difference of the two halves is the
// delay's own effect, free of the output's delay, which differs from one
// opening of a stream to the next.
//
//   ./dev exec wine build/windows/tests/audio_passthrough_measure.exe [clicks] [interval_ms] [sound_delay_ms] [live]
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
#include "measure_support_win.h"
#include "support/test_files_win.h"
#include "support/unix_sound_win.h"

namespace gh {
namespace {

using bench::close_program;
using bench::id_named;
using bench::process_allocations;
using bench::start_program;
using bench::thread_allocations;
using test::PulseModule;

int run(int clicks, int interval_ms, int sound_delay_ms, bool live) {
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
  const auto send_delay = [&] {
    AudioCommand delay;
    delay.kind = AudioCommand::Kind::SetSoundDelay;
    delay.sound_delay_ms = static_cast<uint32_t>(sound_delay_ms);
    thread->commands.send(std::move(delay));
  };
  if (!live) send_delay();
  Sleep(3000);  // the program finds its card and opens its sound

  // The clicks and their recording, alongside.
  std::string result;
  std::atomic<bool> measured{false};
  const std::string script = std::string(GLASSHOUND_SOURCE_DIR) + "/bench/audio_delay.py";
  std::string command = "python3 " + script + (live ? " --halves " : " ") + fifo + " " +
                        std::to_string(clicks) + " " + std::to_string(interval_ms);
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
  // The middle click: the script's start, its 1 s lead and two quiet
  // intervals, half the clicks.
  const ULONGLONG middle = start + 1300 + static_cast<ULONGLONG>(interval_ms) * (2 + clicks / 2);
  bool delay_sent = !live;
  while (!measured || GetTickCount64() - start < 60000) {
    const ULONGLONG now = GetTickCount64();
    if (!delay_sent && now >= middle) {
      send_delay();
      delay_sent = true;
    }
    if (bare.streams->wait_for_packets(50).wait == AudioStreams::Wait::Packet) {
      const uint64_t before = thread_allocations();
      const AudioStreams::Burst b = bare.streams->copy_burst(*shared);
      if (now >= steady_from) {
        burst_allocations += thread_allocations() - before;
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
      process_before = process_allocations() - thread_allocations();
    }
    if (window_open && !window_done && now >= start + 15000) {
      window_done = true;
      process_after = process_allocations() - thread_allocations();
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
  std::printf("sound delay of the program and the audio thread: %d ms%s\n", sound_delay_ms,
              live ? " (the thread's from the middle click on)" : "");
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
  const bool live = argc > 4 && std::wstring(argv[4]) == L"live";
  return gh::run(std::max(clicks, 1), std::max(interval_ms, 100), std::clamp(sound_delay_ms, 0, 300), live);
}
