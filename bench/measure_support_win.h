// What the measuring programs under Wine share: the count of allocations
// (this file's source replaces the global operator new, once per program),
// the sound endpoints by name, and glasshound.exe started on a test source.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/endpoints_win.h"
#include "support/test_files_win.h"

namespace gh::bench {

// Allocations since the program began: of every thread, and of the calling one.
uint64_t process_allocations();
uint64_t thread_allocations();

// The identifier of the endpoint with that name; empty when none has it.
std::string id_named(const std::vector<AudioEndpoint>& list, const std::string& name);

// glasshound.exe in the folder of the running program.
std::wstring program_path();

// glasshound.exe with the test source described by folder\source_file and the
// settings text in its settings file; its data lives in folder.
std::optional<PROCESS_INFORMATION> launch_program(const test::TempFolder& folder, const std::wstring& source_file,
                                                  const std::string& settings);

// The program with a small grey file source named card as the card, playing to
// output_id; with a sound delay, the card's entry in the settings holds it.
std::optional<PROCESS_INFORMATION> start_program(const test::TempFolder& folder, const std::string& card,
                                                 const std::string& output_id,
                                                 std::optional<int> sound_delay_ms = std::nullopt);

// Posts WM_CLOSE to the program's window, waits up to 20 s (then ends it) and
// closes its handles.
void close_program(const PROCESS_INFORMATION& pi);

}  // namespace gh::bench
