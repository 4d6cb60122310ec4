#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "render/overlay_items.h"

namespace gh {
namespace {

// Gathering runs against the program's other nested locker (status lock, then
// settings lock, as the aspect computation takes them) and the audio thread.
// A gather that held the settings lock while taking the status lock would
// deadlock here, and ThreadSanitizer reports the inverted order even when the
// timing is lucky.
TEST(GatherOverlayInputs, KeepsTheLockOrder) {
  CaptureShared capture(nullptr);
  ViewShared view(nullptr);
  AudioShared audio(1.0f, false);
  std::atomic<bool> stop{false};

  std::thread aspect([&] {
    for (int i = 0; i < 2000; ++i) {
      std::lock_guard status_lock(capture.status_mutex);
      capture.status.measured_rate = i;
      std::lock_guard settings_lock(view.settings_mutex);
      view.settings.shown_per_second = static_cast<float>(i);
    }
    stop = true;
  });
  std::thread audio_thread([&] {
    for (int i = 0; !stop; ++i) {
      std::lock_guard lock(audio.mutex);
      audio.buffer_ms = static_cast<float>(i % 100);
    }
  });

  int gathered = 0;
  do {
    const OverlayInputs in = gather_overlay_inputs(capture, view, audio);
    EXPECT_GE(in.audio.buffer_ms, 0.0f);
    ++gathered;
  } while (!stop);
  aspect.join();
  audio_thread.join();
  EXPECT_GT(gathered, 0);
}

}  // namespace
}  // namespace gh
