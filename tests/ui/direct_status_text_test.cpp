#include "ui/direct_status_text.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/direct_status.h"

namespace gh {
namespace {

using Kind = DirectStatus::Kind;

struct StatusCase {
  DirectStatus status;
  const char* debug;
  const char* german;
  const char* english;
};

class DirectStatusTexts : public testing::TestWithParam<StatusCase> {};

TEST_P(DirectStatusTexts, UserTextInBothLanguages) {
  EXPECT_EQ(direct_status_text(GetParam().status, Language::German), GetParam().german);
  EXPECT_EQ(direct_status_text(GetParam().status, Language::English), GetParam().english);
}

TEST_P(DirectStatusTexts, DebugForm) {
  EXPECT_EQ(direct_status_debug(GetParam().status), GetParam().debug);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectStatusTexts,
    testing::Values(
        StatusCase{DirectStatus::of(Kind::Direct), "Direct", "direkt von der Karte",
                   "direct from card"},
        StatusCase{DirectStatus::of(Kind::OtherCard), "OtherCard",
                   "gibt es bisher nur für Magewell Pro Capture",
                   "only available for Magewell Pro Capture so far"},
        StatusCase{DirectStatus::of(Kind::MagewellUsb), "MagewellUsb",
                   "für Magewell USB Capture noch nicht eingebaut",
                   "not built in yet for Magewell USB Capture"},
        StatusCase{DirectStatus::no(DirectNoReason::NoLibrary), "No(NoLibrary)",
                   "Magewell-Bibliothek fehlt (Treiber oder Capture Express installieren)",
                   "Magewell library missing (install the driver or Capture Express)"},
        StatusCase{DirectStatus::no(DirectNoReason::Eco), "No(Eco)",
                   "für Magewell Eco Capture noch nicht eingebaut",
                   "not built in yet for Magewell Eco Capture"},
        StatusCase{DirectStatus::no(DirectNoReason::Other), "No(Other)",
                   "für Magewell Eco Capture noch nicht eingebaut",
                   "not built in yet for Magewell Eco Capture"},
        StatusCase{DirectStatus::no(DirectNoReason::NotFound), "No(NotFound)",
                   "Karte nicht gefunden", "card not found"},
        StatusCase{DirectStatus::no(DirectNoReason::NoSignal), "No(NoSignal)",
                   "kein Eingangssignal \xE2\x80\x93 sobald eins da ist, geht es direkt",
                   "no input signal \xE2\x80\x93 goes direct as soon as there is one"},
        StatusCase{DirectStatus::no(DirectNoReason::OddSize), "No(OddSize)",
                   "Signal mit ungerader Größe geht nur über Windows",
                   "signals with an odd size only work via Windows"},
        StatusCase{DirectStatus::of(Kind::Off), "Off", "im Menü ausgeschaltet",
                   "switched off in the menu"},
        StatusCase{
            DirectStatus::of(Kind::FixedFormat), "FixedFormat",
            "Format fest gewählt (Format \xE2\x80\xBA Automatisch holt direkt von der Karte)",
            "fixed format chosen (Format \xE2\x80\xBA Automatic captures directly from the card)"},
        StatusCase{
            DirectStatus::failed("timeout"), "Failed(\"timeout\")",
            "ging nicht (Fehler timeout) \xE2\x80\x93 nächster Versuch beim Wechsel der Karte",
            "failed (error timeout) \xE2\x80\x93 tried again when switching cards"},
        StatusCase{DirectStatus::failed("-1"), "Failed(\"-1\")",
                   "ging nicht (Fehler -1) \xE2\x80\x93 nächster Versuch beim Wechsel der Karte",
                   "failed (error -1) \xE2\x80\x93 tried again when switching cards"},
        // The card held too many unfinished transfers: a reason, no error code.
        StatusCase{DirectStatus::failed("buffers"), "Failed(\"buffers\")",
                   "Karte schließt Übertragungen nicht ab \xE2\x80\x93 nächster Versuch beim Wechsel der Karte",
                   "the card leaves transfers unfinished \xE2\x80\x93 tried again when switching cards"},
        StatusCase{DirectStatus::failed("exception"), "Failed(\"exception\")",
                   "ging nicht (Fehler exception) \xE2\x80\x93 nächster Versuch beim Wechsel der Karte",
                   "failed (error exception) \xE2\x80\x93 tried again when switching cards"}));

TEST(DirectStatusDebug, EscapesTheFailureText) {
  EXPECT_EQ(direct_status_debug(DirectStatus::failed("a\"b\\c")), R"(Failed("a\"b\\c"))");
  EXPECT_EQ(direct_status_debug(DirectStatus::failed("zwei\nZeilen\t\r")),
            R"(Failed("zwei\nZeilen\t\r"))");
  EXPECT_EQ(direct_status_debug(DirectStatus::failed(std::string("\x1b", 1))),
            R"(Failed("\u{1b}"))");
  EXPECT_EQ(direct_status_debug(DirectStatus::failed("Größe")), "Failed(\"Größe\")");
  EXPECT_EQ(direct_status_debug(DirectStatus::failed("")), "Failed(\"\")");
}

}  // namespace
}  // namespace gh
