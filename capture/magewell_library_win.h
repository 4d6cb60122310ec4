#pragma once
// The card maker's library, looked for once per process and never unloaded.
// Without it (or without its base functions) the program works through the
// Windows route alone; without its capture functions the probe still works.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/magewell_api_win.h"
#include "capture/magewell_records.h"
#include "capture/signal.h"

namespace gh {

struct MagewellLibrary {
  bool present = false;  // loaded, initialised, every base function found
  bool capture = false;  // every capture function found as well

  // Base functions.
  mw::RefreshDeviceFn refresh_device = nullptr;
  mw::GetChannelCountFn get_channel_count = nullptr;
  mw::GetDevicePathFn get_device_path = nullptr;
  mw::OpenChannelByPathFn open_channel_by_path = nullptr;
  mw::CloseChannelFn close_channel = nullptr;
  mw::GetVideoSignalStatusFn get_video_signal_status = nullptr;

  // Capture functions; all null unless every one was found.
  mw::GetChannelInfoFn get_channel_info = nullptr;
  mw::GetHdmiInfoFrameValidFlagFn get_hdmi_infoframe_valid_flag = nullptr;
  mw::GetHdmiInfoFramePacketFn get_hdmi_infoframe_packet = nullptr;
  mw::StartVideoCaptureFn start_video_capture = nullptr;
  mw::StopVideoCaptureFn stop_video_capture = nullptr;
  mw::RegisterNotifyFn register_notify = nullptr;
  mw::UnregisterNotifyFn unregister_notify = nullptr;
  mw::GetNotifyStatusFn get_notify_status = nullptr;
  mw::GetVideoBufferInfoFn get_video_buffer_info = nullptr;
  mw::GetVideoFrameInfoFn get_video_frame_info = nullptr;
  mw::CaptureVideoFrameToVirtualAddressExFn capture_video_frame_to_virtual_address_ex = nullptr;
  mw::GetVideoCaptureStatusFn get_video_capture_status = nullptr;

  std::wstring path;  // the file that was loaded; empty when absent
};

// The process's library: looked for on first use (from any thread) at the
// candidate paths, the outcome kept for the process's life.
const MagewellLibrary& magewell_library();

// Where the process looks: next to its own executable, in System32 and in
// Capture Express's folders.
std::vector<std::wstring> magewell_library_paths();

// Loads the first candidate that exists as a file and resolves its functions.
// The plain file name is never tried through the search path. The module stays
// loaded for the process's life.
MagewellLibrary load_magewell_library(const std::vector<std::wstring>& candidates);

// An open library channel, closed by its owner.
class MagewellChannel {
 public:
  MagewellChannel() = default;
  MagewellChannel(const MagewellLibrary* library, mw::Channel handle) : library_(library), handle_(handle) {}
  MagewellChannel(MagewellChannel&& o) noexcept;
  MagewellChannel& operator=(MagewellChannel&& o) noexcept;
  MagewellChannel(const MagewellChannel&) = delete;
  MagewellChannel& operator=(const MagewellChannel&) = delete;
  ~MagewellChannel() { reset(); }

  mw::Channel get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset();

 private:
  const MagewellLibrary* library_ = nullptr;
  mw::Channel handle_ = nullptr;
};

// The library channel whose device path names the same device as the link.
std::optional<MagewellChannel> open_channel_for(const MagewellLibrary& library, std::string_view link);

// The card's signal status record for the link, read through a channel opened
// and closed for it; none without the library, without a channel for the link
// or when the read fails.
std::optional<SignalStatusBuffer> read_signal_status_record(const MagewellLibrary& library, std::string_view link);

// The card's input as the library sees it; unavailable for cards that are not
// Magewell's, without the library and when the channel cannot be opened.
SignalProbe probe_signal(const MagewellLibrary& library, std::string_view link);

}  // namespace gh
