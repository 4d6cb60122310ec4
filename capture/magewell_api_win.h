#pragma once
// Our declarations of the functions of the card maker's library
// (LibMWCapture.dll), resolved by name at run time. Records are passed as
// byte buffers of the sizes in magewell_records.h; a result of 0 means success
// for the calls that return a result code.
#include <windows.h>

#include <cstdint>

namespace gh::mw {

using Result = LONG;
using Channel = HANDLE;       // 0 when a channel cannot be opened
using Notify = ULONGLONG;     // 0 when the notification cannot be registered

using CaptureInitInstanceFn = BOOL(WINAPI*)();
using RefreshDeviceFn = Result(WINAPI*)();
using GetChannelCountFn = int(WINAPI*)();
using GetDevicePathFn = Result(WINAPI*)(int index, WCHAR* path);  // path: 512 units
using OpenChannelByPathFn = Channel(WINAPI*)(const WCHAR* path);
using CloseChannelFn = void(WINAPI*)(Channel channel);
using GetVideoSignalStatusFn = Result(WINAPI*)(Channel channel, BYTE* status);  // 128 bytes

using GetChannelInfoFn = Result(WINAPI*)(Channel channel, BYTE* info);  // 256 bytes
using GetHdmiInfoFrameValidFlagFn = Result(WINAPI*)(Channel channel, DWORD* flags);
using GetHdmiInfoFramePacketFn = Result(WINAPI*)(Channel channel, int id, BYTE* packet);  // 32 bytes
using StartVideoCaptureFn = Result(WINAPI*)(Channel channel, HANDLE capture_event);
using StopVideoCaptureFn = Result(WINAPI*)(Channel channel);
using RegisterNotifyFn = Notify(WINAPI*)(Channel channel, HANDLE notify_event, ULONGLONG bits);
using UnregisterNotifyFn = Result(WINAPI*)(Channel channel, Notify notify);
using GetNotifyStatusFn = Result(WINAPI*)(Channel channel, Notify notify, ULONGLONG* bits);
using GetVideoBufferInfoFn = Result(WINAPI*)(Channel channel, BYTE* info);              // 16 bytes
using GetVideoFrameInfoFn = Result(WINAPI*)(Channel channel, BYTE index, BYTE* info);   // 80 bytes
using GetVideoCaptureStatusFn = Result(WINAPI*)(Channel channel, BYTE* status);         // 32 bytes

// Starts writing one buffered frame into the caller's memory; completion and
// every partial_lines lines are signalled on the capture event.
using CaptureVideoFrameToVirtualAddressExFn = Result(WINAPI*)(
    Channel channel, int frame_index, BYTE* buffer, DWORD buffer_bytes, DWORD stride, BOOL bottom_up,
    ULONGLONG context, DWORD fourcc, int width, int height, DWORD processing_switches, int partial_lines,
    HANDLE osd_image, const RECT* osd_rects, int osd_rect_count, SHORT contrast, SHORT brightness,
    SHORT saturation, SHORT hue, int deinterlace_mode, int aspect_conversion, const RECT* source_rect,
    const RECT* destination_rect, int aspect_x, int aspect_y, int color_format, int quantization_range,
    int saturation_range);

}  // namespace gh::mw
