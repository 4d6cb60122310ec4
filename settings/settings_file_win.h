#pragma once
// The settings file of the Windows user:
// %LOCALAPPDATA%\com.glasshound.viewer\einstellungen.json.
#include <optional>
#include <string>

#include "settings/settings.h"

namespace gh {

// The file's path; none when LOCALAPPDATA is unset or empty, and then there is
// no settings file at all.
std::optional<std::wstring> settings_path();

// The saved settings, or the defaults when there is no path or the file cannot
// be read or is rejected. Never fails.
Settings load_settings();

// Writes the file through "einstellungen.json.neu" and a replacing rename, so
// that a failed write leaves the previous file as it was. Reports nothing.
void save_settings(const Settings& settings);

// The same, on a path of the caller's choosing.
Settings load_settings_from(const std::wstring& path);
void save_settings_to(const Settings& settings, const std::wstring& path);

}  // namespace gh
