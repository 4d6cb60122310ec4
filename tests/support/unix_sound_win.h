#pragma once
// The environment's PulseAudio server as sound tests use it: sound devices
// made and removed by loading modules, a tone written into a pipe source and
// what a sink plays recorded from its monitor. Wine starts Unix programs
// directly; their output goes through files under /tmp (drive Z: in Wine).
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gh::test {

struct ShellResult {
  int exit_code = -1;
  std::string output;  // standard output and error
};

// Runs a /bin/sh script on the Unix side and waits for it; none when it could
// not be started or did not end in time.
std::optional<ShellResult> run_unix_shell(const std::string& script, DWORD timeout_ms = 15000);

// A script started on the Unix side that runs on its own (a writer, a
// recorder); stopped with its process group when let go of.
class UnixJob {
 public:
  static std::optional<UnixJob> start(const std::string& script);
  UnixJob(UnixJob&& o) noexcept;
  UnixJob& operator=(UnixJob&& o) noexcept;
  UnixJob(const UnixJob&) = delete;
  ~UnixJob();
  // Waits until the script has ended; false after the timeout.
  bool wait(DWORD timeout_ms) const;
  void stop();

 private:
  explicit UnixJob(std::string stem) : stem_(std::move(stem)) {}
  std::string stem_;  // /tmp path the job's files start with
};

// A unique text for names of this test process.
std::string unique_tag();
// A fresh path under /tmp, and the same path as Wine sees it.
std::string unix_temp_path(const std::string& suffix);
std::wstring wine_path(const std::string& unix_path);

// A PulseAudio module loaded for a test and unloaded when let go of.
class PulseModule {
 public:
  static std::optional<PulseModule> load(const std::string& arguments);
  PulseModule(PulseModule&& o) noexcept;
  PulseModule& operator=(PulseModule&& o) noexcept;
  PulseModule(const PulseModule&) = delete;
  ~PulseModule();
  bool unload();
  // Loads it again after unload().
  bool reload();
  bool loaded() const { return index_ >= 0; }

 private:
  explicit PulseModule(std::string arguments) : arguments_(std::move(arguments)) {}
  std::string arguments_;
  int index_ = -1;
};

// An output named description (Wine's friendly name).
std::optional<PulseModule> load_null_sink(const std::string& sink_name, const std::string& description);
// An input fed through the FIFO at fifo_path: s16le, 48000 Hz, stereo.
std::optional<PulseModule> load_pipe_source(const std::string& source_name, const std::string& description,
                                            const std::string& fifo_path);

// The number PulseAudio gave the one stream now playing into the sink; none
// while the sink has no stream or more than one. The server numbers streams
// in the order they are opened, so consecutive numbers show that no stream
// was opened in between.
std::optional<int> stream_on_sink(const std::string& sink_name);

// Writes a sine tone into the FIFO in real time: frequency, peak amplitude of
// 16-bit samples, seconds (48000 Hz stereo, s16le).
std::optional<UnixJob> write_tone(const std::string& fifo_path, double frequency_hz, int amplitude,
                                  double seconds);
// Records a sink's monitor for the seconds into a raw file (s16le, 48000 Hz, stereo).
std::optional<UnixJob> record_sink(const std::string& sink_name, const std::string& raw_path, double seconds);

// The samples of a raw s16le recording.
std::vector<int16_t> read_samples(const std::string& raw_path);

// What a sink plays in the next seconds: its monitor recorded from the moment
// the recorder first delivers (after up to 10 s of waiting for that).
struct SinkRecording {
  bool started = false;    // the recorder could be started
  bool delivered = false;  // it delivered within the 10 s
  std::vector<int16_t> samples;
};
SinkRecording record_next(const std::string& sink_name, double seconds);
// The root mean square of the loudest stretch of window samples.
double loudest_rms(const std::vector<int16_t>& samples, size_t window);

}  // namespace gh::test
