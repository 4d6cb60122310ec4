#include "ui/texts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace gh {
namespace {

using enum TextId;

// The complete catalogue of German/English pairs. "\t" in a menu text puts the
// key hint into the menu's right-aligned column.
// clang-format off
constexpr std::array kCatalogue = {
    // Context menu
    TextEntry{MenuFullscreen, "Vollbild\tDoppelklick, F11", "Full screen\tDouble-click, F11"},
    TextEntry{MenuAlwaysOnTop, "Immer im Vordergrund\tT", "Always on top\tT"},
    TextEntry{MenuWithoutFrame, "Ohne Fensterrahmen\tB", "Without window frame\tB"},
    TextEntry{MenuSound, "Ton\tM", "Sound\tM"},
    TextEntry{MenuVolume, "Lautstärke", "Volume"},
    TextEntry{MenuInputDevice, "Eingabegerät", "Input device"},
    TextEntry{MenuOutputDevice, "Ausgabegerät", "Output device"},
    TextEntry{MenuSoundDelay, "Ton später", "Delay sound"},
    TextEntry{MenuAutomatic, "Automatisch", "Automatic"},
    TextEntry{MenuAutomaticWith, "Automatisch ({})", "Automatic ({})"},
    TextEntry{MenuNoSound, "Kein Ton", "No sound"},
    TextEntry{MenuWindowsDefault, "Standardgerät von Windows", "Windows default device"},
    TextEntry{MenuWindowsDefaultWith, "Standardgerät von Windows ({})", "Windows default device ({})"},
    TextEntry{MenuVideoSource, "Videoquelle", "Video source"},
    TextEntry{MenuNoDevices, "Keine Geräte gefunden", "No devices found"},
    TextEntry{MenuNameCard, "Dieser Karte einen Namen geben …", "Name this card …"},
    TextEntry{MenuPicture, "Bild", "Picture"},
    TextEntry{MenuSmooth, "Weich (Filme, moderne Spiele)", "Smooth (films, modern games)"},
    TextEntry{MenuSharpPixels, "Scharfe Pixel (Retro-Konsolen)", "Sharp pixels (retro consoles)"},
    TextEntry{MenuAspectRatio, "Seitenverhältnis", "Aspect ratio"},
    TextEntry{MenuAspectClassic, "4:3 (ältere Konsolen)", "4:3 (older consoles)"},
    TextEntry{MenuAspectStretch, "Aufs Fenster ziehen", "Stretch to window"},
    TextEntry{MenuAspectFill, "Fenster füllen (Ränder abschneiden)", "Fill window (crop edges)"},
    TextEntry{MenuColours, "Farben", "Colours"},
    TextEntry{MenuBt601, "BT.601 (SD, ältere Geräte)", "BT.601 (SD, older devices)"},
    TextEntry{MenuBt709, "BT.709 (HD – fast immer richtig)", "BT.709 (HD – almost always right)"},
    TextEntry{MenuRangeLimited, "Begrenzter Bereich (16–235, üblich)", "Limited range (16–235, usual)"},
    TextEntry{MenuRangeFull, "Voller Bereich (0–255, PC-Ausgabe)", "Full range (0–255, PC output)"},
    TextEntry{MenuRangeTip, "Tipp: Schwarz wirkt grau oder Farben blass → Bereich umstellen",
              "Tip: black looks grey or colours washed out → switch the range"},
    TextEntry{MenuOffNormalPicture, "Aus (normales Bild)", "Off (normal picture)"},
    TextEntry{MenuInterlaced, "Halbbilder (1080i, 480i, 576i)", "Interlaced (1080i, 480i, 576i)"},
    TextEntry{MenuNoDeinterlace, "Nicht auflösen", "Don’t deinterlace"},
    TextEntry{MenuDeinterlaceTop, "Auflösen, oberes zuerst", "Deinterlace, top first"},
    TextEntry{MenuDeinterlaceBottom, "Auflösen, unteres zuerst", "Deinterlace, bottom first"},
    TextEntry{MenuWindowSize, "Fenstergröße", "Window size"},
    TextEntry{MenuHalfSize, "Halbe Größe (50 %)", "Half size (50 %)"},
    TextEntry{MenuOriginalSize, "Originalgröße (100 %)", "Original size (100 %)"},
    TextEntry{MenuDoubleSize, "Doppelte Größe (200 %)", "Double size (200 %)"},
    TextEntry{MenuRemoveBlackBars, "Schwarze Ränder entfernen", "Remove black bars"},
    TextEntry{MenuScreenshot, "Bildschirmfoto\tS", "Screenshot\tS"},
    TextEntry{MenuOpenScreenshotFolder, "Ordner mit Bildschirmfotos öffnen", "Open screenshot folder"},
    TextEntry{MenuShowInfo, "Infos einblenden\tI", "Show info\tI"},
    TextEntry{MenuLowestDelay, "Geringste Verzögerung", "Lowest delay"},
    TextEntry{MenuDirectCapture, "Direkt von der Karte holen (Magewell)", "Capture directly from the card (Magewell)"},
    TextEntry{MenuDirectCaptureNote, "Ohne Umweg über Windows – Bild kommt etwa ein ganzes Bild früher",
              "Skips the Windows route – picture arrives about one frame sooner"},
    TextEntry{MenuCurrentlyViaWindows, "Gerade über Windows: {}", "Currently via Windows: {}"},
    TextEntry{MenuDirectCaptureStatus, "Direkt von der Karte holen: {}", "Capture directly from the card: {}"},
    TextEntry{MenuNoVsync, "Vollbild: nicht auf den Monitor warten", "Full screen: don’t wait for the monitor"},
    TextEntry{MenuNoVsyncNote,
              "Zeigt jedes Bild sofort – bis zu ein Monitorbild schneller, kann aber einen waagerechten Riss "
              "zeigen („VSync aus“)",
              "Shows each frame at once – up to one refresh faster, but may show a horizontal tear (“VSync off”)"},
    TextEntry{MenuQuit, "Beenden", "Quit"},
    // Card naming dialog
    TextEntry{DialogTitle, "Name für die Karte", "Name for the card"},
    TextEntry{DialogPrompt, "Eigener Name für „{}“ (leer lassen = Name von Windows):",
              "Your own name for “{}” (leave empty = Windows name):"},
    TextEntry{DialogCancel, "Abbrechen", "Cancel"},
    // Short notices over the picture
    TextEntry{ToastVolume, "Lautstärke {} %", "Volume {} %"},
    TextEntry{ToastSoundOff, "Ton aus", "Sound off"},
    TextEntry{ToastScreenshotSaved, "Bildschirmfoto gespeichert und kopiert", "Screenshot saved and copied"},
    TextEntry{ToastScreenshotFailed, "Bildschirmfoto ging nicht", "Screenshot failed"},
    // Capture messages in the middle of the window
    TextEntry{StateNoCard,
              "Keine Capture-Karte gefunden.\nKarte anschließen oder im Menü (Rechtsklick) ein Gerät wählen.",
              "No capture card found.\nConnect one or pick a device from the menu (right-click)."},
    TextEntry{StateOpening, "Öffne {} …", "Opening {} …"},
    TextEntry{StateBusy,
              "{} wird gerade von einem anderen Programm benutzt\n(z. B. OBS oder Capture Express).\n"
              "Sobald es frei ist, geht es hier von selbst weiter.",
              "{} is being used by another program\n(e.g. OBS or Capture Express).\n"
              "It continues here on its own once it is free."},
    TextEntry{StateFailed, "{} lässt sich gerade nicht öffnen ({}).\nEs wird weiter versucht.",
              "{} can’t be opened right now ({}).\nStill trying."},
    TextEntry{SignalNone, "Kein Signal am Eingang – ist der Zuspieler an und das Kabel drin?",
              "No input signal – is the source on and the cable plugged in?"},
    TextEntry{SignalUnsupported,
              "Die Karte kann das Signal am Eingang nicht verarbeiten (z. B. zu hohe Auflösung, Bildrate oder "
              "HDR).\nAm Zuspieler eine kleinere Ausgabe einstellen, z. B. 1080p mit 60 Hz.",
              "The card can’t handle the input signal (e.g. resolution, frame rate or HDR too high).\n"
              "Set the source to a lower output, e.g. 1080p at 60 Hz."},
    TextEntry{SignalLocking, "Signal wird erkannt …", "Detecting signal …"},
    // Direct-route status
    TextEntry{DirectFromCard, "direkt von der Karte", "direct from card"},
    TextEntry{DirectOtherCard, "gibt es bisher nur für Magewell Pro Capture",
              "only available for Magewell Pro Capture so far"},
    TextEntry{DirectMagewellUsb, "für Magewell USB Capture noch nicht eingebaut",
              "not built in yet for Magewell USB Capture"},
    TextEntry{DirectNoLibrary, "Magewell-Bibliothek fehlt (Treiber oder Capture Express installieren)",
              "Magewell library missing (install the driver or Capture Express)"},
    TextEntry{DirectEco, "für Magewell Eco Capture noch nicht eingebaut", "not built in yet for Magewell Eco Capture"},
    TextEntry{DirectNotFound, "Karte nicht gefunden", "card not found"},
    TextEntry{DirectNoSignal, "kein Eingangssignal – sobald eins da ist, geht es direkt",
              "no input signal – goes direct as soon as there is one"},
    TextEntry{DirectOddSize, "Signal mit ungerader Größe geht nur über Windows",
              "signals with an odd size only work via Windows"},
    TextEntry{DirectOff, "im Menü ausgeschaltet", "switched off in the menu"},
    TextEntry{DirectFixedFormat, "Format fest gewählt (Format › Automatisch holt direkt von der Karte)",
              "fixed format chosen (Format › Automatic captures directly from the card)"},
    TextEntry{DirectFailed, "ging nicht (Fehler {}) – nächster Versuch beim Wechsel der Karte",
              "failed (error {}) – tried again when switching cards"},
    TextEntry{DirectKeptAside, "Karte schließt Übertragungen nicht ab – nächster Versuch beim Wechsel der Karte",
              "the card leaves transfers unfinished – tried again when switching cards"},
    // Information panel and hint
    TextEntry{InfoInput, "Eingang", "Input"},
    TextEntry{InfoCapture, "Abgriff", "Capture"},
    TextEntry{InfoShown, "angezeigt", "shown"},
    TextEntry{InfoFps, "Bilder/s", "fps"},
    TextEntry{InfoMeasured, "gemessen", "measured"},
    TextEntry{InfoConverted, "umgewandelt", "converted"},
    TextEntry{InfoViaWindows, "über Windows", "via Windows"},
    TextEntry{InfoReadyAfter, "fertig {} ms nach Bildende", "ready {} ms after the frame ends"},
    TextEntry{InfoColour, "Farbe", "Colour"},
    TextEntry{InfoRangeLimited, "begrenzt (16–235)", "limited (16–235)"},
    TextEntry{InfoRangeFull, "voll (0–255)", "full (0–255)"},
    TextEntry{InfoSet, "eingestellt", "set"},
    TextEntry{InfoFieldsToFrames, "Halbbilder werden zu Vollbildern", "fields turned into full frames"},
    TextEntry{InfoHdrOnHdr, "HDR auf HDR-Monitor", "HDR on HDR display"},
    TextEntry{InfoHdrMapped, "HDR für normalen Monitor umgerechnet", "HDR mapped for SDR display"},
    TextEntry{InfoDisplay, "Monitor", "Display"},
    TextEntry{InfoDelay, "Verzögerung durch dieses Programm", "Delay added by this program"},
    TextEntry{InfoSound, "Ton", "Sound"},
    TextEntry{InfoBuffer, "Puffer", "buffer"},
    TextEntry{InfoNoMatchingInput, "kein passendes Eingabegerät – im Menü wählen",
              "no matching input device – pick one in the menu"},
    TextEntry{InfoOff, "aus", "off"},
    TextEntry{InfoError, "Fehler", "error"},
    TextEntry{InfoSoundDelayed, "um {} ms verzögert", "delayed by {} ms"},
    TextEntry{InfoNoSoundFromInput, "kein Ton vom Eingang – kein Signal?", "no sound from the input – no signal?"},
    TextEntry{Hint, "Rechtsklick: Menü und Einstellungen  ·  Doppelklick: Vollbild  ·  Mausrad: Lautstärke",
              "Right-click: menu and settings  ·  Double-click: full screen  ·  Wheel: volume"},
    // The same in both languages
    TextEntry{Format, "Format", "Format"},
    TextEntry{Ok, "OK", "OK"},
    TextEntry{Hdr, "HDR", "HDR"},
    TextEntry{Sdr, "SDR", "SDR"},
    TextEntry{Hdr10, "HDR10", "HDR10"},
    TextEntry{Hlg, "HLG", "HLG"},
    TextEntry{Hdr10Pq, "HDR10 (PQ)", "HDR10 (PQ)"},
    TextEntry{Bt601, "BT.601", "BT.601"},
    TextEntry{Bt709, "BT.709", "BT.709"},
    TextEntry{Bt2020, "BT.2020", "BT.2020"},
    TextEntry{Bt2020Hdr, "BT.2020 (4K, HDR)", "BT.2020 (4K, HDR)"},
    TextEntry{Aspect16x9, "16:9", "16:9"},
    TextEntry{Aspect21x9, "21:9", "21:9"},
    TextEntry{Range16To235, "16–235", "16–235"},
    TextEntry{Range0To255, "0–255", "0–255"},
    TextEntry{Missing, "–", "–"},
};
// clang-format on

// Lookup by id indexes the table, so its order must be the enumeration's.
constexpr bool catalogue_in_id_order() {
  if (kCatalogue.size() != static_cast<size_t>(TextId::Count)) return false;
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    if (static_cast<size_t>(kCatalogue[i].id) != i) return false;
  }
  return true;
}
static_assert(catalogue_in_id_order(), "every TextId has exactly one entry, in enumeration order");

std::string_view pick(const TextEntry& entry, Language language) {
  return language == Language::German ? entry.german : entry.english;
}

constexpr std::string_view kPlaceholder = "{}";

}  // namespace

std::span<const TextEntry> text_catalogue() {
  return kCatalogue;
}

std::string_view ui_text(TextId id, Language language) {
  const auto index = static_cast<size_t>(id);
  if (index >= kCatalogue.size()) return {};
  return pick(kCatalogue[index], language);
}

std::string_view ui_text(TextId id) {
  return ui_text(id, current_language());
}

std::string_view ui_text(std::string_view german, Language language) {
  for (const TextEntry& entry : kCatalogue) {
    if (entry.german == german) return pick(entry, language);
  }
  return german;
}

std::string_view ui_text(std::string_view german) {
  return ui_text(german, current_language());
}

std::string fill(std::string_view text, std::string_view value) {
  std::string out;
  out.reserve(text.size() + value.size());
  size_t from = 0;
  for (size_t at = text.find(kPlaceholder); at != std::string_view::npos;
       at = text.find(kPlaceholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(value);
    from = at + kPlaceholder.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string fill(std::string_view text, long long value) {
  return fill(text, std::to_string(value));
}

std::string fill2(std::string_view text, std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(text.size() + first.size() + second.size());
  size_t from = 0;
  for (std::string_view value : {first, second}) {
    const size_t at = text.find(kPlaceholder, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(value);
    from = at + kPlaceholder.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string format_decimal(double value, int decimals, Language language) {
  if (decimals < 0) decimals = 0;
  // to_chars is independent of the C locale, unlike printf.
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc{}) return "–";
  std::string out(buffer.data(), end);
  // A value that rounds to zero reads as 0,0, not -0,0.
  if (!out.empty() && out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos)
    out.erase(0, 1);
  if (language == Language::German) {
    if (const size_t point = out.find('.'); point != std::string::npos) out[point] = ',';
  }
  return out;
}

std::string format_decimal(double value, int decimals) {
  return format_decimal(value, decimals, current_language());
}

}  // namespace gh
