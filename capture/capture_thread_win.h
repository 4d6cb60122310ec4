#pragma once
// Starting and stopping the capture thread "aufnahme".
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/channel.h"
#include "base/worker_thread_win.h"
#include "capture/capture_command.h"
#include "capture/capture_shared.h"
#include "capture/capture_supervisor.h"

namespace gh {

struct CaptureThreadHandle {
  // The thread before the sender: members go in reverse order, so a handle
  // let go of while its thread still runs first closes the channel, which
  // ends the thread, and only then waits for it.
  WorkerThread thread;
  Sender<CaptureCommand> commands;

  // Sends the stop command and waits for the thread to end.
  void stop() {
    commands.send(CaptureCommand{CaptureCommand::Kind::Stop, {}, {}, {}, Route::Automatic});
    thread.join();
  }
};

struct CaptureStart {
  std::shared_ptr<CaptureShared> shared;
  std::optional<std::string> preferred_link;
  std::map<std::string, ModeChoice> modes;  // key: link in ASCII lower case
  double refresh_hz = 60.0;
  Route route = Route::Automatic;
  // Tests only: the world the supervisor talks to; empty in the program
  // (Media Foundation and the card maker's library).
  std::function<std::unique_ptr<CaptureWorld>(std::shared_ptr<CaptureShared>)> make_world{};
};

// Stores the mode map in CaptureShared, then starts the thread. Empty on
// failure, with the system error in error_code.
std::optional<CaptureThreadHandle> start_capture_thread(CaptureStart start, DWORD& error_code);

}  // namespace gh
