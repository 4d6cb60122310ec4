#include "support/unix_sound_win.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <utility>

#include "base/handle_win.h"
#include "support/test_files_win.h"
#include "support/wait_until_win.h"

namespace gh::test {
namespace {

constexpr DWORD kPollMs = 20;

// Starts the Unix program of the command line without waiting for it.
bool start_unix(const std::wstring& command_line) {
  std::wstring line = command_line;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

bool wait_for_file(const std::wstring& path, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (auto bytes = read_file_bytes(path); bytes && !bytes->empty() && bytes->back() == '\n') return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

// Runs the script with sh; its exit status goes to stem.rc when it ends, its
// process group to stem.pid at once.
bool launch(const std::string& stem, const std::string& script, const std::string& redirect) {
  const std::string body = "echo $$ > " + stem + ".pid\n( " + "\n" + script + "\n) " + redirect +
                           "\necho $? > " + stem + ".rc.tmp && mv " + stem + ".rc.tmp " + stem + ".rc\n";
  if (!write_file(wine_path(stem + ".sh"), body)) return false;
  // setsid: the job and what it starts form a group that stop() can end.
  return start_unix(L"/usr/bin/setsid /bin/sh " + std::wstring(stem.begin(), stem.end()) + L".sh");
}

}  // namespace

std::string unique_tag() {
  static int counter = 0;
  return std::to_string(GetCurrentProcessId()) + "x" + std::to_string(++counter);
}

std::string unix_temp_path(const std::string& suffix) {
  return "/tmp/glasshound-" + unique_tag() + suffix;
}

std::wstring wine_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return path;
}

std::optional<ShellResult> run_unix_shell(const std::string& script, DWORD timeout_ms) {
  const std::string stem = unix_temp_path("-sh");
  if (!launch(stem, script, "> " + stem + ".out 2>&1")) return std::nullopt;
  const bool ended = wait_for_file(wine_path(stem + ".rc"), timeout_ms);
  ShellResult result;
  result.output = read_whole_file(wine_path(stem + ".out"));
  if (ended) result.exit_code = std::atoi(read_whole_file(wine_path(stem + ".rc")).c_str());
  for (const char* ext : {".sh", ".out", ".rc", ".pid"}) DeleteFileW(wine_path(stem + ext).c_str());
  if (!ended) return std::nullopt;
  return result;
}

std::optional<UnixJob> UnixJob::start(const std::string& script) {
  const std::string stem = unix_temp_path("-job");
  if (!launch(stem, script, "> " + stem + ".out 2>&1")) return std::nullopt;
  if (!wait_for_file(wine_path(stem + ".pid"), 5000)) return std::nullopt;
  return UnixJob(stem);
}

UnixJob::UnixJob(UnixJob&& o) noexcept : stem_(std::move(o.stem_)) { o.stem_.clear(); }

UnixJob& UnixJob::operator=(UnixJob&& o) noexcept {
  if (this != &o) {
    stop();
    stem_ = std::exchange(o.stem_, std::string());
  }
  return *this;
}

UnixJob::~UnixJob() { stop(); }

bool UnixJob::wait(DWORD timeout_ms) const {
  return !stem_.empty() && wait_for_file(wine_path(stem_ + ".rc"), timeout_ms);
}

void UnixJob::stop() {
  if (stem_.empty()) return;
  const std::string stem = std::exchange(stem_, std::string());
  if (!wait(0) && !stem.empty()) {
    const std::string pid = read_whole_file(wine_path(stem + ".pid"));
    run_unix_shell("kill -TERM -" + std::to_string(std::atoi(pid.c_str())) + " 2>/dev/null; true", 5000);
  }
  for (const char* ext : {".sh", ".out", ".rc", ".pid"}) DeleteFileW(wine_path(stem + ext).c_str());
}

std::optional<PulseModule> PulseModule::load(const std::string& arguments) {
  PulseModule module(arguments);
  if (!module.reload()) return std::nullopt;
  return module;
}

PulseModule::PulseModule(PulseModule&& o) noexcept
    : arguments_(std::move(o.arguments_)), index_(std::exchange(o.index_, -1)) {}

PulseModule& PulseModule::operator=(PulseModule&& o) noexcept {
  if (this != &o) {
    unload();
    arguments_ = std::move(o.arguments_);
    index_ = std::exchange(o.index_, -1);
  }
  return *this;
}

PulseModule::~PulseModule() { unload(); }

bool PulseModule::unload() {
  if (index_ < 0) return true;
  const auto r = run_unix_shell("pactl unload-module " + std::to_string(index_));
  index_ = -1;
  return r && r->exit_code == 0;
}

bool PulseModule::reload() {
  if (index_ >= 0) return true;
  const auto r = run_unix_shell("pactl load-module " + arguments_);
  if (!r || r->exit_code != 0) return false;
  index_ = std::atoi(r->output.c_str());
  return true;
}

namespace {
// A property list with a description that may hold spaces: pactl takes it
// only as name="key='value'".
std::string description_property(const char* list, const std::string& description) {
  return std::string("\"") + list + "=\\\"device.description='" + description + "'\\\"\"";
}
}  // namespace

std::optional<PulseModule> load_null_sink(const std::string& sink_name, const std::string& description) {
  return PulseModule::load("module-null-sink sink_name=" + sink_name + " rate=48000 channels=2 " +
                           description_property("sink_properties", description));
}

std::optional<PulseModule> load_pipe_source(const std::string& source_name, const std::string& description,
                                            const std::string& fifo_path) {
  return PulseModule::load("module-pipe-source source_name=" + source_name + " file=" + fifo_path +
                           " format=s16le rate=48000 channels=2 " +
                           description_property("source_properties", description));
}

std::optional<int> stream_on_sink(const std::string& sink_name) {
  const std::optional<ShellResult> listed = run_unix_shell(
      "s=$(pactl list short sinks | awk -v n=" + sink_name + " '$2 == n {print $1}'); "
      "[ -n \"$s\" ] && pactl list short sink-inputs | awk -v s=\"$s\" '$2 == s {print $1}'");
  if (!listed || listed->exit_code != 0) return std::nullopt;
  std::optional<int> found;
  size_t from = 0;
  while (from < listed->output.size()) {
    size_t end = listed->output.find('\n', from);
    if (end == std::string::npos) end = listed->output.size();
    const std::string line = listed->output.substr(from, end - from);
    from = end + 1;
    if (line.empty()) continue;
    if (found || line.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    found = std::stoi(line);
  }
  return found;
}

namespace {
constexpr char kToneScript[] = R"(import math, struct, sys, time
path, freq, amp, seconds = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
rate, chunk = 48000, 480
f = open(path, "wb", buffering=0)
start = time.monotonic()
n = 0
while n < rate * seconds:
    frames = b"".join(struct.pack("<hh", s, s) for s in
                      (int(amp * math.sin(2 * math.pi * freq * (n + i) / rate)) for i in range(chunk)))
    f.write(frames)
    n += chunk
    ahead = start + n / rate - time.monotonic()
    if ahead > 0:
        time.sleep(ahead)
)";
}  // namespace

std::optional<UnixJob> write_tone(const std::string& fifo_path, double frequency_hz, int amplitude,
                                  double seconds) {
  const std::string script = unix_temp_path("-tone.py");
  if (!write_file(wine_path(script), kToneScript)) return std::nullopt;
  char args[128];
  std::snprintf(args, sizeof args, " %.3f %d %.3f", frequency_hz, amplitude, seconds);
  return UnixJob::start("python3 " + script + " " + fifo_path + args + "; rm -f " + script);
}

std::optional<UnixJob> record_sink(const std::string& sink_name, const std::string& raw_path, double seconds) {
  char limit[32];
  std::snprintf(limit, sizeof limit, "%.3f", seconds);
  return UnixJob::start("timeout -s INT " + std::string(limit) + " parec -d " + sink_name +
                        ".monitor --format=s16le --rate=48000 --channels=2 --raw --latency-msec=10 > " +
                        raw_path + "; true");
}

std::vector<int16_t> read_samples(const std::string& raw_path) {
  const std::string bytes = read_whole_file(wine_path(raw_path));
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

SinkRecording record_next(const std::string& sink_name, double seconds) {
  SinkRecording recording;
  const std::string raw = unix_temp_path(".raw");
  std::optional<UnixJob> recorder = record_sink(sink_name, raw, 60.0);
  if (!recorder) return recording;
  recording.started = true;
  const std::wstring path = wine_path(raw);
  recording.delivered = wait_until([&] { return !read_whole_file(path).empty(); }, 10000, 20);
  const size_t from = read_whole_file(path).size() / 2;
  Sleep(static_cast<DWORD>(seconds * 1000));
  recording.samples = read_samples(raw);
  recorder->stop();
  DeleteFileW(path.c_str());
  recording.samples.erase(recording.samples.begin(),
                          recording.samples.begin() + static_cast<ptrdiff_t>(std::min(from, recording.samples.size())));
  return recording;
}

double loudest_rms(const std::vector<int16_t>& samples, size_t window) {
  double best = 0.0;
  for (size_t start = 0; start + window <= samples.size(); start += window / 2) {
    double sum = 0.0;
    for (size_t i = start; i < start + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    best = std::max(best, std::sqrt(sum / static_cast<double>(window)));
  }
  return best;
}

}  // namespace gh::test
