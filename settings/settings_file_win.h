#pragma once
// The settings file of the Windows user:
// %LOCALAPPDATA%\com.glasshound.viewer\einstellungen.json.
#include <windows.h>

#include <functional>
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

// Writes the file through "einstellungen.json.neu", flushed to the disk, and a
// replacing rename, so that a failed write or flush leaves the previous file
// as it was. Reports nothing.
void save_settings(const Settings& settings);

// The same, on a path of the caller's choosing.
Settings load_settings_from(const std::wstring& path);
void save_settings_to(const Settings& settings, const std::wstring& path);

// Brings the written file to the disk (FlushFileBuffers); false when it could
// not. Tests put in one that fails.
using FlushFile = std::function<bool(HANDLE file)>;
// As above, with the flush of the new file given.
void save_settings_to(const Settings& settings, const std::wstring& path, const FlushFile& flush);

}  // namespace gh
