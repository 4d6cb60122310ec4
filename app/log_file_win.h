#pragma once
// The optional log file "glasshound-protokoll.txt" in the temporary folder,
// switched on by the environment variable GLASSHOUND_PROTOKOLL. Only the
// render thread opens, writes and closes it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/log_line.h"
#include "base/handle_win.h"

namespace gh {

// Whether GLASSHOUND_PROTOKOLL exists in this process's environment; an empty
// value counts.
bool log_switched_on();

// Where the log goes: the temporary folder joined with the file name; empty
// when the system reports no temporary folder.
std::wstring log_file_path();

// The created (or truncated) file when the variable exists; none when it is
// missing or the file cannot be created. Nothing is reported either way.
std::optional<UniqueFile> open_log();

// Writes one line with a single WriteFile, unbuffered; a failure is ignored.
void write_statistics_line(const UniqueFile& file, const StatisticsFigures& figures);

// One line (without its line feed) about something other threads met, such
// as a damaged settings file put aside; nothing when the log is off. Lines
// written before open_log has created this run's file wait for it; later
// ones are added at the end of the file, beside the render thread's lines.
// Any thread; a failure is ignored.
void write_log_note(std::string_view line);
// The measuring record "glasshound-messung.txt" beside the log, switched on
// by GLASSHOUND_MESSUNG in the same way: the delay of every shown picture,
// for measuring programs that need more than the log's half-second means.
std::wstring delay_record_path();
std::optional<UniqueFile> open_delay_record();
// Writes the delays of one period with a single WriteFile; a failure is ignored.
void write_delay_lines(const UniqueFile& file, const std::vector<PictureDelay>& pictures);

}  // namespace gh
