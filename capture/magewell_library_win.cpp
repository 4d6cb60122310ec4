#include "capture/magewell_library_win.h"

#include <cwchar>
#include <utility>

#include "base/files_win.h"
#include "base/utf_win.h"
#include "capture/device_choice.h"
#include "capture/magewell_records.h"

namespace gh {
namespace {

template <typename Fn>
bool resolve(HMODULE module, const char* name, Fn& out) {
  // GetProcAddress gives a generic function pointer; the declaration says
  // what the function really is.
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return out != nullptr;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::wstring> exe_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  path.resize(slash);
  return path;
}

// Resolves everything; the capture functions only as a whole.
MagewellLibrary resolve_functions(HMODULE module) {
  MagewellLibrary lib;
  mw::CaptureInitInstanceFn init = nullptr;
  if (!resolve(module, "MWCaptureInitInstance", init)) return lib;
  MagewellLibrary c;
  const bool capture = resolve(module, "MWGetChannelInfo", c.get_channel_info) &&
                       resolve(module, "MWGetHDMIInfoFrameValidFlag", c.get_hdmi_infoframe_valid_flag) &&
                       resolve(module, "MWGetHDMIInfoFramePacket", c.get_hdmi_infoframe_packet) &&
                       resolve(module, "MWStartVideoCapture", c.start_video_capture) &&
                       resolve(module, "MWStopVideoCapture", c.stop_video_capture) &&
                       resolve(module, "MWRegisterNotify", c.register_notify) &&
                       resolve(module, "MWUnregisterNotify", c.unregister_notify) &&
                       resolve(module, "MWGetNotifyStatus", c.get_notify_status) &&
                       resolve(module, "MWGetVideoBufferInfo", c.get_video_buffer_info) &&
                       resolve(module, "MWGetVideoFrameInfo", c.get_video_frame_info) &&
                       resolve(module, "MWCaptureVideoFrameToVirtualAddressEx",
                               c.capture_video_frame_to_virtual_address_ex) &&
                       resolve(module, "MWGetVideoCaptureStatus", c.get_video_capture_status);
  if (capture) {
    lib = c;
    lib.capture = true;
  }
  const bool base = resolve(module, "MWRefreshDevice", lib.refresh_device) &&
                    resolve(module, "MWGetChannelCount", lib.get_channel_count) &&
                    resolve(module, "MWGetDevicePath", lib.get_device_path) &&
                    resolve(module, "MWOpenChannelByPath", lib.open_channel_by_path) &&
                    resolve(module, "MWCloseChannel", lib.close_channel) &&
                    resolve(module, "MWGetVideoSignalStatus", lib.get_video_signal_status);
  if (!base || init() == 0) return MagewellLibrary{};
  lib.present = true;
  return lib;
}

}  // namespace

std::vector<std::wstring> magewell_library_paths() {
  return magewell_library_candidates(exe_folder(), environment_variable(L"SystemRoot"),
                                     environment_variable(L"ProgramFiles"), environment_variable(L"ProgramW6432"));
}

MagewellLibrary load_magewell_library(const std::vector<std::wstring>& candidates) {
  for (const std::wstring& path : candidates) {
    if (!is_file(path)) continue;
    // Never freed: the function table points into the module.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) continue;
    MagewellLibrary lib = resolve_functions(module);
    if (lib.present) lib.path = path;
    return lib;
  }
  return MagewellLibrary{};
}

const MagewellLibrary& magewell_library() {
  static const MagewellLibrary library = load_magewell_library(magewell_library_paths());
  return library;
}

MagewellChannel::MagewellChannel(MagewellChannel&& o) noexcept
    : library_(o.library_), handle_(std::exchange(o.handle_, nullptr)) {}

MagewellChannel& MagewellChannel::operator=(MagewellChannel&& o) noexcept {
  if (this != &o) {
    reset();
    library_ = o.library_;
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}

void MagewellChannel::reset() {
  if (handle_ && library_) library_->close_channel(handle_);
  handle_ = nullptr;
}

std::optional<MagewellChannel> open_channel_for(const MagewellLibrary& library, std::string_view link) {
  if (!library.present) return std::nullopt;
  const std::string wanted = normalize_device_path(link);
  library.refresh_device();
  const int count = library.get_channel_count();
  for (int i = 0; i < count; ++i) {
    WCHAR buffer[kDevicePathUnits] = {};
    if (library.get_device_path(i, buffer) != 0) continue;
    // A path that fills the whole buffer has no terminator of its own.
    const std::wstring path(buffer, wcsnlen(buffer, kDevicePathUnits));
    if (normalize_device_path(to_utf8(path)) != wanted) continue;
    const mw::Channel handle = library.open_channel_by_path(path.c_str());
    if (!handle) return std::nullopt;
    return MagewellChannel(&library, handle);
  }
  return std::nullopt;
}

std::optional<SignalStatusBuffer> read_signal_status_record(const MagewellLibrary& library, std::string_view link) {
  std::optional<MagewellChannel> channel = open_channel_for(library, link);
  if (!channel) return std::nullopt;
  SignalStatusBuffer status{};
  const bool read = library.get_video_signal_status(channel->get(), status.data()) == 0;
  channel.reset();
  if (!read) return std::nullopt;
  return status;
}

SignalProbe probe_signal(const MagewellLibrary& library, std::string_view link) {
  if (!is_magewell_pci(link) && !is_magewell_usb(link)) return SignalProbe{};
  return signal_probe_of(read_signal_status_record(library, link));
}

}  // namespace gh
