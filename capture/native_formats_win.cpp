#include "capture/native_formats_win.h"

#include <mfapi.h>
#include <mfobjects.h>
#include <wrl/client.h>

#include <optional>

#include "capture/guid_win.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD max_native_types = 2000;

// MFVideoTransferFunction values of the HDR transfer functions.
constexpr UINT32 transfer_smpte2084 = 15;
constexpr UINT32 transfer_hlg = 16;

std::optional<FormatEntry> entry_of(IMFMediaType* type, DWORD index) {
  GUID subtype{};
  if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) return std::nullopt;
  UINT64 size = 0;
  if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size))) return std::nullopt;
  FormatEntry e;
  e.subtype = to_guid(subtype);
  e.width = static_cast<uint32_t>(size >> 32);
  e.height = static_cast<uint32_t>(size);
  UINT64 rate = 0;
  if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_RATE, &rate))) {
    e.rate_num = static_cast<uint32_t>(rate >> 32);
    e.rate_den = static_cast<uint32_t>(rate);
  }
  e.index = index;
  UINT32 transfer = 0;
  e.hdr = SUCCEEDED(type->GetUINT32(MF_MT_TRANSFER_FUNCTION, &transfer)) &&
          (transfer == transfer_smpte2084 || transfer == transfer_hlg);
  return e;
}

}  // namespace

std::vector<FormatEntry> list_native_formats(IMFSourceReader* reader) {
  std::vector<FormatEntry> list;
  if (reader == nullptr) return list;
  for (DWORD i = 0; i < max_native_types; ++i) {
    ComPtr<IMFMediaType> type;
    const HRESULT hr = reader->GetNativeMediaType(
        static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), i, &type);
    if (FAILED(hr) || !type) break;
    if (auto e = entry_of(type.Get(), i)) list.push_back(*e);
  }
  return list;
}

}  // namespace gh
