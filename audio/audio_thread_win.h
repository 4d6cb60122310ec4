#pragma once
// Starting and stopping the audio thread "ton".
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "audio/audio_shared.h"
#include "base/channel.h"
#include "base/worker_thread_win.h"

namespace gh {

struct AudioThreadHandle {
  // The thread before the sender: members go in reverse order, so a handle
  // let go of while its thread still runs first closes the channel, which
  // ends the thread, and only then waits for it.
  WorkerThread thread;
  Sender<AudioCommand> commands;

  // Sends the quit command and waits for the thread to end.
  void stop() {
    AudioCommand quit;
    quit.kind = AudioCommand::Kind::Quit;
    commands.send(std::move(quit));
    thread.join();
  }
};

struct AudioStart {
  std::shared_ptr<AudioShared> shared;
  std::string video_name;
  std::optional<std::string> output_id;
  AudioSource source;
};

std::optional<AudioThreadHandle> start_audio_thread(AudioStart start, DWORD& error_code);

}  // namespace gh
