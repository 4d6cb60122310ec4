#pragma once
// Every text the user sees, as a German/English pair, and the helpers that
// pick one by the language and fill its "{}" placeholders.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/language.h"

namespace gh {

// Names for the catalogue's pairs, in catalogue order. Texts are also found by
// their German wording, which is how the rest of the program names them.
enum class TextId : uint16_t {
  // Context menu
  MenuFullscreen,
  MenuAlwaysOnTop,
  MenuWithoutFrame,
  MenuSound,
  MenuVolume,
  MenuInputDevice,
  MenuOutputDevice,
  MenuSoundDelay,
  MenuAutomatic,
  MenuAutomaticWith,
  MenuNoSound,
  MenuWindowsDefault,
  MenuWindowsDefaultWith,
  MenuVideoSource,
  MenuNoDevices,
  MenuNameCard,
  MenuPicture,
  MenuSmooth,
  MenuSharpPixels,
  MenuAspectRatio,
  MenuAspectClassic,
  MenuAspectStretch,
  MenuAspectFill,
  MenuColours,
  MenuBt601,
  MenuBt709,
  MenuRangeLimited,
  MenuRangeFull,
  MenuRangeTip,
  MenuOffNormalPicture,
  MenuInterlaced,
  MenuNoDeinterlace,
  MenuDeinterlaceTop,
  MenuDeinterlaceBottom,
  MenuWindowSize,
  MenuHalfSize,
  MenuOriginalSize,
  MenuDoubleSize,
  MenuRemoveBlackBars,
  MenuScreenshot,
  MenuOpenScreenshotFolder,
  MenuShowInfo,
  MenuLowestDelay,
  MenuDirectCapture,
  MenuDirectCaptureNote,
  MenuCurrentlyViaWindows,
  MenuDirectCaptureStatus,
  MenuNoVsync,
  MenuNoVsyncNote,
  MenuQuit,
  // Card naming dialog
  DialogTitle,
  DialogPrompt,
  DialogCancel,
  // Short notices over the picture
  ToastVolume,
  ToastSoundOff,
  ToastScreenshotSaved,
  ToastScreenshotFailed,
  // Capture messages in the middle of the window
  StateNoCard,
  StateOpening,
  StateBusy,
  StateFailed,
  SignalNone,
  SignalUnsupported,
  SignalLocking,
  // Direct-route status
  DirectFromCard,
  DirectOtherCard,
  DirectMagewellUsb,
  DirectNoLibrary,
  DirectEco,
  DirectNotFound,
  DirectNoSignal,
  DirectOddSize,
  DirectOff,
  DirectFixedFormat,
  DirectFailed,
  DirectKeptAside,
  // Information panel and hint
  InfoInput,
  InfoCapture,
  InfoShown,
  InfoFps,
  InfoMeasured,
  InfoConverted,
  InfoViaWindows,
  InfoReadyAfter,
  InfoColour,
  InfoRangeLimited,
  InfoRangeFull,
  InfoSet,
  InfoFieldsToFrames,
  InfoHdrOnHdr,
  InfoHdrMapped,
  InfoDisplay,
  InfoDelay,
  InfoSound,
  InfoBuffer,
  InfoNoMatchingInput,
  InfoOff,
  InfoError,
  InfoSoundDelayed,
  InfoNoSoundFromInput,
  Hint,
  // The same in both languages
  Format,
  Ok,
  Hdr,
  Sdr,
  Hdr10,
  Hlg,
  Hdr10Pq,
  Bt601,
  Bt709,
  Bt2020,
  Bt2020Hdr,
  Aspect16x9,
  Aspect21x9,
  Range16To235,
  Range0To255,
  Missing,
  Count
};

struct TextEntry {
  TextId id;
  std::string_view german;
  std::string_view english;
};

// The whole catalogue, in TextId order.
std::span<const TextEntry> text_catalogue();

// The text in the given language, or in current_language().
std::string_view ui_text(TextId id, Language language);
std::string_view ui_text(TextId id);

// The same, found by the German wording. A wording that is not in the
// catalogue is returned unchanged (it then refers to the caller's storage).
std::string_view ui_text(std::string_view german, Language language);
std::string_view ui_text(std::string_view german);

// Every "{}" replaced by the value; the inserted value is not searched again.
std::string fill(std::string_view text, std::string_view value);
std::string fill(std::string_view text, long long value);

// The first "{}" replaced by the first value, then the next "{}" after it by
// the second; neither inserted value is searched for placeholders.
std::string fill2(std::string_view text, std::string_view first, std::string_view second);

// A number with a fixed count of decimals (rounded to nearest), a decimal
// comma in German and a point in English.
std::string format_decimal(double value, int decimals, Language language);
std::string format_decimal(double value, int decimals);

}  // namespace gh
