// Each row breaks one rule in an output that is otherwise valid, and the checker must name it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/touchpad_checker/checker_scenarios.h"
#include "tests/touchpad_checker/protocol_checker.h"

namespace touchmute::touchpad_checker::test {
namespace {

using Edit = std::function<void(std::vector<InputEvent>&)>;

// Returns the index of the first event equal in time, type, code and value; ms is turned into
// microseconds, so only whole milliseconds can be found. When nothing matches, the test is marked
// failed and 0 is returned, so the edit still runs, on the first event.
std::size_t find(const std::vector<InputEvent>& s, std::int64_t ms, std::uint16_t type,
                 std::uint16_t code, std::int32_t value) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == InputEvent{ms * 1000, type, code, value}) return i;
  }
  ADD_FAILURE() << "no such event at " << ms << " ms";
  return 0;
}

// Inserts `events` (a built stream) before the first event stamped after `ms`.
void insertAfterTime(std::vector<InputEvent>& s, std::int64_t ms,
                     const std::vector<InputEvent>& events) {
  // This is past every event stamped at ms, so the new events form a frame of their own behind
  // that moment's output. If nothing is later they go at the end.
  auto at =
      std::find_if(s.begin(), s.end(), [ms](const InputEvent& e) { return e.timeUs > ms * 1000; });
  s.insert(at, events.begin(), events.end());
}

Edit erase(std::int64_t ms, std::uint16_t type, std::uint16_t code, std::int32_t value) {
  // The search runs when the edit is applied, not when the table is built: no stream exists at
  // that point, and a missing event is then reported in its own row's test.
  return [=](std::vector<InputEvent>& s) {
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(find(s, ms, type, code, value)));
  };
}

// Inserts `event` at `ms` just before that frame's SYN_REPORT.
Edit add(std::int64_t ms, std::uint16_t type, std::uint16_t code, std::int32_t value) {
  return [=](std::vector<InputEvent>& s) {
    // Landing last in the frame, the event is judged after the frame's other changes. An added
    // event that belongs to a slot applies to whichever slot the frame selected last.
    const std::size_t syn = find(s, ms, ev::syn, touchpad::syn::report, 0);
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(syn), {ms * 1000, type, code, value});
  };
}

// The scenario is a function, so each test builds its own streams and no edit can leak into
// another row.
struct Fault {
  const char* name;
  Scenario (*scenario)();
  Edit edit;
  const char* expected;  // a part of the violation the checker must report
};

// The edits name events by exact time and value, so they depend on the scenarios' streams:
// changing a scenario can leave a row without its event, which find() reports. The first erase,
// for example, takes the X position 1010 out of the frame at 10 ms, and the checker must then say
// that only EV_SYN/EV_MSC is left. The expected texts hold slots, contact ids and ages taken from
// the scenarios, so they have to change with them.
const Fault kFaults[] = {
    {"last frame not ended", passThrough, [](auto& s) { s.pop_back(); }, "not ended by SYN_REPORT"},
    {"changed frame left empty", passThrough, erase(10, ev::abs, abs::mtPositionX, 1010),
     "left only EV_SYN/EV_MSC"},
    {"unchanged EV_MSC frame dropped", passThrough,
     [](auto& s) { std::erase_if(s, [](const InputEvent& e) { return e.timeUs == 20000; }); },
     "holds only EV_SYN/EV_MSC, so it passes unchanged"},
    {"slot data without its ABS_MT_SLOT", passThrough, erase(300, ev::abs, abs::mtSlot, 1),
     "ABS_MT_SLOT missing"},
    {"tracking id never ended", passThrough, erase(500, ev::abs, abs::mtTrackingId, -1),
     "slot 0 still holds contact 10"},
    {"tracking id ended twice", passThrough, add(500, ev::abs, abs::mtTrackingId, -1),
     "ABS_MT_TRACKING_ID -1 in slot 0, which holds no contact"},
    {"young contact lifted by the filter", passThrough, add(10, ev::abs, abs::mtTrackingId, -1),
     "lifts a young contact in slot 0 (contact 10), 10 ms after it began"},
    {"tracking id replaced without its end", passThrough, add(10, ev::abs, abs::mtTrackingId, 99),
     "replaces contact 10 without its end"},
    {"two BTN_TOOL_* down", passThrough, erase(300, ev::key, btn::toolFinger, 0),
     "2 BTN_TOOL_* codes down at once"},
    {"BTN_TOUCH unlike the pad's with nothing hidden", passThrough, add(10, ev::key, btn::touch, 0),
     "where the pad shows BTN_TOUCH 1 and BTN_TOOL_FINGER"},
    {"finger count beyond the visible contacts", passThrough,
     [](auto& s) { s[find(s, 300, ev::key, btn::toolDoubleTap, 1)].code = btn::toolTripleTap; },
     "BTN_TOUCH 1 and BTN_TOOL_TRIPLETAP with 2 visible contacts"},
    {"press never released", passThrough, erase(100, ev::key, btn::left, 0),
     "BTN_LEFT is still pressed"},
    {"palm mark after the lift", passThrough,
     [](auto& s) {
       // The mark goes directly behind the -1 and inside the same frame, so slot 0 is already
       // empty when the mark reaches it.
       const std::size_t end = find(s, 500, ev::abs, abs::mtTrackingId, -1);
       s.insert(s.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                {500000, ev::abs, abs::mtToolType, touchpad::mt_tool::palm});
     },
     "ABS_MT_TOOL_TYPE 2 for slot 0, which holds no contact"},
    {"frame of its own that moves", passThrough,
     [](auto& s) { insertAfterTime(s, 200, StreamBuilder().frame(200, {x(1020)}).build()); },
     "may only lift contacts"},
    {"frame of its own that lifts nothing", passThrough,
     [](auto& s) { insertAfterTime(s, 200, StreamBuilder().frame(200, {}).build()); },
     "lifts nothing"},
    {"two output frames for one input frame", passThrough,
     [](auto& s) {
       // The new frame carries the same stamp as the output already written at 50 ms, so that
       // input frame is answered twice. The checker prints the time in seconds, hence 0.050000.
       insertAfterTime(s, 50, StreamBuilder().frame(50, {key(btn::left, 1)}).build());
     },
     "a second output frame for the input frame at 0.050000"},
    {"BTN_TOOL_* the clone does not advertise", passThrough,
     add(300, ev::key, btn::toolQuintTap, 1), "BTN_TOOL_QUINTTAP 1, a code the clone does not"},
    {"event stamped after its frame", passThrough,
     [](auto& s) { s[find(s, 10, ev::abs, abs::mtPositionX, 1010)].timeUs = 11000; },
     "stamped 0.011000, after its frame"},
    {"pad's count passed while a finger is hidden", secondFingerHidden,
     [](auto& s) {
       // Inserting after 299 puts this frame ahead of any output stamped 300 ms. It releases one
       // tool code as it presses the other, so only one is down and the fault is the count itself:
       // two fingers shown with one contact visible.
       insertAfterTime(s, 299,
                       StreamBuilder()
                           .frame(300, {key(btn::toolFinger, 0), key(btn::toolDoubleTap, 1)})
                           .build());
     },
     "BTN_TOUCH 1 and BTN_TOOL_DOUBLETAP with 1 visible contacts"},
    {"BTN_TOUCH kept while nothing is visible", frozenWithoutSlots,
     erase(250, ev::key, btn::touch, 0), "BTN_TOUCH must be 1 exactly while"},
    {"young contact lifted at the stop without a palm mark", youngPalmAtStop,
     erase(50, ev::abs, abs::mtToolType, touchpad::mt_tool::palm), "not marked MT_TOOL_PALM"},
    {"frozen contact lifted while young", frozenWithoutSlots,
     [](auto& s) {
       // Every event of the lift moves together from 250 to 200 ms, so the frame stays whole and
       // only the contact's age changes. The 200 ms in the message shows that the age is counted
       // from time 0.
       for (auto& e : s) {
         if (e.timeUs == 250000) e.timeUs = 200000;
       }
     },
     "lifts a young contact (the pad's one contact, BTN_TOUCH), 200 ms"},
    {"slotless contact lifted while young", slotlessThirdFinger,
     [](auto& s) {
       // Going from three fingers to two ends the slotless finger at 100 ms. The message gives its
       // age as 80 ms, so it is counted from 20 ms.
       insertAfterTime(s, 100,
                       StreamBuilder()
                           .frame(100, {key(btn::toolTripleTap, 0), key(btn::toolDoubleTap, 1)})
                           .build());
     },
     "lifts a young contact (a slotless contact, BTN_TOOL_*), 80 ms"},
    {"revealed finger beside a held one lifted while young", revealedBesideAHeldFinger,
     [](auto& s) {
       // One millisecond decides it. The message gives 249 ms for a lift at 252, so the age runs
       // from 3 ms; the scenario's own lift at 253 is 250 ms old and passes. A contact therefore
       // stops being young at 250 ms.
       for (auto& e : s) {
         if (e.timeUs == 253000) e.timeUs = 252000;
       }
     },
     "lifts a young contact (a slotless contact, BTN_TOOL_*), 249 ms"},
    {"restarted contact lifted while young, by its contact's age",
     restartedIdLiftedWhenItsContactIsOld,
     [](auto& s) {
       // The lift moves from 250 to 240 ms. The age reported is 240 ms, counted from the contact's
       // beginning at time 0 and not from the moment its id was restarted.
       for (auto& e : s) {
         if (e.timeUs == 250000) e.timeUs = 240000;
       }
     },
     "lifts a young contact in slot 1 (contact 3), 240 ms after it began"},
    {"contact begun before the stream never ended", begunBeforeTheStream,
     erase(200, ev::abs, abs::mtTrackingId, -1), "still holds contact begun before the stream"},
    {"press down from before the stream never released", rightButtonDownFromTheStart,
     erase(0, ev::key, btn::right, 0), "BTN_RIGHT is still pressed"},
};

class CheckerFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CheckerFault, IsReported) {
  const Fault& fault = GetParam();
  const Scenario scenario = fault.scenario();
  // The unbroken output must pass first; otherwise the expected violation might come from the
  // scenario and not from the edit.
  ASSERT_TRUE(
      checkProtocol(scenario.pad, scenario.input, scenario.output, {scenario.stopBegin, true})
          .empty())
      << "the scenario itself must pass";
  std::vector<InputEvent> broken = scenario.output;
  fault.edit(broken);
  const auto violations =
      checkProtocol(scenario.pad, scenario.input, broken, {scenario.stopBegin, true});
  // One edit can break several rules, so the violations are joined and the expected text may be in
  // any of them. The full list is printed if it is missing.
  std::string all;
  for (const auto& v : violations) all += v + "\n";
  EXPECT_NE(all.find(fault.expected), std::string::npos)
      << "expected a violation containing \"" << fault.expected << "\", got:\n"
      << all;
}

INSTANTIATE_TEST_SUITE_P(OneFaultPerRow, CheckerFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& row) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so other characters become underscores: "two BTN_TOOL_* down"
                           // turns into "two_BTN_TOOL___down". Two rows must not become the same
                           // name this way, as names in a suite have to be unique.
                           std::string name;
                           for (const char* c = row.param.name; *c; ++c) {
                             // The cast matters because isalnum is undefined for a negative char.
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace touchmute::touchpad_checker::test
