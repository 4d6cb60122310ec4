// The real program's sound steered through its right-click menu: the test
// source is the card, pipe sources are sound inputs, null sinks are outputs,
// and what the program plays is recorded from a sink's monitor.
//
// Each test makes its own devices before it starts the program, so that the
// program meets them for the first time: Wine lists the endpoints it has met
// before first, in an order of its own, and new ones after them in the order
// they were made. The entries of a test's devices are therefore the last ones
// of the menu's input and output lists. This process itself lists no
// endpoints (Wine would list them once for the whole test program).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <vector>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "settings/settings_file_win.h"
#include "support/test_files_win.h"
#include "support/unix_sound_win.h"
#include "support/wait_until_win.h"

namespace gh::test {
namespace {

constexpr DWORD kStartTimeoutMs = 20000;
constexpr int kAmplitude = 16000;
const double kFullRms = kAmplitude / std::sqrt(2.0);  // of a sine with that peak
constexpr size_t kWindowSamples = 4800;               // 50 ms of stereo at 48 kHz
constexpr double kSilentRms = 2.0;

bool wait_until(const std::function<bool()>& done, DWORD timeout_ms) { return test::wait_until(done, timeout_ms, 50); }

double db_of(double rms) {
  return 20.0 * std::log10(std::max(rms, 1e-3) / kFullRms);
}

// What a sink plays from the moment its recorder first delivers until
// samples() is asked for.
class SinkRecording {
 public:
  explicit SinkRecording(const std::string& sink)
      : raw_(unix_temp_path(".raw")), path_(wine_path(raw_)) {
    recorder_ = record_sink(sink, raw_, 60.0);
    if (recorder_ && wait_until([&] { return !read_whole_file(path_).empty(); }, 10000))
      from_ = read_whole_file(path_).size() / 2;
    else
      recorder_.reset();
  }
  ~SinkRecording() {
    if (recorder_) recorder_->stop();
    DeleteFileW(path_.c_str());
  }
  bool delivers() const { return recorder_.has_value(); }
  std::vector<int16_t> samples() {
    std::vector<int16_t> samples = read_samples(raw_);
    samples.erase(samples.begin(),
                  samples.begin() + static_cast<ptrdiff_t>(std::min(from_, samples.size())));
    return samples;
  }

 private:
  std::string raw_;
  std::wstring path_;
  std::optional<UnixJob> recorder_;
  size_t from_ = 0;
};

// The loudest 50 ms of what the sink plays in the next seconds.
double recorded_rms(const std::string& sink, double seconds) {
  SinkRecording recording(sink);
  EXPECT_TRUE(recording.delivers()) << "the recorder of " << sink << " delivers nothing";
  if (!recording.delivers()) return -1.0;
  Sleep(static_cast<DWORD>(seconds * 1000));
  return loudest_rms(recording.samples(), kWindowSamples);
}

bool plays_at(const std::string& sink, double db) {
  return std::abs(db_of(recorded_rms(sink, 0.5)) - db) < 0.5;
}

// A tag for device names that Wine has never met, in this run or an earlier
// one: it keeps the names of the devices it has seen, and a known name would
// be listed in the known devices' order instead of after them.
std::string fresh_tag() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return unique_tag() + "t" + std::to_string(ticks / 10000);  // milliseconds
}

// The keys from the top of the menu into "Eingabegerät" (the sixth entry) and
// "Ausgabegerät" (the seventh); separators are passed over.
const std::vector<WPARAM> kIntoInputs = {VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN,
                                         VK_DOWN, VK_DOWN, VK_RIGHT};
const std::vector<WPARAM> kIntoOutputs = {VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN,
                                          VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT};
// "Ton später", the eighth entry.
const std::vector<WPARAM> kIntoSoundDelay = {VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN,
                                             VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT};

std::vector<WPARAM> keys(const std::vector<WPARAM>& into, std::initializer_list<WPARAM> then) {
  std::vector<WPARAM> all = into;
  all.insert(all.end(), then);
  all.push_back(VK_RETURN);
  return all;
}

// The program with the test source as a card named "USB Grabber (<card>)".
class MenuSoundViewer {
 public:
  testing::AssertionResult start(const std::string& card) {
    const std::wstring folder = folder_.path();
    if (!write_settings_file(folder, "{\"hint_shown\": 5}"))
      return testing::AssertionFailure() << "no settings";
    const size_t luma = 64 * 36;
    std::string frame(luma, '\x7e');
    frame.append(luma / 2, '\x80');
    if (!write_file(folder + L"\\grau.yuv", frame + frame))
      return testing::AssertionFailure() << "no frames";
    const std::wstring description = folder + L"\\quelle.json";
    const std::string name = "USB Grabber (" + card + ")";
    if (!write_file(
            description,
            "{\"name\": \"" + name +
                "\", \"file\": \"grau.yuv\", \"format\": \"NV12\", \"width\": 64, \"height\": 36}"))
      return testing::AssertionFailure() << "no description";
    run_ = ProgramRun::start(L"--lang de",
                             {{L"LOCALAPPDATA", folder}, {L"GLASSHOUND_TESTQUELLE", description}});
    if (!run_) return testing::AssertionFailure() << "program did not start";
    window_ = run_->wait_for_window(kMainWindowClass, kStartTimeoutMs);
    if (!window_) return testing::AssertionFailure() << "no main window";
    const std::wstring title = std::wstring(name.begin(), name.end()) + L" \u2013 Glasshound";
    if (!wait_for_title(window_, title, 10000))
      return testing::AssertionFailure()
             << "the card did not open: " << testing::PrintToString(window_text(window_));
    return testing::AssertionSuccess();
  }
  ~MenuSoundViewer() {
    if (run_ && !closed_) run_->kill();
  }

  // Right click, the keys to the popup, and the wait until the program has
  // carried out the chosen command.
  testing::AssertionResult choose(const std::vector<WPARAM>& keys) const {
    for (int i = 0; i < 100 && !visible_popups(run_->pid()).empty(); ++i) Sleep(20);
    PostMessageW(window_, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    HWND popup = wait_for_popup(run_->pid(), 20000);
    if (!popup) return testing::AssertionFailure() << "no popup menu";
    for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
    for (int i = 0; i < 100 && !visible_popups(run_->pid()).empty(); ++i) Sleep(20);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
    return testing::AssertionSuccess();
  }

  // Closes the program and reads the settings it saved.
  std::optional<Settings> close() {
    closed_ = true;
    if (run_->close(window_) != std::optional<DWORD>(0)) return std::nullopt;
    return saved();
  }
  // The settings as the program last saved them.
  std::optional<Settings> saved() const {
    return load_settings_from(folder_.path() + L"\\com.glasshound.viewer\\einstellungen.json");
  }

 private:
  TempFolder folder_;
  std::optional<ProgramRun> run_;
  HWND window_ = nullptr;
  bool closed_ = false;
};

// Two outputs, A and B, made in that order: B is the last entry of
// "Ausgabegerät", A the one before it. The program starts on the Windows
// default output and is sent to A through the menu as well (this process
// cannot learn A's identifier for the settings file: it lists no endpoints).
TEST(SoundMenuProgram, OutputChosenInTheMenuCarriesTheSound) {
  const std::string tag = fresh_tag();
  const std::string sink_a = "gh_menu_a_" + tag, sink_b = "gh_menu_b_" + tag;
  std::optional<PulseModule> a = load_null_sink(sink_a, "Lautsprecher (Menu A " + tag + ")");
  std::optional<PulseModule> b = load_null_sink(sink_b, "Lautsprecher (Menu B " + tag + ")");
  const std::string fifo = unix_temp_path(".fifo");
  std::optional<PulseModule> input =
      load_pipe_source("gh_menu_in_" + tag, "Line In (Menuquelle " + tag + ")", fifo);
  ASSERT_TRUE(a && b && input) << "pactl could not make the test's sound devices";
  std::optional<UnixJob> tone = write_tone(fifo, 1000.0, kAmplitude, 40.0);
  ASSERT_TRUE(tone);
  MenuSoundViewer viewer;
  ASSERT_TRUE(viewer.start("Menuquelle " + tag));

  ASSERT_TRUE(viewer.choose(keys(kIntoOutputs, {VK_END, VK_UP})));
  ASSERT_TRUE(wait_until([&] { return plays_at(sink_a, 0.0); }, 10000)) << "no sound on A";

  ASSERT_TRUE(viewer.choose(keys(kIntoOutputs, {VK_END})));
  EXPECT_TRUE(wait_until([&] { return plays_at(sink_b, 0.0); }, 10000)) << "no sound on B";
  EXPECT_LT(recorded_rms(sink_a, 0.5), kSilentRms) << "still sound on A";

  // Choosing the output in use again leaves its stream alone: when A is chosen
  // after it, A's stream is the next one the sound server numbers after B's,
  // so none was opened on B in between. (Whether the sound on B has a gap
  // says nothing here: a busy machine makes gaps of its own.)
  std::optional<int> on_b;
  ASSERT_TRUE(wait_until([&] { return (on_b = stream_on_sink(sink_b)).has_value(); }, 10000))
      << "no single stream on B";
  ASSERT_TRUE(viewer.choose(keys(kIntoOutputs, {VK_END})));
  ASSERT_TRUE(viewer.choose(keys(kIntoOutputs, {VK_END, VK_UP})));
  std::optional<int> on_a;
  ASSERT_TRUE(wait_until([&] { return (on_a = stream_on_sink(sink_a)).has_value(); }, 10000))
      << "no single stream on A";
  EXPECT_EQ(*on_a, *on_b + 1) << "B's stream was opened again";
  EXPECT_TRUE(wait_until([&] { return plays_at(sink_a, 0.0); }, 10000)) << "no sound on A again";

  const std::optional<Settings> saved = viewer.close();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->audio_output.has_value());
}

// The card's own input is not where an unnamed card would land: that is the
// first listed input, one Wine has met before (a monitor, or "PulseAudio
// Input", the server's default source, which is made the other pipe source
// here). Only the card's name pairs it. The inputs
// are made after the output sink (whose monitor is an input too): the card's
// input is the last but one entry of "Eingabegerät", the other one the last.
TEST(SoundMenuProgram, InputPairedByTheCardsNameAndChosenInTheMenu) {
  const std::string tag = fresh_tag();
  const std::string sink = "gh_menu_out_" + tag;
  std::optional<PulseModule> output = load_null_sink(sink, "Lautsprecher (Menu " + tag + ")");
  const std::string card_fifo = unix_temp_path(".fifo"), other_fifo = unix_temp_path(".fifo");
  std::optional<PulseModule> card_input =
      load_pipe_source("gh_menu_card_" + tag, "Line In (Kartenton " + tag + ")", card_fifo);
  const std::string other = "gh_menu_other_" + tag;
  std::optional<PulseModule> other_input =
      load_pipe_source(other, "Line In (Nebenquelle " + tag + ")", other_fifo);
  ASSERT_TRUE(output && card_input && other_input)
      << "pactl could not make the test's sound devices";
  const std::optional<ShellResult> old_default = run_unix_shell("pactl get-default-source");
  ASSERT_TRUE(old_default && old_default->exit_code == 0);
  std::string previous = old_default->output;
  while (!previous.empty() && (previous.back() == '\n' || previous.back() == ' '))
    previous.pop_back();
  const std::optional<ShellResult> set = run_unix_shell("pactl set-default-source " + other);
  ASSERT_TRUE(set && set->exit_code == 0);
  struct RestoreDefault {
    std::string source;
    ~RestoreDefault() {
      run_unix_shell("pactl set-default-source " + source + " 2>/dev/null; true");
    }
  } restore{previous};

  // The card's input at full level, the other one a quarter of it (-12 dB).
  std::optional<UnixJob> card_tone = write_tone(card_fifo, 1000.0, kAmplitude, 40.0);
  std::optional<UnixJob> other_tone = write_tone(other_fifo, 700.0, kAmplitude / 4, 40.0);
  ASSERT_TRUE(card_tone && other_tone);
  MenuSoundViewer viewer;
  ASSERT_TRUE(viewer.start("Kartenton " + tag));
  ASSERT_TRUE(viewer.choose(keys(kIntoOutputs, {VK_END})));
  EXPECT_TRUE(wait_until([&] { return plays_at(sink, 0.0); }, 10000))
      << "not the card's input: " << db_of(recorded_rms(sink, 0.5)) << " dB";

  ASSERT_TRUE(viewer.choose(keys(kIntoInputs, {VK_END})));
  EXPECT_TRUE(wait_until([&] { return plays_at(sink, -12.04); }, 10000))
      << "not the chosen input: " << db_of(recorded_rms(sink, 0.5)) << " dB";

  // The second entry: "Kein Ton".
  ASSERT_TRUE(viewer.choose(keys(kIntoInputs, {VK_HOME, VK_DOWN})));
  EXPECT_TRUE(wait_until([&] { return recorded_rms(sink, 0.5) < kSilentRms; }, 5000))
      << "sound although off";

  // And back to the automatic pairing, the first entry.
  ASSERT_TRUE(viewer.choose(keys(kIntoInputs, {VK_HOME})));
  EXPECT_TRUE(wait_until([&] { return plays_at(sink, 0.0); }, 10000))
      << "automatic pairing not back: " << db_of(recorded_rms(sink, 0.5)) << " dB";

  const std::optional<Settings> saved = viewer.close();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->audio_source.kind, AudioSource::Kind::Auto);
}

// "Ton später" 100 ms, the last entry of the first column (0, 10 … 100 ms):
// the sound goes on, now held back, and the card's entry keeps the delay.
// How much later it arrives is measured by audio_passthrough_measure.
TEST(SoundMenuProgram, SoundDelayChosenInTheMenuIsKeptForTheCard) {
  const std::string tag = fresh_tag();
  const std::string sink = "gh_menu_delay_" + tag;
  std::optional<PulseModule> output = load_null_sink(sink, "Lautsprecher (Menu Delay " + tag + ")");
  const std::string fifo = unix_temp_path(".fifo");
  std::optional<PulseModule> input =
      load_pipe_source("gh_menu_delay_in_" + tag, "Line In (Verzugsquelle " + tag + ")", fifo);
  ASSERT_TRUE(output && input) << "pactl could not make the test's sound devices";
  std::optional<UnixJob> tone = write_tone(fifo, 1000.0, kAmplitude, 40.0);
  ASSERT_TRUE(tone);
  MenuSoundViewer viewer;
  ASSERT_TRUE(viewer.start("Verzugsquelle " + tag));
  ASSERT_TRUE(viewer.choose(keys(kIntoOutputs, {VK_END})));
  ASSERT_TRUE(wait_until([&] { return plays_at(sink, 0.0); }, 10000)) << "no sound";

  std::vector<WPARAM> to_100_ms = kIntoSoundDelay;
  to_100_ms.push_back(VK_HOME);
  to_100_ms.insert(to_100_ms.end(), 10, VK_DOWN);
  to_100_ms.push_back(VK_RETURN);
  ASSERT_TRUE(viewer.choose(to_100_ms));
  const auto delay_of_card = [](const std::optional<Settings>& s) {
    if (!s) return 0u;
    const auto entry = s->devices.find("glasshound-testquelle");
    return entry == s->devices.end() ? 0u : entry->second.sound_delay_ms;
  };
  // Saved about 2 s after the change: by then the tick has handed the delay
  // to the audio thread, which has reopened its streams with it.
  ASSERT_TRUE(wait_until([&] { return delay_of_card(viewer.saved()) == 100u; }, 15000))
      << "the card's entry does not keep the delay";
  EXPECT_TRUE(wait_until([&] { return plays_at(sink, 0.0); }, 10000)) << "no sound with the delay";

  const std::optional<Settings> saved = viewer.close();
  EXPECT_EQ(delay_of_card(saved), 100u);
}

}  // namespace
}  // namespace gh::test
