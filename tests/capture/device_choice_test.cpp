#include "capture/device_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gh {

// Readable failure messages (found by argument-dependent lookup, so in gh).
static void PrintTo(const CaptureDevice& d, std::ostream* os) {
  *os << "{\"" << d.name << "\", \"" << d.link << "\"}";
}

namespace {

TEST(ScoreDevice, Names) {
  struct Case {
    const char* name;
    int32_t score;
  };
  const Case cases[] = {
      {"", 0},
      {"Unknown Device", 0},
      {"Elgato HD60 S+", 20},
      {"AVerMedia Live Gamer 4K", 20},
      {"Cam Link 4K", 10},
      {"Logitech BRIO", -20},
      {"Integrated Webcam", -40},
      {"USB Video", 10},
      {"OBS Virtual Camera", -45},
      {"Magewell Pro Capture HDMI 4K Plus", 30},
      {"Elgato 4K X", 20},
      {"Elgato 4K S", 20},
      {"Elgato 4K Pro", 20},
      {"Elgato Game Capture 4K60 Pro MK.2", 40},  // elgato, 4k60, game capture, capture
      {"Blackmagic DeckLink Mini Recorder", 20},
      {"Razer Ripsaw HD", 10},
      {"NZXT Signal 4K30", 10},
      {"Yuan SC542N4 UVC", 20},
      {"Datapath VisionSC", 10},
      {"Osprey 827e", 10},
      {"j5create JVA14", 10},
      {"EZCAP 311", 10},
      {"Genki ShadowCast", 10},
      {"ACASIS, Hagibis, UGREEN, StarTech, Epiphan, MiraBox, Guermok", 70},
      {"Razer Kiyo Pro", -20},
      {"Elgato Facecam", -10},  // elgato +10, facecam -20
      {"Logitech StreamCam", -20},
      {"HD Pro Webcam C920", -40},
      {"Logitech C922 Pro Stream", -20},
      {"Logitech C930e", -20},
      {"Logitech Camera", -5},
      {"Virtual Webcam Camera", -45},
  };
  for (const Case& c : cases) EXPECT_EQ(score_device(c.name), c.score) << c.name;
}

TEST(ScoreDevice, EachWordOnceAndOverlapsSeparately) {
  struct Case {
    const char* name;
    int32_t score;
  };
  const Case cases[] = {
      {"Capture Capture capture", 10},
      {"Live Gamer Capture", 20},
      {"Game Capture", 20},            // "game capture" and "capture"
      {"USB Video (USB Video)", 20},   // "usb video" and "video ("
      {"Integrated IR Camera", -45},   // integrated, ir camera, camera
      {"IR Camera", -25},              // ir camera and camera
      {"OBS Virtual", -40},            // obs virtual and virtual
      {"Elgato Cam Link Camera", 20},  // "cam link" lifts the camera penalty
      {"Camera Cam Link", 10},
      {"Cam-Link Camera", -5},  // not "cam link"
      {"Webcam webcam WEBCAM", -20},
      {"Live Streamer CAP", 10},
      {"4K60 4k60", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(score_device(c.name), c.score) << c.name;
}

// Names whose score depends on lower-casing beyond ASCII.
TEST(ScoreDevice, NamesOutsideAscii) {
  struct Case {
    const char* what;
    const char* name;
    int32_t score;
  };
  const Case cases[] = {
      {"Kelvin sign lower-cases to k", "Razer \u212AIYO", -20},
      {"capital I with dot becomes i and a combining dot", "L\u0130VE GAMER", 0},
      {"capital I with dot at a word's end keeps the word", "HDM\u0130", 10},
      {"dotless i is no i", "HDM\u0131", 0},
      {"Cyrillic text around a word",
       "\u0423\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u043E USB VIDEO", 10},
      {"Cyrillic look-alikes are other letters", "\u0421\u0410\u0420TURE", 0},
      {"Greek text around a word", "\u039A\u0391\u039C\u0395\u03A1\u0391 HDMI", 10},
      {"Greek capitals only", "\u039A\u0391\u039C\u0395\u03A1\u0391", 0},
      {"capital sharp s", "GRO\u1E9EE HDMI-KARTE", 10},
      {"accented capital is another letter", "\u00C9LGATO", 0},
      {"full-width letters are not ASCII", "\uFF23\uFF21\uFF30\uFF34\uFF35\uFF32\uFF25", 0},
      {"Deseret around a word", "\U00010400 WEBCAM \U00010401", -20},
      {"ill-formed UTF-8 between words",
       "CAPTURE\xFF"
       "WEBCAM",
       -10},
  };
  for (const Case& c : cases) EXPECT_EQ(score_device(c.name), c.score) << c.what;
}

using Devices = std::vector<CaptureDevice>;

const CaptureDevice webcam{"Integrated Webcam", "\\\\?\\usb#vid_0c45&pid_6a10#webcam"};
const CaptureDevice usb_video{"USB Video", "\\\\?\\usb#vid_534d&pid_2109#grabber"};
const CaptureDevice obs{"OBS Virtual Camera", "\\\\?\\root#image#0000#obs"};
const CaptureDevice elgato{"Elgato HD60 S+", "\\\\?\\usb#vid_0fd9&pid_006a#hd60"};
const CaptureDevice avermedia{"AVerMedia Live Gamer 4K", "\\\\?\\pci#ven_1af2&dev_a001#gc573"};
const CaptureDevice nameless{"", "\\\\?\\usb#vid_1234&pid_5678#x"};

TEST(ChooseDevice, Choices) {
  struct Case {
    const char* what;
    Devices devices;
    std::optional<std::string> preferred;
    std::optional<CaptureDevice> chosen;
  };
  const Case cases[] = {
      {"empty list", {}, std::nullopt, std::nullopt},
      {"empty list with a preference", {}, usb_video.link, std::nullopt},
      {"capture card beats webcam", {webcam, usb_video}, std::nullopt, usb_video},
      {"capture card beats webcam, other order", {usb_video, webcam}, std::nullopt, usb_video},
      {"single webcam whatever its score", {webcam}, std::nullopt, webcam},
      {"single device without a name", {nameless}, std::nullopt, nameless},
      {"only negative scores", {webcam, obs}, std::nullopt, std::nullopt},
      {"best score zero", {nameless, webcam}, std::nullopt, std::nullopt},
      {"equal positive scores: the later wins", {elgato, avermedia}, std::nullopt, avermedia},
      {"equal positive scores, other order", {avermedia, elgato}, std::nullopt, elgato},
      {"preferred device even with a worse score", {usb_video, webcam}, webcam.link, webcam},
      {"preferred link in other letter case",
       {usb_video, webcam},
       "\\\\?\\USB#VID_0C45&PID_6A10#WEBCAM",
       webcam},
      {"preferred single device", {obs}, obs.link, obs},
      {"absent preference falls back to the best",
       {webcam, usb_video},
       "\\\\?\\usb#vid_ffff#gone",
       usb_video},
      {"absent preference and only negative scores",
       {webcam, obs},
       "\\\\?\\usb#vid_ffff#gone",
       std::nullopt},
      {"absent preference, single device", {webcam}, "\\\\?\\usb#vid_ffff#gone", webcam},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_device(c.devices, c.preferred), c.chosen) << c.what;
}

TEST(ChooseDevice, PreferenceTakesTheFirstDeviceWithTheLink) {
  const CaptureDevice first{"First", "\\\\?\\usb#vid_0001#same"};
  const CaptureDevice second{"Second Capture", "\\\\?\\USB#VID_0001#SAME"};
  EXPECT_EQ(choose_device({first, second}, std::string("\\\\?\\Usb#Vid_0001#Same")), first);
}

TEST(ChooseDevice, PreferenceIgnoresOnlyAsciiCase) {
  const CaptureDevice umlaut{"Integrated Webcam", "\\\\?\\usb#\u00C4"};
  EXPECT_EQ(choose_device({umlaut, usb_video}, std::string("\\\\?\\USB#\u00C4")), umlaut);
  EXPECT_EQ(choose_device({umlaut, usb_video}, std::string("\\\\?\\usb#\u00E4")), usb_video);
}

TEST(MagewellLinks, VendorInTheLink) {
  struct Case {
    const char* link;
    bool pci;
    bool usb;
  };
  const Case cases[] = {
      {"", false, false},
      {"\\\\?\\USB#VID_2935&PID_0007#A001210708000#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global",
       false, true},
      {"\\\\?\\usb#vid_2935&pid_0007#x", false, true},
      {"\\\\?\\PCI#VEN_1CD7&DEV_0017&SUBSYS_00000000&REV_01#4&1a2b3c4d&0&0008#{65e8773d}", true,
       false},
      {"\\\\?\\pci#ven_1cd7&dev_0010#x", true, false},
      {"\\\\?\\USB#VID_046D&PID_085E#webcam", false, false},
      {"\\\\?\\PCI#VEN_1CD8&DEV_0017", false, false},
      {"\\\\?\\USB#VID_293&PID_0007", false, false},
      {"VEN_1CD7", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_magewell_pci(c.link), c.pci) << c.link;
    EXPECT_EQ(is_magewell_usb(c.link), c.usb) << c.link;
  }
}

}  // namespace
}  // namespace gh
