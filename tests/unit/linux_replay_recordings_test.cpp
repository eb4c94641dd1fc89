// The replay on real recordings of a Synaptics clickpad, with keys typed on the command line, a
// USB keyboard's own recording and a keyboard file with autorepeat. Every output stream also
// passes the protocol checker, and the summary's frame count is the frames written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/recording_file.h"
#include "tests/touchpad_checker/protocol_checker.h"
#include "tests/unit/linux_recordings.h"

namespace touchmute::linux_input {
namespace {

using namespace touchmute::linux_input::testing;

struct Replayed {
  tp::DeviceDescription pad;
  std::vector<tp::InputEvent> input;
  std::vector<tp::InputEvent> output;
  tp::FilterCounters counters;
};

// Replays `args`, checks the output's protocol and frame count, and returns it all.
Replayed replayChecked(const std::vector<std::string>& args) {
  const ReplayOptions options = parseReplayOptions(args);
  const TouchpadRecording pad = readTouchpad(options.touchpad, options.touchpadDescription);
  const ReplayRun run = runReplay(options);
  Replayed r{pad.description, pad.recording.events, eventsOf(run.output), run.counters};
  for (const std::string& violation : touchpad_checker::checkProtocol(r.pad, r.input, r.output))
    ADD_FAILURE() << violation;
  const auto reports = std::count_if(r.output.begin(), r.output.end(), [](const auto& e) {
    return e.type == tp::ev::syn && e.code == tp::syn::report;
  });
  EXPECT_EQ(static_cast<std::uint64_t>(reports), r.counters.framesOut);
  return r;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

bool writes(const std::vector<tp::InputEvent>& events, std::uint16_t type, std::uint16_t code,
            std::int32_t value) {
  return std::any_of(events.begin(), events.end(), [&](const tp::InputEvent& e) {
    return e.type == type && e.code == code && e.value == value;
  });
}

bool beginsAnyContact(const std::vector<tp::InputEvent>& events) {
  return std::any_of(events.begin(), events.end(), [](const tp::InputEvent& e) {
    return e.type == tp::ev::abs && e.code == tp::abs::mtTrackingId && e.value >= 0;
  });
}

// The events of the output frame stamped `timeUs` (the image of the input frame whose
// SYN_REPORT has that time).
std::vector<tp::InputEvent> frameAt(const std::vector<tp::InputEvent>& events,
                                    std::int64_t timeUs) {
  std::vector<tp::InputEvent> frame;
  std::vector<tp::InputEvent> current;
  for (const tp::InputEvent& e : events) {
    current.push_back(e);
    if (e.type != tp::ev::syn || e.code != tp::syn::report) continue;
    if (e.timeUs == timeUs) frame.insert(frame.end(), current.begin(), current.end());
    current.clear();
  }
  return frame;
}

// When each tracking id ends, slot by slot, as (time, slot) pairs in stream order.
std::vector<std::pair<std::int64_t, int>> ends(const std::vector<tp::InputEvent>& events) {
  std::vector<std::pair<std::int64_t, int>> out;
  int slot = 0;
  for (const tp::InputEvent& e : events) {
    if (e.type == tp::ev::abs && e.code == tp::abs::mtSlot) slot = e.value;
    if (e.type == tp::ev::abs && e.code == tp::abs::mtTrackingId && e.value == -1)
      out.emplace_back(e.timeUs, slot);
  }
  return out;
}

const std::vector<std::string> click = synapticsArgs(".button-rpress.events");
const std::vector<std::string> scroll = synapticsArgs(".two-finger-vert-scroll.events");
const std::vector<std::string> session = synapticsArgs(".events");

TEST(ReplayRecordingsTest, ClickWithNoKeyPassesEventForEvent) {
  const Replayed r = replayChecked(click);
  EXPECT_EQ(r.output, r.input);
  EXPECT_EQ(r.counters.framesIn, 35U);
  EXPECT_EQ(r.counters.framesOut, 35U);
  EXPECT_EQ(r.counters.contactsSeen, 1U);
  EXPECT_EQ(r.counters.pressesSeen, 1U);
  EXPECT_EQ(r.counters.pressesSwallowed, 0U);
  EXPECT_EQ(r.counters.contactsHidden, 0U);
  // Turned off, even a key typed just before the touch leaves it whole.
  EXPECT_EQ(replayChecked(with(click, {"--off", "--type", "-0.1"})).output, r.input);
}

TEST(ReplayRecordingsTest, ClickAfterAKeyNeverReachesTheClone) {
  const Replayed r = replayChecked(with(click, {"--type", "-0.1"}));
  EXPECT_FALSE(beginsAnyContact(r.output));
  EXPECT_FALSE(writes(r.output, tp::ev::key, tp::btn::left, 1));
  EXPECT_FALSE(writes(r.output, tp::ev::key, tp::btn::touch, 1));
  EXPECT_FALSE(writes(r.output, tp::ev::key, tp::btn::toolFinger, 1));
  EXPECT_EQ(r.counters.contactsHidden, 1U);
  EXPECT_EQ(r.counters.pressesSeen, 1U);
  EXPECT_EQ(r.counters.pressesSwallowed, 1U);
}

TEST(ReplayRecordingsTest, ClickWithShiftHeldPassesWhole) {
  const Replayed r =
      replayChecked(with(click, {"--hold", "KEY_LEFTSHIFT:-0.3-1", "--type", "-0.1"}));
  EXPECT_EQ(r.output, r.input);
  EXPECT_EQ(r.counters.pressesSwallowed, 0U);
  EXPECT_EQ(r.counters.contactsHidden, 0U);
}

TEST(ReplayRecordingsTest, ClickWithFreezeOffShowsAFingerThatCannotTapAndSwallowsTheClick) {
  const Replayed r = replayChecked(with(click, {"--type", "-0.1", "--freeze", "off"}));
  // The contact is visible: its id and its motion reach the clone ...
  EXPECT_TRUE(writes(r.output, tp::ev::abs, tp::abs::mtTrackingId, 117));
  EXPECT_TRUE(writes(r.output, tp::ev::abs, tp::abs::mtPositionX, 1882));
  // ... the click does not, and its frame marks the finger a palm.
  EXPECT_FALSE(writes(r.output, tp::ev::key, tp::btn::left, 1));
  auto press = std::find_if(r.input.begin(), r.input.end(), [](const tp::InputEvent& e) {
    return e.type == tp::ev::key && e.code == tp::btn::left && e.value == 1;
  });
  const auto report = std::find_if(press, r.input.end(), [](const tp::InputEvent& e) {
    return e.type == tp::ev::syn && e.code == tp::syn::report;
  });
  ASSERT_NE(report, r.input.end());
  EXPECT_TRUE(writes(frameAt(r.output, report->timeUs), tp::ev::abs, tp::abs::mtToolType,
                     tp::mt_tool::palm));
  EXPECT_EQ(r.counters.pressesSwallowed, 1U);
  EXPECT_EQ(r.counters.contactsHidden, 0U);
  EXPECT_EQ(r.counters.contactsPalmed, 1U);
  // Its end is the pad's own, long after it stopped being young.
  ASSERT_EQ(ends(r.output).size(), 1U);
  EXPECT_EQ(ends(r.output), ends(r.input));
}

TEST(ReplayRecordingsTest, ScrollBegunInsideTheWindowIsHidden) {
  for (const char* freeze : {"on", "off"}) {
    SCOPED_TRACE(freeze);
    const Replayed r =
        replayChecked(with(scroll, {"--type", "-0.1", "--window", "1000", "--freeze", freeze}));
    EXPECT_FALSE(beginsAnyContact(r.output));
    EXPECT_FALSE(writes(r.output, tp::ev::key, tp::btn::toolDoubleTap, 1));
    EXPECT_EQ(r.counters.contactsHidden, 2U);
  }
}

TEST(ReplayRecordingsTest, ScrollBegunBeforeTheWindowTurnsToPalmsAndLiftsOnlyWhenThePadLifts) {
  for (const char* freeze : {"on", "off"}) {
    SCOPED_TRACE(freeze);
    const Replayed r =
        replayChecked(with(scroll, {"--type", "0.5", "--freeze", freeze, "--block-scroll", "on"}));
    int palms = 0;
    int slot = 0;
    for (const tp::InputEvent& e : r.output) {
      if (e.type == tp::ev::abs && e.code == tp::abs::mtSlot) slot = e.value;
      if (e.type == tp::ev::abs && e.code == tp::abs::mtToolType && e.value == tp::mt_tool::palm) {
        EXPECT_GE(e.timeUs, r.input.front().timeUs + 500'000);
        palms |= 1 << slot;
      }
    }
    EXPECT_EQ(palms, 0b11);
    EXPECT_EQ(r.counters.contactsPalmed, 2U);
    EXPECT_EQ(r.counters.contactsHidden, 0U);
    // Nothing is lifted before the pad lifts it.
    const auto padEnds = ends(r.input);
    for (const auto& [time, endedSlot] : ends(r.output)) {
      const bool padEnded = std::any_of(padEnds.begin(), padEnds.end(), [&](const auto& end) {
        return end.second == endedSlot && end.first <= time;
      });
      EXPECT_TRUE(padEnded || time >= r.input.back().timeUs) << "slot " << endedSlot;
    }
  }
}

TEST(ReplayRecordingsTest, LongSessionKeepsTheProtocolForEveryWindowAndSwitch) {
  // Bursts of typing and lone keys, with pauses from a third of a second to four seconds,
  // across the 32 s session.
  std::vector<std::string> keys;
  for (const char* t : {"0.3", "0.45", "0.6", "2.9", "6.1", "6.25", "9.8", "13.0", "13.1", "13.2",
                        "17.5", "21.0", "24.7", "24.8", "28.6"})
    keys.insert(keys.end(), {"--type", t});
  const std::vector<int> windows = {250, 400, 500, 750, 1000, 1500, 2000, 3000, 5000, 7500, 10000};
  for (const char* freeze : {"on", "off"}) {
    for (const char* blockScroll : {"on", "off"}) {
      std::vector<std::uint64_t> hidden;
      std::vector<std::uint64_t> swallowed;
      for (int window : windows) {
        SCOPED_TRACE(std::string("freeze ") + freeze + ", block-scroll " + blockScroll +
                     ", window " + std::to_string(window));
        const Replayed r =
            replayChecked(with(with(session, keys), {"--window", std::to_string(window), "--freeze",
                                                     freeze, "--block-scroll", blockScroll}));
        hidden.push_back(r.counters.contactsHidden);
        swallowed.push_back(r.counters.pressesSwallowed);
      }
      SCOPED_TRACE(std::string("freeze ") + freeze + ", block-scroll " + blockScroll);
      // A press inside a shorter window is inside every longer one.
      EXPECT_TRUE(std::is_sorted(swallowed.begin(), swallowed.end()));
      // With the pointer frozen, every contact begun in a window is hidden: a longer window
      // hides all that a shorter one did, and more.
      if (std::string(freeze) == "on") {
        EXPECT_TRUE(std::is_sorted(hidden.begin(), hidden.end()));
        EXPECT_LT(hidden.front(), hidden.back());
      }
    }
  }
}

TEST(ReplayRecordingsTest, UsbKeyboardsCtrlCAndLoneEnterReleaseOpenNoWindow) {
  // The keyboard's Enter release is its first event, LeftCtrl goes down 1.4 s later and C
  // 0.16 s after that. Offsets put each of them just before the touch and during the click.
  for (const char* offset : {"-0.1", "-1.5", "-1.66", "-1.3", "0.05"}) {
    SCOPED_TRACE(offset);
    const Replayed r = replayChecked(with(click, {"--keyboard", lenovoKeyboard() + "@" + offset}));
    EXPECT_EQ(r.output, r.input);
    EXPECT_EQ(r.counters.pressesSwallowed, 0U);
  }
}

TEST(ReplayRecordingsTest, AutorepeatOfALetterKeepsTheWindowOpen) {
  sim::testing::TempDir dir;
  // KEY_A pressed a second before the touch, repeating every 33 ms until just before it.
  std::vector<tp::InputEvent> repeating = {{0, tp::ev::key, tp::key::a, 1},
                                           {0, tp::ev::syn, tp::syn::report, 0}};
  for (std::int64_t t = 500'000; t <= 966'000; t += 33'000) {
    repeating.push_back({t, tp::ev::key, tp::key::a, 2});
    repeating.push_back({t, tp::ev::syn, tp::syn::report, 1});
  }
  std::vector<tp::InputEvent> once = {repeating.front(), repeating[1]};
  const auto plant = [&](const std::string& name, const std::vector<tp::InputEvent>& events) {
    const std::string path = dir.file(name);
    touchmute::testing::writeFile(path, evemuDescription(smallKeyboard()) + evemuEvents(events));
    return path + "@-1";
  };
  const Replayed held =
      replayChecked(with(click, {"--keyboard", plant("repeat.events", repeating)}));
  EXPECT_FALSE(beginsAnyContact(held.output));
  EXPECT_EQ(held.counters.pressesSwallowed, 1U);
  // The press alone closed its window half a second before the touch.
  const Replayed pressed = replayChecked(with(click, {"--keyboard", plant("press.events", once)}));
  EXPECT_EQ(pressed.output, pressed.input);
}

TEST(ReplayRecordingsTest, ModifierReleasedFirstWasHeldFromTheStart) {
  sim::testing::TempDir dir;
  // The keyboard's recording begins with Shift's release, a second after the touch: Shift was
  // down all along, so the key typed before the touch is Shift+A and the click passes.
  const std::string path = dir.file("shift.events");
  touchmute::testing::writeFile(path, evemuDescription(smallKeyboard()) +
                                          evemuEvents({{0, tp::ev::key, tp::key::leftShift, 0},
                                                       {0, tp::ev::syn, tp::syn::report, 0}}));
  const Replayed held = replayChecked(with(click, {"--keyboard", path + "@1", "--type", "-0.1"}));
  EXPECT_EQ(held.output, held.input);
  // Released before the key, it holds nothing.
  const Replayed released =
      replayChecked(with(click, {"--keyboard", path + "@-0.2", "--type", "-0.1"}));
  EXPECT_EQ(released.counters.pressesSwallowed, 1U);
}

}  // namespace
}  // namespace touchmute::linux_input
