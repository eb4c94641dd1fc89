// Timed touchpad and keyboard sequences for the touchpad filter's tests, in the spirit of
// libinput's test devices: one description per kind of pad, small helpers that build the events
// a finger or a button makes, and a session that drives the filter as the replay does and keeps
// a model of what the clone shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "touchpad/touchpad_filter.h"

namespace touchmute::touchpad::testing {

using Events = std::vector<InputEvent>;  // without times; the session stamps them

inline Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline InputEvent abs(std::uint16_t code, std::int32_t value) {
  return {0, ev::abs, code, value};
}
inline InputEvent keyEvent(std::uint16_t code, std::int32_t value) {
  return {0, ev::key, code, value};
}

// ---- pads ----

inline void addAxis(DeviceDescription& d, std::uint16_t code, std::int32_t min, std::int32_t max,
                    std::int32_t resolution = 0) {
  d.codes[ev::syn].set(ev::abs);
  d.codes[ev::abs].set(code);
  d.axes[code] = AbsAxis{0, min, max, 0, 0, resolution};
}

inline void addKeys(DeviceDescription& d, std::initializer_list<std::uint16_t> keys) {
  d.codes[ev::syn].set(ev::key);
  for (std::uint16_t k : keys) d.codes[ev::key].set(k);
}

// The Synaptics PS/2 clickpad recorded in tests/recordings: two slots, fingers up to four.
inline DeviceDescription clickpad() {
  DeviceDescription d;
  d.name = "SynPS/2 Synaptics TouchPad";
  d.bustype = 0x11;
  d.properties.set(prop::pointer);
  d.properties.set(prop::buttonPad);
  addKeys(d, {btn::left, btn::touch, btn::toolFinger, btn::toolDoubleTap, btn::toolTripleTap,
              btn::toolQuadTap});
  addAxis(d, abs::x, 1472, 5472);
  addAxis(d, abs::y, 1408, 4448);
  addAxis(d, abs::pressure, 0, 255);
  addAxis(d, abs::mtSlot, 0, 1);
  addAxis(d, abs::mtPositionX, 1472, 5472);
  addAxis(d, abs::mtPositionY, 1408, 4448);
  addAxis(d, abs::mtTrackingId, 0, 65535);
  addAxis(d, abs::mtPressure, 0, 255);
  return d;
}

// An old pad with no slots: BTN_TOUCH makes its one contact, and it counts two fingers.
inline DeviceDescription padWithoutSlots() {
  DeviceDescription d;
  d.name = "Old single-touch pad";
  d.properties.set(prop::pointer);
  addKeys(d, {btn::left, btn::right, btn::touch, btn::toolFinger, btn::toolDoubleTap});
  addAxis(d, abs::x, 0, 4000);
  addAxis(d, abs::y, 0, 3000);
  addAxis(d, abs::pressure, 0, 255);
  return d;
}

// Two slots that only bound the fingers: libinput reads its single-touch axes.
inline DeviceDescription semiMtPad() {
  DeviceDescription d = clickpad();
  d.name = "Semi-MT pad";
  d.properties.set(prop::semiMt);
  return d;
}

// A Lenovo *40-style clickpad: the trackpoint's buttons live in its top strip (10 mm = 420).
inline DeviceDescription topButtonPad() {
  DeviceDescription d = clickpad();
  d.name = "Top button pad";
  d.properties.set(prop::topButtonPad);
  d.axes[abs::mtPositionY].resolution = 42;
  d.axes[abs::y].resolution = 42;
  return d;
}

// ---- what a finger or a button sends ----

inline Events down(int slot, int id, int x, int y) {
  return {abs(abs::mtSlot, slot),   abs(abs::mtTrackingId, id),
          abs(abs::mtPositionX, x), abs(abs::mtPositionY, y),
          abs(abs::x, x),           abs(abs::y, y)};
}
inline Events move(int slot, int x, int y) {
  return {abs(abs::mtSlot, slot), abs(abs::mtPositionX, x), abs(abs::mtPositionY, y),
          abs(abs::x, x)};
}
inline Events up(int slot) {
  return {abs(abs::mtSlot, slot), abs(abs::mtTrackingId, -1)};
}

constexpr std::uint16_t toolFor(int fingers) {
  constexpr std::uint16_t codes[] = {0,
                                     btn::toolFinger,
                                     btn::toolDoubleTap,
                                     btn::toolTripleTap,
                                     btn::toolQuadTap,
                                     btn::toolQuintTap};
  return codes[fingers];
}

// BTN_TOUCH and BTN_TOOL_* going from `from` fingers to `to`.
inline Events fingers(int from, int to) {
  Events e;
  if (from > 0) e.push_back(keyEvent(toolFor(from), 0));
  if (to > 0) e.push_back(keyEvent(toolFor(to), 1));
  if ((from > 0) != (to > 0)) e.push_back(keyEvent(btn::touch, to > 0 ? 1 : 0));
  return e;
}
inline Events press(std::uint16_t code = btn::left) {
  return {keyEvent(code, 1)};
}
inline Events release(std::uint16_t code = btn::left) {
  return {keyEvent(code, 0)};
}
// Pad without slots: its contact's position.
inline Events at(int x, int y) {
  return {abs(abs::x, x), abs(abs::y, y)};
}

// ---- what the clone shows ----

struct CloneModel {
  std::map<int, int> trackingId;  // slot -> id, present while a contact is shown
  std::map<int, int> toolType;
  std::map<std::uint16_t, int> keys;
  std::map<std::uint16_t, int> singleTouch;
  int slot = 0;

  void apply(const InputEvent& e) {
    if (e.type == ev::key) keys[e.code] = e.value;
    if (e.type != ev::abs) return;
    if (e.code == abs::mtSlot) {
      slot = e.value;
    } else if (e.code == abs::mtTrackingId) {
      if (e.value < 0) {
        trackingId.erase(slot);
      } else {
        trackingId[slot] = e.value;
      }
    } else if (e.code == abs::mtToolType) {
      toolType[slot] = e.value;
    } else if (e.code < abs::mtSlot) {
      singleTouch[e.code] = e.value;
    }
  }
  bool shows(int s) const { return trackingId.count(s) != 0; }
  bool palm(int s) const {
    auto it = toolType.find(s);
    return it != toolType.end() && it->second == mt_tool::palm;
  }
  int key(std::uint16_t code) const {
    auto it = keys.find(code);
    return it == keys.end() ? 0 : it->second;
  }
  // The finger count BTN_TOOL_* says, 0 when none is set.
  int toolFingers() const {
    int n = 0;
    for (int f = 1; f <= 5; ++f) {
      if (key(toolFor(f)) != 0) n = f;
    }
    return n;
  }
};

// Drives one filter as the replay does: keys, frames, settings and the stop in time order, each
// preceded by advanceTo. Times are in milliseconds from the start.
class PadSession {
 public:
  explicit PadSession(const DeviceDescription& pad, const TouchpadSettings& settings = {})
      : filter_(pad, settings) {
    out_.reserve(4096);
  }

  PadSession& frame(double ms, const Events& events) {
    const std::int64_t t = us(ms);
    advance(t);
    Events stamped = events;
    for (InputEvent& e : stamped) e.timeUs = t;
    stamped.push_back({t, ev::syn, syn::report, 0});
    input_.insert(input_.end(), stamped.begin(), stamped.end());
    lastFrameOut_.clear();
    const std::size_t before = out_.size();
    filter_.frame(stamped, out_);
    lastFrameOut_.assign(out_.begin() + static_cast<std::ptrdiff_t>(before), out_.end());
    return *this;
  }
  PadSession& key(double ms, std::uint16_t code, int value, int keyboard = 0) {
    const std::int64_t t = us(ms);
    advance(t);
    filter_.key(keyboard, {t, ev::key, code, value});
    return *this;
  }
  // A key typed: pressed and released at once (a release opens nothing).
  PadSession& type(double ms, std::uint16_t code = key::a) {
    return key(ms, code, 1).key(ms, code, 0);
  }
  // touchmutectl test: the window opened with no key, for its own length.
  PadSession& openWindow(double ms, double lengthMs) {
    const std::int64_t t = us(ms);
    advance(t);
    filter_.openWindow(t, us(lengthMs));
    return *this;
  }
  PadSession& settings(double ms, const TouchpadSettings& s) {
    const std::int64_t t = us(ms);
    advance(t);
    filter_.changeSettings(t, s);
    return *this;
  }
  PadSession& until(double ms) {
    advance(us(ms));
    return *this;
  }
  PadSession& stop() {
    const std::size_t before = out_.size();
    filter_.stop(out_);
    lastFrameOut_.assign(out_.begin() + static_cast<std::ptrdiff_t>(before), out_.end());
    return *this;
  }

  const Events& input() const { return input_; }
  const Events& output() const { return out_; }
  const Events& lastFrame() const { return lastFrameOut_; }
  const TouchpadFilter& filter() const { return filter_; }
  CloneModel clone() const {
    CloneModel m;
    for (const InputEvent& e : out_) m.apply(e);
    return m;
  }
  bool wrote(std::uint16_t type, std::uint16_t code, std::int32_t value) const {
    return std::any_of(out_.begin(), out_.end(), [&](const InputEvent& e) {
      return e.type == type && e.code == code && e.value == value;
    });
  }
  bool lastFrameHas(std::uint16_t type, std::uint16_t code, std::int32_t value) const {
    return std::any_of(lastFrameOut_.begin(), lastFrameOut_.end(), [&](const InputEvent& e) {
      return e.type == type && e.code == code && e.value == value;
    });
  }
  // The times of the frames the filter wrote, one per SYN_REPORT.
  std::vector<std::int64_t> frameTimes() const {
    std::vector<std::int64_t> times;
    for (const InputEvent& e : out_) {
      if (e.type == ev::syn && e.code == syn::report) times.push_back(e.timeUs);
    }
    return times;
  }

  static std::int64_t us(double ms) { return static_cast<std::int64_t>(ms * 1000.0); }

 private:
  void advance(std::int64_t t) {
    const std::size_t before = out_.size();
    filter_.advanceTo(t, out_);
    if (out_.size() != before) {
      lastFrameOut_.assign(out_.begin() + static_cast<std::ptrdiff_t>(before), out_.end());
    }
  }

  TouchpadFilter filter_;
  Events input_;
  Events out_;
  Events lastFrameOut_;
};

// What any output must honour: frames ended, ids ended once, no slot data without a contact, and
// BTN_TOUCH and the finger count agreeing with the contacts shown at the end of every frame. Empty
// when all holds.
inline std::string protocolProblems(const Events& out, int slotTotal, int maxTool) {
  std::string problems;
  CloneModel clone;
  bool inFrame = false;
  auto note = [&problems](const char* what, std::int64_t t) {
    problems += std::string(what) + " at " + std::to_string(t) + "us; ";
  };
  for (const InputEvent& e : out) {
    inFrame = true;
    if (e.type == ev::abs && e.code == abs::mtTrackingId) {
      if (e.value < 0 && !clone.shows(clone.slot)) note("end without a contact", e.timeUs);
    } else if (e.type == ev::abs && e.code > abs::mtSlot && !clone.shows(clone.slot)) {
      note("slot data without a contact", e.timeUs);
    }
    clone.apply(e);
    if (e.type != ev::syn || e.code != syn::report) continue;
    inFrame = false;
    if (slotTotal == 0) continue;
    // Fingers beyond the slots show only in the count, so the count may exceed the ids shown.
    const int shown = static_cast<int>(clone.trackingId.size());
    const int counted = clone.toolFingers();
    if (clone.key(btn::touch) != (shown > 0 || counted > 0 ? 1 : 0)) {
      note("BTN_TOUCH disagrees with the contacts shown", e.timeUs);
    }
    if (counted < std::min(shown, maxTool)) {
      note("finger count below the contacts shown", e.timeUs);
    }
  }
  if (inFrame) problems += "last frame not ended; ";
  return problems;
}

// After the stop: nothing shown and nothing pressed.
inline bool nothingStuck(const CloneModel& clone) {
  return clone.trackingId.empty() && std::all_of(clone.keys.begin(), clone.keys.end(),
                                                 [](const auto& k) { return k.second == 0; });
}

}  // namespace touchmute::touchpad::testing
