#pragma once
// The capture thread's state machine: it chooses the card, decides between
// the direct and the Windows route, opens it, watches it and reopens it after
// errors, commands and signal changes. It never gives up.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/clock.h"
#include "base/hresult_text.h"
#include "capture/capture_command.h"
#include "capture/capture_shared.h"
#include "capture/device_choice.h"

namespace gh {

struct OpenResult {
  enum class Kind : uint8_t { Opened, Busy, Failed };
  Kind kind = Kind::Failed;
  std::string text;  // with Failed
};

// The direct route's first report: started, or why not.
struct DirectStart {
  bool started = false;
  DirectStatus status;  // when not started: No(...) or Failed(text)
};

// Everything the supervisor asks of the outside world. The program talks to
// Media Foundation and the card maker's library; tests script it.
class CaptureWorld {
 public:
  virtual ~CaptureWorld() = default;
  virtual std::vector<CaptureDevice> enumerate_devices() = 0;
  // Opens the Windows route and publishes its device, format and colours.
  virtual OpenResult open_windows_route(CaptureShared& shared, const CaptureDevice& device,
                                        const std::optional<ModeChoice>& mode, const std::optional<Signal>& signal,
                                        double refresh_hz, const Sender<CaptureEvent>& events) = 0;
  virtual void close_windows_route() = 0;
  // Starts the direct capture thread and waits for its first report.
  virtual DirectStart start_direct(CaptureShared& shared, const CaptureDevice& device,
                                   const Sender<CaptureEvent>& events) = 0;
  virtual void stop_direct() = 0;
  // With the direct route running: the formats the card offers on the Windows side.
  virtual std::vector<FormatEntry> list_formats(const CaptureDevice& device) = 0;
  virtual SignalProbe probe_signal(const std::string& link) = 0;
  virtual Instant now() = 0;
  // Waits up to timeout_ms for a command.
  virtual std::variant<CaptureCommand, RecvError> wait_command(Receiver<CaptureCommand>& commands,
                                                               uint32_t timeout_ms) = 0;
};

struct SupervisorStart {
  std::optional<std::string> preferred_link;
  double refresh_hz = 60.0;
  Route route = Route::Automatic;
  Clock::duration first_attempt_delay{};  // after a failure: the retry interval
};

// Runs until the stop command or until the command channel closes. A capture
// still running when an exception leaves is stopped on the way out. When
// resume is given it receives on the way out (also by an exception) the
// preferred link and route the commands left, for a start that carries on.
void run_capture_supervisor(CaptureShared& shared, Receiver<CaptureCommand>& commands,
                            const SupervisorStart& start, CaptureWorld& world,
                            SupervisorStart* resume = nullptr);

// The capture thread's answer to a failure that ended the supervisor: the
// status says Failed(text); the supervisor is then started again.
void report_capture_failure(CaptureShared& shared, const std::string& text);
// How long it then waits before its first attempt.
constexpr Clock::duration kCaptureRestartDelay = std::chrono::seconds(2);

// The four codes that mean another program holds the card.
bool is_busy_code(int32_t hresult);

}  // namespace gh
