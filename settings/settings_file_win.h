#pragma once
// The settings file of the Windows user:
// %LOCALAPPDATA%\com.glasshound.viewer\einstellungen.json.
#include <windows.h>

#include <cstdint>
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
// as it was. Reports nothing. It replaces whatever file is there; the viewer
// saves through SettingsFile instead.
void save_settings(const Settings& settings);

// What was found at the path when the settings were read.
enum class SettingsFileState : uint8_t {
  Missing,     // no file there (or no path at all)
  Loaded,      // read and accepted
  Unreadable,  // there, but it could not be opened or read
  Damaged,     // read, but rejected as a whole (or far too large to be ours)
};

struct LoadedSettings {
  Settings settings;  // the defaults unless Loaded
  SettingsFileState state = SettingsFileState::Missing;
};

LoadedSettings read_settings_file(const std::wstring& path);

// The settings file of one run of the viewer, loaded once and then saved so
// that nothing of the user's is lost: a file that is there but could not be
// read is never saved over, and a damaged one is moved aside to
// "einstellungen.json.defekt" (replacing an older one) before the first save
// writes a new file in its place. Only the user-interface thread uses it.
class SettingsFile {
 public:
  // Told one line about a damaged file put aside (for the log).
  using Note = std::function<void(const std::string& line)>;

  // No path: loading gives the defaults and saving does nothing.
  explicit SettingsFile(std::optional<std::wstring> path, Note note = {});

  Settings load();
  void save(const Settings& settings);
  SettingsFileState state() const { return state_; }

 private:
  // Whether the file at the path may be replaced now.
  bool may_replace();

  std::optional<std::wstring> path_;
  Note note_;
  SettingsFileState state_ = SettingsFileState::Missing;
};

// The same, on a path of the caller's choosing.
Settings load_settings_from(const std::wstring& path);
void save_settings_to(const Settings& settings, const std::wstring& path);

// Brings the written file to the disk (FlushFileBuffers); false when it could
// not. Tests put in one that fails.
using FlushFile = std::function<bool(HANDLE file)>;
// As above, with the flush of the new file given.
void save_settings_to(const Settings& settings, const std::wstring& path, const FlushFile& flush);

}  // namespace gh
