#include "ui/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace gh {
namespace {

// The typographic characters as bytes, so that these checks do not depend on
// how the catalogue's source spells them.
#define EN_DASH "\xE2\x80\x93"
#define ELLIPSIS "\xE2\x80\xA6"
#define DE_OPEN "\xE2\x80\x9E"
#define DE_CLOSE "\xE2\x80\x9C"
#define EN_OPEN "\xE2\x80\x9C"
#define EN_CLOSE "\xE2\x80\x9D"
#define APOSTROPHE "\xE2\x80\x99"
#define MIDDLE_DOT "\xC2\xB7"
#define ANGLE "\xE2\x80\xBA"
#define ARROW "\xE2\x86\x92"

struct FillCase {
  const char* text;
  const char* value;
  const char* expected;
};

class Fill : public testing::TestWithParam<FillCase> {};

TEST_P(Fill, ReplacesEveryPlaceholderOnce) {
  EXPECT_EQ(fill(GetParam().text, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fill,
                         testing::Values(FillCase{"Lautstärke {} %", "75", "Lautstärke 75 %"},
                                         FillCase{"{} und {}", "x", "x und x"},
                                         FillCase{"a{}b", "{}", "a{}b"},
                                         FillCase{"{}{}", "{", "{{"}, FillCase{"{}{}", "}", "}}"},
                                         FillCase{"{{}}", "x", "{x}"},
                                         FillCase{"kein Platzhalter", "x", "kein Platzhalter"},
                                         FillCase{"{} …", "", " …"}, FillCase{"", "x", ""}));

TEST(Fill, NumbersAsPlainDecimals) {
  EXPECT_EQ(fill(ui_text(TextId::ToastVolume, Language::German), 75), "Lautstärke 75 %");
  EXPECT_EQ(fill(ui_text(TextId::ToastVolume, Language::English), 0), "Volume 0 %");
  EXPECT_EQ(fill("{}", -12), "-12");
}

struct Fill2Case {
  const char* text;
  const char* first;
  const char* second;
  const char* expected;
};

class Fill2 : public testing::TestWithParam<Fill2Case> {};

TEST_P(Fill2, FirstThenNext) {
  EXPECT_EQ(fill2(GetParam().text, GetParam().first, GetParam().second), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fill2,
    testing::Values(Fill2Case{"{} lässt sich gerade nicht öffnen ({}).\nEs wird weiter versucht.",
                              "USB Capture HDMI", "0x80070005",
                              "USB Capture HDMI lässt sich gerade nicht öffnen (0x80070005).\nEs "
                              "wird weiter versucht."},
                    // A card name with braces must not swallow the error text.
                    Fill2Case{"{} ({})", "Karte {}", "0x1", "Karte {} (0x1)"},
                    Fill2Case{"{} ({})", "a", "{}", "a ({})"},
                    Fill2Case{"{} allein", "a", "b", "a allein"},
                    Fill2Case{"ohne", "a", "b", "ohne"}, Fill2Case{"{}{}{}", "a", "b", "ab{}"}));

struct DecimalCase {
  double value;
  int decimals;
  const char* german;
  const char* english;
};

class FormatDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(FormatDecimal, FixedDecimalsCommaInGerman) {
  EXPECT_EQ(format_decimal(GetParam().value, GetParam().decimals, Language::German),
            GetParam().german);
  EXPECT_EQ(format_decimal(GetParam().value, GetParam().decimals, Language::English),
            GetParam().english);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDecimal,
    testing::Values(DecimalCase{59.94, 2, "59,94", "59.94"}, DecimalCase{59.94, 1, "59,9", "59.9"},
                    DecimalCase{59.96, 1, "60,0", "60.0"}, DecimalCase{59.94, 0, "60", "60"},
                    DecimalCase{60.0, 2, "60,00", "60.00"},
                    DecimalCase{1234.5678, 2, "1234,57", "1234.57"},
                    DecimalCase{0.0, 1, "0,0", "0.0"}, DecimalCase{-0.04, 1, "0,0", "0.0"},
                    DecimalCase{-3.25, 1, "-3,2", "-3.2"}, DecimalCase{-3.26, 1, "-3,3", "-3.3"},
                    DecimalCase{12.345, -1, "12", "12"}));

TEST(FormatDecimal, UsesCurrentLanguage) {
  const Language before = current_language();
  set_language(Language::German);
  EXPECT_EQ(format_decimal(59.94, 2), "59,94");
  set_language(Language::English);
  EXPECT_EQ(format_decimal(59.94, 2), "59.94");
  set_language(before);
}

TEST(Catalogue, EveryKeyResolvesInBothLanguages) {
  const auto catalogue = text_catalogue();
  ASSERT_EQ(catalogue.size(), static_cast<size_t>(TextId::Count));
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const auto id = static_cast<TextId>(i);
    EXPECT_FALSE(ui_text(id, Language::German).empty()) << i;
    EXPECT_FALSE(ui_text(id, Language::English).empty()) << i;
    EXPECT_EQ(ui_text(id, Language::German), catalogue[i].german);
    EXPECT_EQ(ui_text(id, Language::English), catalogue[i].english);
  }
}

TEST(Catalogue, GermanWordingFindsItsPair) {
  std::set<std::string_view> seen;
  for (const TextEntry& entry : text_catalogue()) {
    EXPECT_TRUE(seen.insert(entry.german).second) << "German wording twice: " << entry.german;
    EXPECT_EQ(ui_text(entry.german, Language::English), entry.english);
    EXPECT_EQ(ui_text(entry.german, Language::German), entry.german);
  }
}

TEST(Catalogue, UnknownWordingIsReturnedUnchanged) {
  EXPECT_EQ(ui_text("Gibt es nicht", Language::English), "Gibt es nicht");
}

TEST(Catalogue, PlaceholdersMatchBetweenLanguages) {
  auto count = [](std::string_view s) {
    size_t n = 0;
    for (size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
    return n;
  };
  for (const TextEntry& entry : text_catalogue()) {
    EXPECT_EQ(count(entry.german), count(entry.english)) << entry.german;
    EXPECT_LE(count(entry.german), entry.id == TextId::StateFailed ? 2u : 1u) << entry.german;
  }
  EXPECT_EQ(count(ui_text(TextId::StateFailed, Language::German)), 2u);
}

TEST(Catalogue, LooksUpByKeyInCurrentLanguage) {
  const Language before = current_language();
  set_language(Language::German);
  EXPECT_EQ(ui_text(TextId::MenuQuit), "Beenden");
  EXPECT_EQ(ui_text("Beenden"), "Beenden");
  set_language(Language::English);
  EXPECT_EQ(ui_text(TextId::MenuQuit), "Quit");
  EXPECT_EQ(ui_text("Beenden"), "Quit");
  set_language(before);
}

struct SpotCase {
  TextId id;
  const char* german;
  const char* english;
};

class CatalogueSpot : public testing::TestWithParam<SpotCase> {};

TEST_P(CatalogueSpot, ByteExact) {
  EXPECT_EQ(ui_text(GetParam().id, Language::German), GetParam().german);
  EXPECT_EQ(ui_text(GetParam().id, Language::English), GetParam().english);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, CatalogueSpot,
    testing::Values(
        // A: context menu, with tabs and typographic characters
        SpotCase{TextId::MenuFullscreen, "Vollbild\tDoppelklick, F11",
                 "Full screen\tDouble-click, F11"},
        SpotCase{TextId::MenuNameCard, "Dieser Karte einen Namen geben " ELLIPSIS,
                 "Name this card " ELLIPSIS},
        SpotCase{TextId::MenuBt709, "BT.709 (HD " EN_DASH " fast immer richtig)",
                 "BT.709 (HD " EN_DASH " almost always right)"},
        SpotCase{TextId::MenuRangeLimited, "Begrenzter Bereich (16" EN_DASH "235, üblich)",
                 "Limited range (16" EN_DASH "235, usual)"},
        SpotCase{TextId::MenuRangeTip,
                 "Tipp: Schwarz wirkt grau oder Farben blass " ARROW " Bereich umstellen",
                 "Tip: black looks grey or colours washed out " ARROW " switch the range"},
        SpotCase{TextId::MenuNoDeinterlace, "Nicht auflösen", "Don" APOSTROPHE "t deinterlace"},
        SpotCase{TextId::MenuNoVsync, "Vollbild: nicht auf den Monitor warten",
                 "Full screen: don" APOSTROPHE "t wait for the monitor"},
        SpotCase{TextId::MenuNoVsyncNote,
                 "Zeigt jedes Bild sofort " EN_DASH
                 " bis zu ein Monitorbild schneller, kann aber einen "
                 "waagerechten Riss zeigen (" DE_OPEN "VSync aus" DE_CLOSE ")",
                 "Shows each frame at once " EN_DASH
                 " up to one refresh faster, but may show a horizontal tear (" EN_OPEN
                 "VSync off" EN_CLOSE ")"},
        SpotCase{TextId::MenuHalfSize, "Halbe Größe (50 %)", "Half size (50 %)"},
        // B: naming dialog
        SpotCase{TextId::DialogPrompt,
                 "Eigener Name für " DE_OPEN "{}" DE_CLOSE " (leer lassen = Name von Windows):",
                 "Your own name for " EN_OPEN "{}" EN_CLOSE " (leave empty = Windows name):"},
        SpotCase{TextId::DialogCancel, "Abbrechen", "Cancel"},
        // C: notices
        SpotCase{TextId::ToastSoundOff, "Ton aus", "Sound off"},
        SpotCase{TextId::ToastScreenshotSaved, "Bildschirmfoto gespeichert und kopiert",
                 "Screenshot saved and copied"},
        // D: capture messages, with line breaks
        SpotCase{
            TextId::StateNoCard,
            "Keine Capture-Karte gefunden.\nKarte anschließen oder im Menü (Rechtsklick) ein Gerät "
            "wählen.",
            "No capture card found.\nConnect one or pick a device from the menu (right-click)."},
        SpotCase{TextId::StateFailed,
                 "{} lässt sich gerade nicht öffnen ({}).\nEs wird weiter versucht.",
                 "{} can" APOSTROPHE "t be opened right now ({}).\nStill trying."},
        SpotCase{TextId::StateBusy,
                 "{} wird gerade von einem anderen Programm benutzt\n(z. B. OBS oder Capture "
                 "Express).\nSobald es "
                 "frei ist, geht es hier von selbst weiter.",
                 "{} is being used by another program\n(e.g. OBS or Capture Express).\nIt "
                 "continues here on its "
                 "own once it is free."},
        SpotCase{TextId::SignalLocking, "Signal wird erkannt " ELLIPSIS,
                 "Detecting signal " ELLIPSIS},
        // E: direct route
        SpotCase{TextId::DirectFixedFormat,
                 "Format fest gewählt (Format " ANGLE " Automatisch holt direkt von der Karte)",
                 "fixed format chosen (Format " ANGLE
                 " Automatic captures directly from the card)"},
        SpotCase{TextId::DirectFailed,
                 "ging nicht (Fehler {}) " EN_DASH " nächster Versuch beim Wechsel der Karte",
                 "failed (error {}) " EN_DASH " tried again when switching cards"},
        // F: information panel and hint (note the case of the English words)
        SpotCase{TextId::InfoBuffer, "Puffer", "buffer"},
        SpotCase{TextId::InfoError, "Fehler", "error"}, SpotCase{TextId::InfoOff, "aus", "off"},
        SpotCase{TextId::InfoFps, "Bilder/s", "fps"},
        SpotCase{TextId::Hint,
                 "Rechtsklick: Menü und Einstellungen  " MIDDLE_DOT
                 "  Doppelklick: Vollbild  " MIDDLE_DOT "  Mausrad: Lautstärke",
                 "Right-click: menu and settings  " MIDDLE_DOT
                 "  Double-click: full screen  " MIDDLE_DOT "  Wheel: volume"},
        // G: the same in both languages
        SpotCase{TextId::Ok, "OK", "OK"}, SpotCase{TextId::Hdr10Pq, "HDR10 (PQ)", "HDR10 (PQ)"},
        SpotCase{TextId::Range16To235, "16" EN_DASH "235", "16" EN_DASH "235"},
        SpotCase{TextId::Missing, EN_DASH, EN_DASH}));

}  // namespace
}  // namespace gh
