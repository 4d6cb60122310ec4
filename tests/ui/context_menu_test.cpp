// The menu as data: what it shows for a given state of the program.
#include "ui/context_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/menu_tree.h"

namespace gh {
namespace {

using namespace menu_test;

// Macros rather than constants, so that the compiler joins them with the string literals on either
// side in the expected labels.
#define TIMES "\xC3\x97"
#define DOT "\xC2\xB7"

// Upper and lower case are mixed on purpose: the settings are keyed by the lower-cased link, so
// tests that write an entry directly have to pass this through ascii_lower first.
constexpr char kCardLink[] = "\\\\?\\USB#VID_1234&PID_0001#Card";

// The common starting point: a card that is open and current, second in the device list, running
// the one format it offers. It has no settings entry, no detected colour and no direct status, so
// a test adds just the part it is about.
MenuSnapshot with_card() {
  MenuSnapshot s;
  s.open_card = DeviceRef{"USB Video", kCardLink};
  s.current_card = kCardLink;
  s.devices = {CaptureDevice{"Webcam", "\\\\?\\usb#cam"}, CaptureDevice{"USB Video", kCardLink}};
  s.format = format(kNv12, 1920, 1080, 60, 1);
  s.offered_formats = {*s.format};
  return s;
}

// --- The format list ------------------------------------------------------

struct ListCase {
  const char* what;
  // The last number given to format() is the entry's index, which here equals its position in this
  // list. That is how a result can be traced back to what was offered.
  std::vector<FormatEntry> offered;
  std::vector<uint32_t> indices;  // of the kept entries, in menu order
};

// GoogleTest finds this by argument lookup and prints the description for a failing case; without
// it the report would show the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.what;
}

class FormatList : public testing::TestWithParam<ListCase> {};

// Compares indices instead of whole entries, so one list checks both which entry of a group
// survived and where it was sorted.
TEST_P(FormatList, KeepsOnePerSizeAndRateInMenuOrder) {
  std::vector<uint32_t> got;
  for (const FormatEntry& e : menu_format_list(GetParam().offered)) got.push_back(e.index);
  EXPECT_EQ(got, GetParam().indices) << GetParam().what;
}

// Entries of the same size and nearly the same rate form one group, and the better layout wins it.
// A difference of 0.004 Hz still merges, while 60000/1001 = 59.94 against 60 does not. The groups
// are then sorted by pixel count and rate, both falling: 3840x2160 at 30 Hz comes before 1920x1080
// at 60 Hz, then 1920x1080 at 30 Hz, then 640x480. 1080x1920 and 1920x1080 have the same 2,073,600
// pixels, so the order offered decides. A rate of 0/0 must not lead to a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatList,
    testing::Values(
        ListCase{"NV12 beats YUY2 offered first",
                 {format(kYuy2, 1920, 1080, 60, 1, 0), format(kNv12, 1920, 1080, 60, 1, 1)},
                 {1}},
        ListCase{"NV12 stays before YUY2",
                 {format(kNv12, 1920, 1080, 60, 1, 0), format(kYuy2, 1920, 1080, 60, 1, 1)},
                 {0}},
        ListCase{"P010 with HDR beats NV12",
                 {format(kNv12, 1920, 1080, 60, 1, 0), format(kP010, 1920, 1080, 60, 1, 1, true)},
                 {1}},
        ListCase{"P010 without HDR loses to NV12",
                 {format(kNv12, 1920, 1080, 60, 1, 0), format(kP010, 1920, 1080, 60, 1, 1)},
                 {0}},
        ListCase{"equal scores: the earlier stays",
                 {format(kNv12, 1280, 720, 30, 1, 0), format(kNv12, 1280, 720, 30, 1, 1)},
                 {0}},
        ListCase{"59.94 and 60 stay apart",
                 {format(kNv12, 1920, 1080, 60000, 1001, 0), format(kNv12, 1920, 1080, 60, 1, 1)},
                 {1, 0}},
        ListCase{"60.004 and 60 merge",
                 {format(kNv12, 1920, 1080, 60004, 1000, 0), format(kNv12, 1920, 1080, 60, 1, 1)},
                 {0}},
        ListCase{"UYVY loses to YUY2 at 60.004 against 60",
                 {format(kUyvy, 1920, 1080, 60, 1, 0), format(kYuy2, 1920, 1080, 60004, 1000, 1)},
                 {1}},
        ListCase{"largest picture first, then the faster rate",
                 {format(kNv12, 1920, 1080, 30, 1, 0), format(kNv12, 3840, 2160, 30, 1, 1),
                  format(kNv12, 1920, 1080, 60, 1, 2), format(kMjpg, 640, 480, 60, 1, 3)},
                 {1, 2, 0, 3}},
        ListCase{"equal pixels and rate keep their order",
                 {format(kNv12, 1080, 1920, 30, 1, 0), format(kNv12, 1920, 1080, 30, 1, 1)},
                 {0, 1}},
        ListCase{"no rate counts as 0 Hz and comes last",
                 {format(kNv12, 1920, 1080, 0, 0, 0), format(kNv12, 1920, 1080, 25, 1, 1)},
                 {1, 0}}));

// The cut comes after the sorting, so the smallest pictures are lost and not the ones offered
// last. The widths run from 100 to 159 with indices 0 to 59; widest first, the 48th entry has
// index 59 - 47 = 12.
TEST(FormatList, AtMost48Entries) {
  std::vector<FormatEntry> offered;
  for (uint32_t i = 0; i < 60; ++i) offered.push_back(format(kNv12, 100 + i, 100, 30, 1, i));
  const std::vector<FormatEntry> list = menu_format_list(offered);
  ASSERT_EQ(list.size(), 48u);
  EXPECT_EQ(list.front().index, 59u);  // the widest
  EXPECT_EQ(list.back().index, 12u);   // the 48th widest
  // Below the limit nothing is dropped: 30 different widths give 30 entries.
  offered.resize(30);
  EXPECT_EQ(menu_format_list(offered).size(), 30u);
}

// --- Format labels ----------------------------------------------------------

struct LabelCase {
  FormatEntry entry;
  Language language;
  const char* label;
};

class FormatLabel : public testing::TestWithParam<LabelCase> {};

// The label depends on the entry and the language alone, so no snapshot is needed here.
TEST_P(FormatLabel, SizeRateAndLayout) {
  EXPECT_EQ(format_label(GetParam().entry, GetParam().language), GetParam().label);
}

// The rate is shown with at most two decimals and without trailing zeros: 30000/1001 becomes
// 29.97, and 60004/1000 = 60.004 becomes plain 60. Only the decimal sign changes with the
// language, a comma in German. HDR is added after the layout when the entry has it, and a missing
// rate reads 0 Hz.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatLabel,
    testing::Values(LabelCase{format(kNv12, 1920, 1080, 30000, 1001), Language::English,
                              "1920 " TIMES " 1080  " DOT "  29.97 Hz  " DOT "  NV12"},
                    LabelCase{format(kNv12, 1920, 1080, 30000, 1001), Language::German,
                              "1920 " TIMES " 1080  " DOT "  29,97 Hz  " DOT "  NV12"},
                    LabelCase{format(kYuy2, 720, 576, 60, 1), Language::English,
                              "720 " TIMES " 576  " DOT "  60 Hz  " DOT "  YUY2"},
                    LabelCase{format(kYuy2, 720, 576, 60, 1), Language::German,
                              "720 " TIMES " 576  " DOT "  60 Hz  " DOT "  YUY2"},
                    LabelCase{format(kNv12, 1280, 720, 60004, 1000), Language::German,
                              "1280 " TIMES " 720  " DOT "  60 Hz  " DOT "  NV12"},
                    LabelCase{format(kNv12, 1280, 720, 59980, 1000), Language::English,
                              "1280 " TIMES " 720  " DOT "  59.98 Hz  " DOT "  NV12"},
                    LabelCase{format(kP010, 3840, 2160, 60000, 1001, 0, true), Language::German,
                              "3840 " TIMES " 2160  " DOT "  59,94 Hz  " DOT "  P010 HDR"},
                    LabelCase{format(kMjpg, 640, 480, 0, 0), Language::English,
                              "640 " TIMES " 480  " DOT "  0 Hz  " DOT "  MJPEG"}));

// --- The whole menu -----------------------------------------------------------

TEST(ContextMenu, TopLevelOrder) {
  MenuSnapshot s = with_card();
  const std::vector<MenuEntry> menu = build_context_menu(s, Language::German);
  // The menu is reduced to one string per entry: a dash for a separator, the title for a submenu
  // and the identifier for everything else. A failure then shows the whole order at a glance.
  std::vector<std::string> shape;
  for (const MenuEntry& e : menu) {
    switch (e.kind) {
      case MenuKind::Separator:
        shape.push_back("-");
        break;
      case MenuKind::Submenu:
        shape.push_back(e.text);
        break;
      default:
        shape.push_back(std::to_string(e.id));
        break;
    }
  }
  // The titles in here also fix the defaults of a snapshot: full volume and no sound delay. No low
  // delay section appears between 4 and the last separator, because this card is no Magewell one
  // and the snapshot has neither a direct status nor tearing support.
  const std::vector<std::string> expected = {"1",
                                             "2",
                                             "11",
                                             "-",
                                             "3",
                                             "Lautstärke (100 %)",
                                             "Eingabegerät",
                                             "Ausgabegerät",
                                             "Ton später (0 ms)",
                                             "-",
                                             "Videoquelle",
                                             "Format",
                                             "Bild",
                                             "Fenstergröße",
                                             "-",
                                             "12",
                                             "13",
                                             "4",
                                             "-",
                                             "10"};
  EXPECT_EQ(shape, expected);
  // Windows sets the part after the tab apart in a column of its own at the right, where menus
  // show their keys.
  EXPECT_EQ(menu[0].text, "Vollbild\tDoppelklick, F11");
  EXPECT_EQ(menu.back().text, "Beenden");
}

// The empty snapshot must still give a full menu: what needs a card is greyed rather than left
// out, so the entries keep their places.
TEST(ContextMenu, WithoutAnyDevice) {
  const std::vector<MenuEntry> menu = build_context_menu(MenuSnapshot{}, Language::German);
  const MenuEntry* video = find_submenu(menu, "Videoquelle");
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->children.size(), 5u);
  // The two flags after the text are marked and disabled, in that order. Automatic stays selected
  // and usable even when there is nothing to choose from.
  EXPECT_EQ(video->children[0], (MenuEntry{MenuKind::Radio, 200, "Automatisch", true, false, {}}));
  EXPECT_EQ(video->children[2],
            (MenuEntry{MenuKind::Info, 0, "Keine Geräte gefunden", false, true, {}}));
  EXPECT_TRUE(find_id(menu, menu_id::kNameCard)->disabled);
  EXPECT_TRUE(find_submenu(menu, "Format")->disabled);
  EXPECT_TRUE(find_submenu(menu, "Fenstergröße")->disabled);
  EXPECT_TRUE(find_submenu(menu, "Ton später")->disabled);
  const MenuEntry* picture = find_submenu(menu, "Bild");
  ASSERT_EQ(picture->children.size(), 7u);
  EXPECT_FALSE(picture->children[0].disabled);
  // The first picture entries work without a card, while the four submenus from position 3 on
  // belong to one and are greyed as a whole.
  for (size_t i = 3; i < 7; ++i) {
    EXPECT_EQ(picture->children[i].kind, MenuKind::Submenu);
    EXPECT_TRUE(picture->children[i].disabled) << picture->children[i].text;
  }
  // The format submenu has only its automatic entry.
  EXPECT_EQ(find_submenu(menu, "Format")->children.size(), 1u);
}

// The counterpart of the test above: the same entries, now usable because the snapshot has a
// current card with a format.
TEST(ContextMenu, WithACardTheCardEntriesAreEnabled) {
  const std::vector<MenuEntry> menu = build_context_menu(with_card(), Language::German);
  EXPECT_FALSE(find_id(menu, menu_id::kNameCard)->disabled);
  EXPECT_FALSE(find_submenu(menu, "Format")->disabled);
  EXPECT_FALSE(find_submenu(menu, "Fenstergröße")->disabled);
  EXPECT_FALSE(find_submenu(menu, "Farben")->disabled);
  EXPECT_FALSE(find_submenu(menu, "Ton später")->disabled);
}

// Every step from 0 to 300 ms, in three columns, with the card's delay in the
// title and selected.
TEST(ContextMenu, SoundDelayOfTheCurrentCard) {
  struct Case {
    // None is kept apart from 0 so that the case without any settings entry is tested as well, not
    // just an entry holding a zero.
    std::optional<uint32_t> delay_ms;  // none: the card has no entry
    Language language;
    const char* title;
    std::vector<uint32_t> marked;
  };
  // The identifier is 500 plus the delay divided by 10, so 120 ms gives 512 and 300 ms gives 530.
  // A delay between two steps, such as 125 ms, still appears in the title but selects nothing; it
  // is not rounded to a neighbour.
  const Case cases[] = {
      {std::nullopt, Language::German, "Ton später (0 ms)", {500}},
      {120, Language::German, "Ton später (120 ms)", {512}},
      {300, Language::English, "Delay sound (300 ms)", {530}},
      {125, Language::English, "Delay sound (125 ms)", {}},  // written into the file by hand
  };
  for (const Case& c : cases) {
    MenuSnapshot s = with_card();
    // Written straight into the map, past the storing functions, hence the lower-cased key: under
    // the link as it stands the menu would not find the entry.
    if (c.delay_ms) s.settings.devices[ascii_lower(*s.current_card)].sound_delay_ms = *c.delay_ms;
    const std::vector<MenuEntry> menu = build_context_menu(s, c.language);
    const MenuEntry* delay = find_submenu(menu, c.language == Language::German ? "Ton später" : "Delay sound");
    ASSERT_NE(delay, nullptr) << c.title;
    EXPECT_EQ(delay->text, c.title);
    EXPECT_EQ(marked_ids(delay->children), c.marked) << c.title;
    // 300 / 10 + 1 steps, as both ends are included. This is asserted before the loop, which
    // derives each expected identifier and text from the position.
    ASSERT_EQ(delay->children.size(), 31u);
    std::vector<uint32_t> columns_at;
    for (size_t i = 0; i < delay->children.size(); ++i) {
      const MenuEntry& e = delay->children[i];
      EXPECT_EQ(e.kind, MenuKind::Radio);
      EXPECT_EQ(e.id, 500u + i);
      EXPECT_EQ(e.text, std::to_string(i * 10) + " ms");
      if (e.new_column) columns_at.push_back(e.id);
    }
    // A new column starts at the 12th and the 23rd step, which gives columns of 11, 11 and 9
    // entries.
    EXPECT_EQ(columns_at, (std::vector<uint32_t>{511, 522})) << "columns from 110 and 220 ms";
  }
}

TEST(ContextMenu, VolumeTitleAndSelection) {
  struct Case {
    float volume;
    const char* title;
    std::vector<uint32_t> marked;
  };
  // The title gives the volume rounded to whole percent, and an entry is selected when its value
  // fits: 0.751 shows as 75 % and selects 101. Values without an entry, such as 80 % and 0 %,
  // leave the list without a selection.
  const Case cases[] = {{0.8f, "Lautstärke (80 %)", {}},
                        {0.5f, "Lautstärke (50 %)", {102}},
                        {0.1f, "Lautstärke (10 %)", {104}},
                        {0.751f, "Lautstärke (75 %)", {101}},
                        {0.0f, "Lautstärke (0 %)", {}}};
  for (const Case& c : cases) {
    // No card is set, since the volume belongs to the program and not to a card.
    MenuSnapshot s;
    s.volume = c.volume;
    const std::vector<MenuEntry> menu = build_context_menu(s, Language::German);
    const MenuEntry* volume = find_submenu(menu, "Lautstärke");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->text, c.title);
    EXPECT_EQ(marked_ids(volume->children), c.marked) << c.volume;
    ASSERT_EQ(volume->children.size(), 5u);
    EXPECT_EQ(volume->children[1].text, "75 %");
    EXPECT_EQ(volume->children[1].id, 101u);
  }
}

// The mark means that sound is on, so it is the opposite of the muted flag.
TEST(ContextMenu, SoundMarkFollowsMute) {
  MenuSnapshot s;
  s.muted = true;
  EXPECT_FALSE(find_id(build_context_menu(s, Language::German), menu_id::kSound)->marked);
  s.muted = false;
  EXPECT_TRUE(find_id(build_context_menu(s, Language::German), menu_id::kSound)->marked);
}

// Identifier 600 stands for automatic, 601 for no sound, and the inputs follow from 602 in the
// order of the list. The setting decides which one is marked; audio_input only says what is in use
// right now and supplies the name in brackets.
TEST(ContextMenu, SoundInputs) {
  MenuSnapshot s = with_card();
  s.inputs = {AudioEndpoint{"{in-1}", "Mikrofon"}, AudioEndpoint{"{in-2}", "HDMI (USB Video)"}};
  s.audio_input = s.inputs[1];
  // Takes the snapshot by reference and builds the menu anew on each call, so changes made to s in
  // between show up. It returns a copy because the menu it searches is gone once the call ends.
  auto input_menu = [&] {
    return *find_submenu(build_context_menu(s, Language::German), "Eingabegerät");
  };

  MenuEntry in = input_menu();
  ASSERT_EQ(in.children.size(), 5u);
  EXPECT_EQ(in.children[0].text, "Automatisch (HDMI (USB Video))");
  EXPECT_EQ(in.children[1].text, "Kein Ton");
  EXPECT_EQ(in.children[2].kind, MenuKind::Separator);
  EXPECT_EQ(in.children[3].id, 602u);
  EXPECT_EQ(in.children[4].id, 603u);
  EXPECT_EQ(in.children[4].text, "HDMI (USB Video)");
  EXPECT_EQ(marked_ids(in.children), std::vector<uint32_t>{600});

  // With a fixed choice the automatic entry loses its brackets, although the same input is still
  // in use: the name there tells what automatic picked.
  s.settings.audio_source = AudioSource{AudioSource::Kind::Id, "{in-2}"};
  in = input_menu();
  EXPECT_EQ(in.children[0].text, "Automatisch");
  EXPECT_EQ(marked_ids(in.children), std::vector<uint32_t>{603});

  s.settings.audio_source = AudioSource{AudioSource::Kind::Id, "{IN-2}"};  // byte for byte only
  // An identifier that matches no input selects nothing at all; the menu does not fall back to
  // marking automatic. Links of video devices are treated differently and compared without regard
  // to ASCII case.
  EXPECT_EQ(marked_ids(input_menu().children), std::vector<uint32_t>{});

  s.settings.audio_source = AudioSource{AudioSource::Kind::Off, {}};
  EXPECT_EQ(marked_ids(input_menu().children), std::vector<uint32_t>{601});

  s.settings.audio_source = AudioSource{};
  // Automatic with no input in use: there is no name to show, so the brackets go as well.
  s.audio_input.reset();
  EXPECT_EQ(input_menu().children[0].text, "Automatisch");
}

// The outputs follow the pattern of the inputs, with 800 for the Windows default and the devices
// from 801, but there is no entry for silence. That makes four children for two devices: default,
// separator and the two outputs.
TEST(ContextMenu, SoundOutputs) {
  MenuSnapshot s;
  s.outputs = {AudioEndpoint{"{out-1}", "Lautsprecher"}, AudioEndpoint{"{out-2}", "Kopfhörer"}};
  s.audio_output = s.outputs[0];
  auto output_menu = [&] {
    return *find_submenu(build_context_menu(s, Language::English), "Output device");
  };

  s.audio_status = AudioStatus::Kind::Playing;
  MenuEntry out = output_menu();
  ASSERT_EQ(out.children.size(), 4u);
  EXPECT_EQ(out.children[0].text, "Windows default device (Lautsprecher)");
  EXPECT_EQ(out.children[2].id, 801u);
  EXPECT_EQ(out.children[3].text, "Kopfhörer");
  EXPECT_EQ(marked_ids(out.children), std::vector<uint32_t>{800});

  s.audio_status = AudioStatus::Kind::Error;  // the name only while it plays
  EXPECT_EQ(output_menu().children[0].text, "Windows default device");

  s.audio_status = AudioStatus::Kind::Playing;
  // An endpoint without a name must not leave empty brackets behind.
  s.audio_output->name.clear();
  EXPECT_EQ(output_menu().children[0].text, "Windows default device");

  // The second output has identifier 801 + 1 = 802.
  s.settings.audio_output = "{out-2}";
  out = output_menu();
  EXPECT_EQ(out.children[0].text, "Windows default device");
  EXPECT_EQ(marked_ids(out.children), std::vector<uint32_t>{802});
}

TEST(ContextMenu, VideoSources) {
  MenuSnapshot s = with_card();
  // The name is put in untidied, as a hand-edited file could hold it. The menu tidies it before
  // use, so the blanks do not show up in the titles below.
  s.settings.devices[ascii_lower(kCardLink)].name = "  PS5 ";
  auto video_menu = [&] {
    return *find_submenu(build_context_menu(s, Language::German), "Videoquelle");
  };

  MenuEntry video = video_menu();
  ASSERT_EQ(video.children.size(), 6u);
  // A named card is shown as its own name with the device name in brackets, and automatic wraps
  // that whole title in brackets once more. The webcam has no name of its own and appears as the
  // device reports it.
  EXPECT_EQ(video.children[0].text, "Automatisch (PS5 (USB Video))");
  EXPECT_EQ(video.children[2], (MenuEntry{MenuKind::Radio, 201, "Webcam", false, false, {}}));
  EXPECT_EQ(video.children[3],
            (MenuEntry{MenuKind::Radio, 202, "PS5 (USB Video)", false, false, {}}));
  EXPECT_EQ(video.children[4].kind, MenuKind::Separator);
  EXPECT_EQ(video.children[5].text, "Dieser Karte einen Namen geben …");
  EXPECT_EQ(marked_ids(video.children), std::vector<uint32_t>{200});

  // The device list holds the link in mixed case and the setting in lower case, and still the
  // second device, 201 + 1 = 202, is marked. As with the sound inputs, a fixed choice removes the
  // name from the automatic entry.
  s.settings.device = ascii_lower(kCardLink);  // the link compared without ASCII case
  video = video_menu();
  EXPECT_EQ(video.children[0].text, "Automatisch");
  EXPECT_EQ(marked_ids(video.children), std::vector<uint32_t>{202});
}

TEST(ContextMenu, FormatsWithTheChoiceInForce) {
  MenuSnapshot s = with_card();
  // The first two share size and rate and become one entry, so three formats give two choices. The
  // identifiers count the entries kept, from 401, and not the formats offered; the automatic entry
  // names the format running now.
  s.offered_formats = {format(kYuy2, 1920, 1080, 60, 1), format(kNv12, 1920, 1080, 60, 1),
                       format(kNv12, 1280, 720, 60000, 1001)};
  auto format_menu = [&] {
    return *find_submenu(build_context_menu(s, Language::English), "Format");
  };

  MenuEntry formats = format_menu();
  ASSERT_EQ(formats.children.size(), 4u);
  EXPECT_EQ(formats.children[0].text,
            "Automatic (1920 " TIMES " 1080  " DOT "  60 Hz  " DOT "  NV12)");
  EXPECT_EQ(formats.children[1].kind, MenuKind::Separator);
  EXPECT_EQ(formats.children[2].id, 401u);
  EXPECT_EQ(formats.children[2].text, "1920 " TIMES " 1080  " DOT "  60 Hz  " DOT "  NV12");
  EXPECT_EQ(formats.children[3].id, 402u);
  EXPECT_EQ(marked_ids(formats.children), std::vector<uint32_t>{400});

  struct Case {
    ModeChoice mode;
    std::vector<uint32_t> marked;
  };
  // A stored mode is matched by size, rate and layout together. The size must be equal, so 1088
  // lines do not match 1080, while the rate may be off a little: 59.97 is 0.03 from 60000/1001,
  // but 60.0 is 0.06 away and fails. YUY2 was offered, yet it lost its place to NV12 and so has no
  // entry to mark.
  const Case cases[] = {
      {ModeChoice{1280, 720, 59.97, "NV12"}, {402}},  // within 0.05 of 59.94
      {ModeChoice{1280, 720, 60.0, "NV12"}, {}},      // 0.06 away
      {ModeChoice{1920, 1080, 60.0, "YUY2"}, {}},     // not the layout the list kept
      {ModeChoice{1920, 1080, 60.0, "NV12"}, {401}}, {ModeChoice{1920, 1088, 60.0, "NV12"}, {}},
  };
  for (const Case& c : cases) {
    s.settings.devices[ascii_lower(kCardLink)].mode = c.mode;
    formats = format_menu();
    // The automatic entry shows no format as soon as a mode is stored, even when that mode matches
    // nothing in the list.
    EXPECT_EQ(formats.children[0].text, "Automatic");
    EXPECT_EQ(marked_ids(formats.children), c.marked)
        << c.mode.width << " " << c.mode.fps << " " << c.mode.format;
  }
}

TEST(ContextMenu, PictureValuesInForceAndDetected) {
  MenuSnapshot s = with_card();
  // Every override is set, and differently from what is detected below wherever the two could be
  // mixed up: BT.601 is chosen while BT.2020 is detected, HLG while PQ is detected.
  s.picture = PictureOverrides{RangeChoice::Full, MatrixChoice::Bt601, HdrChoice::Hlg,
                               DeinterlaceChoice::Bottom, AspectChoice::Classic};
  s.sharp = true;
  ColorInfo color;
  color.matrix = Matrix::Bt2020;
  color.full_range = true;
  color.hdr = Transfer::Pq;
  s.color = color;
  const std::vector<MenuEntry> menu = build_context_menu(s, Language::German);
  const MenuEntry* picture = find_submenu(menu, "Bild");
  // The marks of the submenus are collected together with those of the picture menu itself. One is
  // expected for each group: sharpness 6, aspect 302, matrix 321, range 332, HDR 343 and
  // deinterlacing 353.
  EXPECT_EQ(marked_ids(picture->children), (std::vector<uint32_t>{6, 302, 321, 332, 343, 353}));
  EXPECT_EQ(find_submenu(menu, "Seitenverhältnis")->text,
            "Seitenverhältnis (4:3 (ältere Konsolen))");
  // The automatic entries name what the signal carries, not the choice in force, so the user can
  // see what going back to automatic would give.
  EXPECT_EQ(find_id(menu, 320)->text, "Automatisch (BT.2020)");
  EXPECT_EQ(find_id(menu, 330)->text, "Automatisch (0–255)");
  EXPECT_EQ(find_id(menu, 340)->text, "Automatisch (HDR10)");
  EXPECT_EQ(find_id(menu, 305)->text, "Fenster füllen (Ränder abschneiden)");
  EXPECT_EQ(find_id(menu, 323)->text, "BT.2020 (4K, HDR)");
  EXPECT_EQ(find_id(menu, 341)->text, "Aus (normales Bild)");
  EXPECT_EQ(find_submenu(menu, "Farben")->children.back(),
            (MenuEntry{MenuKind::Info,
                       0,
                       "Tipp: Schwarz wirkt grau oder Farben blass → Bereich umstellen",
                       false,
                       true,
                       {}}));

  struct Detected {
    std::optional<ColorInfo> color;
    const char* matrix;
    const char* range;
    const char* hdr;
  };
  // The range is left at its default, which is the limited one and shows as 16–235.
  ColorInfo sd;
  sd.matrix = Matrix::Bt601;
  sd.hdr = Transfer::Hlg;
  ColorInfo unknown_matrix;
  unknown_matrix.matrix = Matrix::Auto;
  unknown_matrix.hdr = Transfer::Auto;
  // Three levels of knowledge: with no colour information each entry shows a dash; with known
  // values it shows them; and where a value was left undetermined it shows what is assumed then,
  // BT.709 and SDR.
  const Detected detected[] = {
      {std::nullopt, "Automatic (–)", "Automatic (–)", "Automatic (–)"},
      {sd, "Automatic (BT.601)", "Automatic (16–235)", "Automatic (HLG)"},
      {unknown_matrix, "Automatic (BT.709)", "Automatic (16–235)", "Automatic (SDR)"}};
  for (const Detected& d : detected) {
    s.color = d.color;
    const std::vector<MenuEntry> en = build_context_menu(s, Language::English);
    EXPECT_EQ(find_id(en, 320)->text, d.matrix);
    EXPECT_EQ(find_id(en, 330)->text, d.range);
    EXPECT_EQ(find_id(en, 340)->text, d.hdr);
  }
  // Without overrides the first entry of each group is marked, that is automatic, and 5 takes the
  // place of 6 once sharp is off.
  s.picture = PictureOverrides{};
  s.sharp = false;
  EXPECT_EQ(marked_ids(find_submenu(build_context_menu(s, Language::English), "Picture")->children),
            (std::vector<uint32_t>{5, 300, 320, 330, 340, 350}));
}

TEST(ContextMenu, ChecksFollowTheState) {
  MenuSnapshot s;
  s.fullscreen = true;
  s.settings.borderless = true;
  s.info = true;
  // The marks come in menu order, so fullscreen, the first entry, has to be the first one found.
  EXPECT_EQ(marked_ids(build_context_menu(s, Language::German)).front(), 1u);
  const std::vector<MenuEntry> menu = build_context_menu(s, Language::German);
  EXPECT_TRUE(find_id(menu, menu_id::kFullscreen)->marked);
  // The one flag left unset, to show that a mark follows its own state and is not simply set
  // everywhere.
  EXPECT_FALSE(find_id(menu, menu_id::kTopmost)->marked);
  EXPECT_TRUE(find_id(menu, menu_id::kBorderless)->marked);
  EXPECT_TRUE(find_id(menu, menu_id::kInfo)->marked);
}

// The entries between "Infos einblenden" and the last separator.
std::vector<MenuEntry> low_delay_section(const MenuSnapshot& s, Language language) {
  std::vector<MenuEntry> menu = build_context_menu(s, language);
  size_t at = 0;
  while (menu[at].id != menu_id::kInfo) ++at;
  // Starts right after the info entry and leaves off the last two entries, the separator and the
  // quit command. When these follow the info entry directly, both ends meet and the result is
  // empty.
  return std::vector<MenuEntry>(menu.begin() + static_cast<long>(at) + 1, menu.end() - 2);
}

TEST(ContextMenu, LowDelaySection) {
  // Explanations under a switch are indented by six blanks.
  const std::string six(6, ' ');
  MenuSnapshot s = with_card();
  EXPECT_TRUE(low_delay_section(s, Language::German).empty());

  // For a card of another make the section has just a separator, the heading and one hint; there
  // is no switch, as it could do nothing.
  s.direct = DirectStatus::of(DirectStatus::Kind::OtherCard);
  std::vector<MenuEntry> section = low_delay_section(s, Language::German);
  ASSERT_EQ(section.size(), 3u);
  EXPECT_EQ(section[0].kind, MenuKind::Separator);
  EXPECT_EQ(section[1], (MenuEntry{MenuKind::Info, 0, "Geringste Verzögerung", false, true, {}}));
  EXPECT_EQ(section[2].text,
            "Direkt von der Karte holen: gibt es bisher nur für Magewell Pro Capture");

  // Now the open card has the link of a Magewell card, which is what brings the switch into the
  // menu. Note that open_card counts here; current_card keeps the old link.
  s.open_card->link = "\\\\?\\PCI#VEN_1CD7&DEV_0017#card";
  s.settings.direct = true;
  s.direct = DirectStatus::no(DirectNoReason::NoSignal);
  s.tearing_supported = true;
  s.tearing = true;
  section = low_delay_section(s, Language::German);
  // Separator, heading, the direct switch with its explanation and the reason why it is not in
  // effect, then the tearing switch with its explanation.
  ASSERT_EQ(section.size(), 7u);
  EXPECT_EQ(
      section[2],
      (MenuEntry{MenuKind::Check, 17, "Direkt von der Karte holen (Magewell)", true, false, {}}));
  EXPECT_EQ(section[3].text,
            six + "Ohne Umweg über Windows – Bild kommt etwa ein ganzes Bild früher");
  EXPECT_EQ(section[4].text,
            six + "Gerade über Windows: kein Eingangssignal – sobald eins da ist, geht es direkt");
  EXPECT_EQ(
      section[5],
      (MenuEntry{MenuKind::Check, 7, "Vollbild: nicht auf den Monitor warten", true, false, {}}));
  EXPECT_EQ(section[6].kind, MenuKind::Info);
  // Only the start of the text is compared: the six blanks and the five letters of the first word.
  EXPECT_EQ(section[6].text.substr(0, 6 + 5), six + "Zeigt");

  // Neither state needs a reason: either the direct route is running or the user has turned it
  // off. The reason line is missing, so the section has six entries and the tearing switch moves
  // up from position 5 to 4.
  for (DirectStatus::Kind quiet : {DirectStatus::Kind::Direct, DirectStatus::Kind::Off}) {
    s.direct = DirectStatus::of(quiet);
    s.settings.direct = quiet == DirectStatus::Kind::Direct;
    section = low_delay_section(s, Language::English);
    ASSERT_EQ(section.size(), 6u);
    EXPECT_EQ(section[2].marked, s.settings.direct);
    EXPECT_EQ(section[4].id, 7u);
  }

  // A Magewell card without a direct status yet and no tearing: the switch
  // without a heading.
  s.direct.reset();
  // With the tearing switch gone as well, only the direct switch and its explanation are left.
  s.tearing_supported = false;
  section = low_delay_section(s, Language::English);
  ASSERT_EQ(section.size(), 2u);
  EXPECT_EQ(section[0].id, 17u);
}

// A chosen entry is known by its number alone, so a list that ran into the next group would make a
// click carry out the wrong command.
TEST(ContextMenu, IdentifiersStayInTheirRanges) {
  MenuSnapshot s;
  for (int i = 0; i < 250; ++i) {
    const std::string n = std::to_string(i);
    s.inputs.push_back(AudioEndpoint{"in" + n, "Input " + n});
    s.devices.push_back(CaptureDevice{"Camera " + n, "link" + n});
  }
  // One input fewer than fit: the last of 197 gets 602 + 196 = 798. The 250 devices are already
  // too many, and the 99th has 201 + 98 = 299, the last number before the aspect entries at 300.
  s.inputs.resize(197);
  std::vector<MenuEntry> menu = build_context_menu(s, Language::English);
  EXPECT_EQ(find_submenu(menu, "Input device")->children.back().id, 798u);
  EXPECT_EQ(find_submenu(menu, "Video source")->children[2 + 98].id, 299u);  // the 99th device
  // More than fit: the lists stop short of the next group.
  s.inputs.resize(250, AudioEndpoint{"x", "x"});
  menu = build_context_menu(s, Language::English);
  EXPECT_EQ(find_submenu(menu, "Input device")->children.back().id, 799u);
  const MenuEntry* video = find_submenu(menu, "Video source");
  // Automatic and a separator in front, 99 devices, then a separator and the naming entry. The
  // naming entry must survive the cut, so the devices are limited and not the finished menu.
  EXPECT_EQ(video->children.size(), 2u + 99u + 2u);
  for (const MenuEntry& e : video->children) EXPECT_LT(e.id, 300u);
}

}  // namespace
}  // namespace gh
