/*
 * Turns fuzz bytes into a run and prints such a run as text. The bytes are used strictly in order:
 * the pad, the starting settings, then one operation at a time, which changes a model of the pad
 * and takes a frame from it, sends a key, alters a setting or moves the clock on. The model holds
 * its fingers and buttons apart from what it last sent, and building a frame sends the difference
 * and updates the sent side. One clock runs through the decoding and never goes back, so the steps
 * come out in time order.
 */
#include "fuzz/touchpad/pad_scenario.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>

#include "fuzz/touchpad/byte_reader.h"
#include "tests/touchpad_checker/frames.h"
#include "touchpad/input_codes.h"

namespace touchmute::fuzz::touchpad {

namespace tp = touchmute::touchpad;
namespace ev = tp::ev;
namespace abs = tp::abs;
namespace btn = tp::btn;
namespace key = tp::key;
using touchpad_checker::eventText;
using touchpad_checker::timeText;
using touchpad_checker::toolCode;

namespace {

// Step times count microseconds, while kWindows goes into windowMs as milliseconds.
constexpr std::int64_t kMs = 1000;
// Steps of time, across the tap (180 ms), young (250 ms) and window boundaries.
constexpr std::array<std::int64_t, 24> kTimeSteps = {
    0,         1,         1 * kMs,   8 * kMs,   12 * kMs,   30 * kMs,   100 * kMs,  179 * kMs,
    180 * kMs, 181 * kMs, 249 * kMs, 250 * kMs, 251 * kMs,  399 * kMs,  400 * kMs,  499 * kMs,
    500 * kMs, 501 * kMs, 749 * kMs, 750 * kMs, 1000 * kMs, 1500 * kMs, 3000 * kMs, 10000 * kMs};
// The starting settings reach only the first eight entries, a later change reaches all sixteen.
constexpr std::array<std::int64_t, 16> kWindows = {250,  400,  500,   750, 1000, 1500, 2000, 3000,
                                                   5000, 7500, 10000, 0,   1,    180,  249,  60000};
// Keys of a few keyboards: letters, Enter, Space, keys that are no letters, and every modifier.
constexpr std::array<std::uint16_t, 20> kKeys = {
    key::a,         46 /* C */,      31 /* S */,    57 /* SPACE */,     key::enter,
    2 /* 1 */,      1 /* ESC */,     59 /* F1 */,   115 /* VOLUMEUP */, key::leftCtrl,
    key::leftShift, key::rightShift, key::leftAlt,  key::rightAlt,      key::leftMeta,
    key::rightMeta, key::rightCtrl,  key::capsLock, 30 /* A again */,   0x110 /* BTN_LEFT */};

// Counts operations, not entries in steps: a wait uses one up without adding a step.
constexpr int kMaxSteps = 400;

// Reads one byte each for the slots, the flags and the tools. Adding or reordering a read shifts
// all later bytes, so stored inputs would decode to other runs.
DeviceDescription decodePad(ByteReader& in) {
  DeviceDescription pad;
  pad.name = "Fuzzed Pad";
  const int slots = static_cast<int>(in.pick(6));
  const std::uint8_t flags = in.byte();
  // No fewer tools than slots, so every slot can hold a finger, and any surplus gives slotless
  // fingers. With 2 slots minTools is 2 and pick(4) adds 0 to 3, for 2 to 5 tools.
  const int minTools = std::max(1, std::min(slots, 5));
  const int tools = minTools + static_cast<int>(in.pick(static_cast<std::size_t>(6 - minTools)));
  pad.properties.set(tp::prop::pointer);
  if ((flags & 1) && slots >= 2) pad.properties.set(tp::prop::semiMt);
  if (flags & 2) pad.properties.set(tp::prop::buttonPad);
  if (flags & 4) pad.properties.set(tp::prop::topButtonPad);
  // As in evdev, the code set of EV_SYN lists the event types the device supports, so a type must
  // be set here besides having codes of its own.
  for (std::uint16_t type : {ev::syn, ev::key, ev::abs}) pad.codes[ev::syn].set(type);
  if (flags & 8) {
    pad.codes[ev::syn].set(ev::msc);
    pad.codes[ev::msc].set(5);
  }
  pad.codes[ev::key].set(btn::touch);
  pad.codes[ev::key].set(btn::left);
  // Flags 2 alone leaves just the left button; flags 0, 4 or 6 add right and middle.
  if (!(flags & 2) || (flags & 4)) {
    pad.codes[ev::key].set(btn::right);
    pad.codes[ev::key].set(btn::middle);
  }
  if (flags & 16) pad.codes[ev::key].set(btn::zero);
  for (int n = 1; n <= tools; ++n) pad.codes[ev::key].set(toolCode(n));
  const std::int32_t resolution = (flags & 32) ? 0 : 40;
  const auto axis = [&](std::uint16_t code, std::int32_t min, std::int32_t max) {
    pad.codes[ev::abs].set(code);
    pad.axes[code] = {0, min, max, 0, 0, resolution};
  };
  axis(abs::x, 1472, 5472);
  axis(abs::y, 1408, 4448);
  axis(abs::pressure, 0, 255);
  // The helper gives every axis the pad's resolution, but pressure, slots and ids are not lengths,
  // so theirs goes back to 0.
  pad.axes[abs::pressure].resolution = 0;
  if (slots > 0) {
    axis(abs::mtSlot, 0, slots - 1);
    pad.axes[abs::mtSlot].resolution = 0;
    // The slot selected before the first frame. With 3 slots and flag 64 it is 2, so a first
    // contact in slot 0 needs ABS_MT_SLOT 0 before it; with 0 that event is left out.
    pad.axes[abs::mtSlot].value = (flags & 64) ? slots - 1 : 0;
    axis(abs::mtPositionX, 1472, 5472);
    axis(abs::mtPositionY, 1408, 4448);
    axis(abs::mtTrackingId, 0, 65535);
    pad.axes[abs::mtTrackingId].resolution = 0;
    axis(abs::mtPressure, 0, 255);
    pad.axes[abs::mtPressure].resolution = 0;
    // Varies the description only: the model's frames carry no tool type events.
    if (flags & 128) axis(abs::mtToolType, 0, 2);
  }
  return pad;
}

// One byte sets everything. 0 gives enabled, both blocks on and 250 ms; 0x47 has its low three
// bits set, so enabled is off, and its top three bits make 2, which picks 500 ms.
TouchpadSettings decodeSettings(ByteReader& in) {
  const std::uint8_t b = in.byte();
  TouchpadSettings settings;
  settings.enabled = (b & 7) != 7;
  settings.blockScroll = !(b & 8);
  settings.blockCursor = !(b & 16);
  settings.windowMs = kWindows[(b >> 5) % 8];  // the menu's first choices at the start
  return settings;
}

// One physical finger on the pad.
struct Finger {
  int slot = -1;  // -1: slotless, beyond the slots
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t pressure = 0;
  // Above 0 the finger is kept out of its slot but still counts as touching; at 0 or -1 it shows.
  int framesUntilSlot = -1;  // a restart in progress: the slot's new tracking id comes later
};

// The pad: its fingers and buttons, and what it last sent, so each frame carries changes only.
class PadModel final {
 public:
  // Keeps a reference to the description, which must outlive the model. sent_ is sized from
  // slots_, so slots_ has to stay declared before it.
  explicit PadModel(const DeviceDescription& pad)
      : pad_(pad), slots_(pad.slotCount()), sent_(static_cast<std::size_t>(slots_)) {
    for (int n = 5; n >= 1 && !tools_; --n) {
      if (pad.has(ev::key, toolCode(n))) tools_ = n;
    }
    currentSlot_ = slots_ > 0 ? pad.axes[abs::mtSlot].value : 0;
    for (std::uint16_t code : {btn::left, btn::right, btn::middle, btn::zero}) {
      if (pad.has(ev::key, code)) buttons_.push_back(code);
    }
  }

  // Sends nothing itself, so several changes can land in one frame, and two flips of one button
  // cancel out.
  void change(ByteReader& in) {
    switch (in.pick(7)) {
      case 0:
      case 1:
        begin(in);
        break;
      case 2:
        end(in);
        break;
      case 3:
      case 4:
        move(in);
        break;
      case 5:
        restart(in);
        break;
      default:
        toggleButton(in);
        break;
    }
  }

  // Updates the sent state as it goes, so the events of every call must reach the stream, or later
  // frames would leave out changes the reader never saw.
  std::vector<InputEvent> frame(std::int64_t timeUs) {
    std::vector<InputEvent> events;
    const auto add = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
      events.push_back({timeUs, type, code, value});
    };
    for (int s = 0; s < slots_; ++s) {
      SentSlot& sent = sent_[static_cast<std::size_t>(s)];
      const Finger* f = fingerIn(s);
      const bool shown = f && f->framesUntilSlot <= 0;
      // Must run before any data for the slot, or that data would land in the slot selected
      // earlier.
      const auto select = [&] {
        if (currentSlot_ != s) add(ev::abs, abs::mtSlot, s);
        currentSlot_ = s;
      };
      // One frame uses the flag up. It ends the old contact even though a finger is in the slot,
      // and if that finger is shown, a new id follows in the same frame.
      const bool restartNow = sent.ended;
      sent.ended = false;
      if (restartNow || (sent.id >= 0 && !shown)) {
        select();
        add(ev::abs, abs::mtTrackingId, -1);
        sent.id = -1;
      }
      if (!shown) continue;
      if (sent.id < 0) {
        select();
        sent.id = nextId_;
        // Stays in the declared range: after 65535 comes 0, never -1, which would end a contact.
        nextId_ = (nextId_ + 1) % 65536;
        add(ev::abs, abs::mtTrackingId, sent.id);
        // No finger has -1 as position or pressure, so a new contact sends all three even if they
        // equal the last contact's.
        sent.x = sent.y = sent.pressure = -1;
      }
      if (f->x != sent.x) select(), add(ev::abs, abs::mtPositionX, sent.x = f->x);
      if (f->y != sent.y) select(), add(ev::abs, abs::mtPositionY, sent.y = f->y);
      if (f->pressure != sent.pressure) {
        select();
        add(ev::abs, abs::mtPressure, sent.pressure = f->pressure);
      }
    }
    // Includes slotless fingers and those in a restart, so the touch and tool keys hold steady
    // while a slot's id ends and comes back.
    const int count = static_cast<int>(fingers_.size());
    const bool touch = count > 0;
    if (touch != sentTouch_) add(ev::key, btn::touch, sentTouch_ = touch);
    const int tools = std::min(count, tools_);
    if (tools != sentTools_) {
      // The old tool goes up before the new one goes down, so two are never down together: from
      // one finger to two, toolCode(1) 0, then toolCode(2) 1.
      if (sentTools_) add(ev::key, toolCode(sentTools_), 0);
      if (tools) add(ev::key, toolCode(tools), 1);
      sentTools_ = tools;
    }
    if (touch) {
      // When the oldest finger lifts, the next oldest takes over and the single-touch position
      // jumps to it.
      const Finger& oldest = fingers_.front();
      if (oldest.x != sentX_) add(ev::abs, abs::x, sentX_ = oldest.x);
      if (oldest.y != sentY_) add(ev::abs, abs::y, sentY_ = oldest.y);
      if (oldest.pressure != sentPressure_)
        add(ev::abs, abs::pressure, sentPressure_ = oldest.pressure);
    } else if (sentPressure_ != 0) {
      // Only the pressure is reset. The last x and y stay, so a new touch at the same place sends
      // neither.
      add(ev::abs, abs::pressure, sentPressure_ = 0);
    }
    for (std::uint16_t code : buttons_) {
      if (down_.test(code) != sentDown_.test(code)) {
        sentDown_.set(code, down_.test(code));
        add(ev::key, code, down_.test(code));
      }
    }
    // The mask keeps 31 bits, so the value stays non-negative and wraps to 0 after 2^31
    // microseconds.
    if (pad_.has(ev::msc, 5)) add(ev::msc, 5, static_cast<std::int32_t>(timeUs & 0x7fffffff));
    add(ev::syn, tp::syn::report, 0);
    // Counted down after the frame is built, so 1 hides the finger from this frame and shows it in
    // the next.
    for (Finger& f : fingers_) {
      if (f.framesUntilSlot > 0) --f.framesUntilSlot;
    }
    return events;
  }

 private:
  struct SentSlot {
    std::int32_t id = -1;
    std::int32_t x = -1, y = -1, pressure = -1;
    bool ended = false;  // end this slot's contact in the next frame, before anything else
  };

  const Finger* fingerIn(int s) const {
    for (const Finger& f : fingers_) {
      if (f.slot == s) return &f;
    }
    return nullptr;
  }
  // Returns -1 when all slots are taken or the pad has none, which begin() stores as the mark of a
  // slotless finger.
  int freeSlot() const {
    for (int s = 0; s < slots_; ++s) {
      if (!fingerIn(s)) return s;
    }
    return -1;
  }
  std::size_t fingerLimit() const { return static_cast<std::size_t>(std::max(tools_, slots_)); }

  // Where a finger lies, from one byte.
  void place(Finger& f, std::uint8_t b) const {
    // Position and pressure share bits of the byte. For 0x2f, x is 1472 + 4000 * 15 / 15 = 5472, y
    // is 1408 + 3040 * 1 / 7 = 1842 and pressure is 20 + 47 = 67.
    const auto& xs = pad_.axes[abs::x];
    const auto& ys = pad_.axes[abs::y];
    f.x = xs.minimum + (xs.maximum - xs.minimum) * (b & 15) / 15;
    // The top strip (the trackpoint's buttons on a TOPBUTTONPAD) often.
    f.y = (b & 16) ? ys.minimum + 100 : ys.minimum + (ys.maximum - ys.minimum) * (b >> 5) / 7;
    f.pressure = 20 + (b & 63);
  }

  // Every change reads its bytes whether or not it can happen, so seeds stay aligned.
  void begin(ByteReader& in) {
    const std::uint8_t where = in.byte();
    if (fingers_.size() >= fingerLimit()) return;
    Finger f;
    f.slot = freeSlot();
    place(f, where);
    fingers_.push_back(f);
  }

  void end(ByteReader& in) {
    const std::uint8_t b = in.byte();
    if (fingers_.empty()) return;
    const std::size_t which = b % fingers_.size();
    const int slot = fingers_[which].slot;
    fingers_.erase(fingers_.begin() + static_cast<std::ptrdiff_t>(which));
    if (slot < 0) return;
    // A slotless finger takes the freed slot, as a real pad's firmware does.
    for (Finger& f : fingers_) {
      if (f.slot < 0) {
        f.slot = slot;
        f.framesUntilSlot = -1;
        // A contact already sent in this slot must end first, so the finger moving in gets its own
        // id. If none is running, there is nothing to end.
        sent_[static_cast<std::size_t>(slot)].ended = sent_[static_cast<std::size_t>(slot)].id >= 0;
        break;
      }
    }
  }

  void move(ByteReader& in) {
    const std::uint8_t which = in.byte();
    const std::uint8_t where = in.byte();
    if (fingers_.empty()) return;
    place(fingers_[which % fingers_.size()], where);
  }

  // More fingers than slots: the pad ends a slot's contact and begins it again, in the same
  // frame or one of the next two.
  void restart(ByteReader& in) {
    const std::uint8_t b = in.byte();
    if (slots_ == 0 || static_cast<int>(fingers_.size()) <= slots_) return;
    const int s = b % slots_;
    for (Finger& f : fingers_) {
      // A slot with no running contact, such as one still waiting in a restart, is skipped, since
      // its id has already ended.
      if (f.slot != s || sent_[static_cast<std::size_t>(s)].id < 0) continue;
      sent_[static_cast<std::size_t>(s)].ended = true;
      // 0 begins the new contact in the frame that ends the old one; a byte of 0x10 gives 1, one
      // frame later.
      f.framesUntilSlot = (b >> 4) % 3;
    }
  }

  void toggleButton(ByteReader& in) {
    const std::uint8_t which = in.byte();
    if (buttons_.empty()) return;
    down_.flip(buttons_[which % buttons_.size()]);
  }

  const DeviceDescription& pad_;
  int slots_;
  int tools_ = 0;
  std::vector<Finger> fingers_;  // oldest first
  std::vector<SentSlot> sent_;
  std::vector<std::uint16_t> buttons_;
  // One bit per key code; set, test and flip throw on a code of 0x300 or more.
  std::bitset<0x300> down_;
  std::bitset<0x300> sentDown_;
  int currentSlot_ = 0;
  std::int32_t nextId_ = 1;
  bool sentTouch_ = false;
  int sentTools_ = 0;
  std::int32_t sentX_ = -1, sentY_ = -1, sentPressure_ = 0;
};

}  // namespace

// Bytes are checked only between operations, so one cut short reads zeros for the rest. An empty
// input gives a pad with no slots and one tool, no steps and a stop at 0.
PadScenario decodeScenario(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  PadScenario scenario;
  scenario.pad = decodePad(in);
  scenario.settings = decodeSettings(in);
  PadModel pad(scenario.pad);
  // The running copy that later changes build on; scenario.settings keeps the starting values.
  TouchpadSettings settings = scenario.settings;
  std::array<std::bitset<0x300>, 3> keyboards;
  std::int64_t now = 0;
  // One millisecond before the start, so the first frame can come at 0.
  std::int64_t lastFrameUs = -kMs;
  for (int n = 0; n < kMaxSteps && !in.empty(); ++n) {
    const std::size_t op = in.pick(10);
    if (op <= 3) {
      const std::size_t changes = 1 + in.pick(3);
      for (std::size_t c = 0; c < changes; ++c) pad.change(in);
      // A pad's frames come at rising times, at least 1 ms apart.
      now = std::max(now, lastFrameUs + kMs);
      lastFrameUs = now;
      Step step;
      step.kind = Step::Kind::frame;
      step.timeUs = now;
      step.events = pad.frame(now);
      scenario.steps.push_back(std::move(step));
    } else if (op <= 6) {
      const int keyboard = static_cast<int>(in.pick(3));
      const std::uint16_t code = kKeys[in.pick(kKeys.size())];
      std::bitset<0x300>& down = keyboards[static_cast<std::size_t>(keyboard)];
      // Read even for a first press, where it has no effect, so the bytes used do not depend on
      // the key's state.
      const bool repeat = in.flag();
      std::int32_t value = 1;
      // A key that is up on this keyboard can only go down, so no repeat or release comes without
      // a press.
      if (down.test(code)) value = repeat ? 2 : 0;
      down.set(code, value != 0);
      // A key stamped with a frame's time is applied before that frame, so one that comes after
      // a frame is stamped after it.
      if (now == lastFrameUs) ++now;
      Step step;
      step.kind = Step::Kind::key;
      step.timeUs = now;
      step.keyboard = keyboard;
      step.key = {now, ev::key, code, value};
      scenario.steps.push_back(step);
    } else if (op == 7) {
      switch (in.pick(4)) {
        case 0:
          settings.enabled = !settings.enabled;
          break;
        case 1:
          settings.windowMs = kWindows[in.pick(kWindows.size())];
          break;
        case 2:
          settings.blockScroll = !settings.blockScroll;
          break;
        default:
          settings.blockCursor = !settings.blockCursor;
          break;
      }
      Step step;
      step.kind = Step::Kind::settings;
      step.timeUs = now;
      step.settings = settings;
      scenario.steps.push_back(step);
    } else {
      now += kTimeSteps[in.pick(kTimeSteps.size())];
    }
  }
  // Trailing waits count, so the stop can come well after the last step.
  scenario.stopUs = now;
  return scenario;
}

std::string scenarioText(const PadScenario& s) {
  const DeviceDescription& pad = s.pad;
  std::string text = "pad: slots=" + std::to_string(pad.slotCount());
  int tools = 0;
  for (int n = 1; n <= 5; ++n) {
    if (pad.has(ev::key, toolCode(n))) tools = n;
  }
  text += " tools=" + std::to_string(tools);
  if (pad.hasProperty(tp::prop::semiMt)) text += " SEMI_MT";
  if (pad.hasProperty(tp::prop::buttonPad)) text += " BUTTONPAD";
  if (pad.hasProperty(tp::prop::topButtonPad)) text += " TOPBUTTONPAD";
  text += " buttons=";
  for (std::uint16_t code : {btn::left, btn::right, btn::middle, btn::zero}) {
    if (pad.has(ev::key, code)) text += touchpad_checker::codeText(ev::key, code) + ",";
  }
  text += " resolution=" + std::to_string(pad.axes[abs::x].resolution);
  if (pad.slotCount() > 0) {
    text += " initial-slot=" + std::to_string(pad.axes[abs::mtSlot].value);
    if (pad.has(ev::abs, abs::mtToolType)) text += " ABS_MT_TOOL_TYPE";
  }
  if (pad.has(ev::msc, 5)) text += " MSC_TIMESTAMP";
  const auto settingsText = [](const TouchpadSettings& t) {
    return std::string("enabled=") + (t.enabled ? "on" : "off") +
           " windowMs=" + std::to_string(t.windowMs) +
           " blockScroll=" + (t.blockScroll ? "on" : "off") +
           " blockCursor=" + (t.blockCursor ? "on" : "off");
  };
  text += "\nsettings: " + settingsText(s.settings) + "\n";
  for (const Step& step : s.steps) {
    text += timeText(step.timeUs) + " ";
    switch (step.kind) {
      case Step::Kind::key:
        text += "key kb" + std::to_string(step.keyboard) + " " + std::to_string(step.key.code) +
                " " + std::to_string(step.key.value) + "\n";
        break;
      case Step::Kind::settings:
        text += "set " + settingsText(step.settings) + "\n";
        break;
      case Step::Kind::frame:
        text += "frame:";
        for (const InputEvent& e : step.events) {
          // Every frame ends with the report, so it is left out; a frame with nothing else prints
          // as a bare "frame:".
          if (e.type == ev::syn) continue;
          // Appended piece by piece: GCC 12 at -O3 reads `" " + string` as an overlapping copy.
          text += ' ';
          text += eventText(e);
          text += ',';
        }
        text += "\n";
        break;
    }
  }
  text += timeText(s.stopUs) + " stop\n";
  return text;
}

}  // namespace touchmute::fuzz::touchpad
