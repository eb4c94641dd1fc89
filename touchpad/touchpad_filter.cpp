#include "touchpad/touchpad_filter.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "guard/typing_window.h"
#include "touchpad/contact.h"
#include "touchpad/typing_keys.h"

namespace touchmute::touchpad {

namespace {

constexpr int mtFirst = abs::mtSlot + 1;  // the first per-slot axis
constexpr int mtCount = abs::count - mtFirst;
constexpr int stCount = abs::mtSlot;  // single-touch axes: every EV_ABS code below ABS_MT_SLOT
constexpr int keyCount = 0x300;
constexpr int maxSlotless = 8;

constexpr std::array<std::uint16_t, 5> toolCodes{
    btn::toolFinger, btn::toolDoubleTap, btn::toolTripleTap, btn::toolQuadTap, btn::toolQuintTap};

int fingersOfTool(std::uint16_t code) {
  for (std::size_t i = 0; i < toolCodes.size(); ++i) {
    if (toolCodes[i] == code) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool isTouchKey(std::uint16_t code) {
  return code == btn::touch || fingersOfTool(code) > 0;
}

bool isClickButton(std::uint16_t code) {
  return code == btn::left || code == btn::right || code == btn::middle;
}

int mtIndex(std::uint16_t code) {
  return code - mtFirst;
}

// The clone of a pad with slots advertises ABS_MT_TOOL_TYPE up to MT_TOOL_PALM, so a palm mark
// always has an axis to land on.
DeviceDescription cloneOf(const DeviceDescription& pad) {
  DeviceDescription clone = pad;
  if (pad.slotCount() > 0) {
    clone.codes[ev::syn].set(ev::abs);
    clone.codes[ev::abs].set(abs::mtToolType);
    AbsAxis& tool = clone.axes[abs::mtToolType];
    if (!pad.has(ev::abs, abs::mtToolType)) tool = AbsAxis{};
    if (tool.maximum < mt_tool::palm) tool.maximum = mt_tool::palm;
  }
  return clone;
}

// One slot of the pad, and what the clone holds in it.
struct Slot {
  bool down = false;        // the pad holds a contact here
  bool idSeen = false;      // a tracking id (or data) has come for this slot
  bool lastHidden = false;  // the slot's last contact was hidden: its data stays dropped
  std::int32_t padId = -1;
  Contact live;       // the pad's contact while `down`
  bool held = false;  // the clone still shows a contact the pad has ended
  Contact heldContact;
  int restartFrames = 0;  // frames left in which a new id continues `ended`
  bool endedHeld = false;
  Contact ended;
  std::array<std::int32_t, mtCount> pad{};
  std::array<std::int32_t, mtCount> clone{};
  std::uint32_t padKnown = 0;
  std::uint32_t cloneKnown = 0;
  // This frame only.
  bool endAdded = false;      // the filter wrote an end here
  bool visibleEnded = false;  // a contact the clone showed ended here
  bool begunVisible = false;  // a visible contact began here: its axes follow at the end

  bool shows() const { return held || (down && live.visible); }
  Contact& shown() { return held ? heldContact : live; }
  bool hides() const { return down && live.hidden(); }
};

// Contacts beyond the slots, newest last.
struct SlotlessStack {
  std::array<Contact, maxSlotless> contacts{};
  int size = 0;
};

// How the contacts stand at one instant.
struct Tally {
  int visible = 0;
  bool hidden = false;
  bool held = false;
  bool allFrozen = true;

  bool rewritesKeys() const { return hidden || held; }
  bool dropsSingleTouch() const { return (hidden && visible == 0) || (visible > 0 && allFrozen); }
};

}  // namespace

struct TouchpadFilter::State {
  State(const DeviceDescription& padDescription, const TouchpadSettings& initial);

  // Keys and settings.
  void key(int keyboard, const InputEvent& event);
  void windowOpened(std::int64_t timeUs);
  void changeSettings(std::int64_t timeUs, const TouchpadSettings& next);
  bool neutral() const;
  void settleSettings();
  std::int64_t windowUs() const;

  // Frames.
  void frame(std::span<const InputEvent> events, std::vector<InputEvent>& out);
  void prescan(std::span<const InputEvent> events);
  void walk(std::span<const InputEvent> events);
  void trackingId(int slot, const InputEvent& event);
  void slotData(int slot, const InputEvent& event);
  bool endContact(int slot, const InputEvent* event);
  void beginContact(int slot, const InputEvent* event, bool cloneStale);
  void touchWithoutSlots(std::span<const InputEvent> events);
  void slotlessFollow();
  void reveal();
  void syncBegun();
  void buttons(std::span<const InputEvent> events);
  void touchKeys(std::span<const InputEvent> events, bool rewrite);
  void singleTouch(std::span<const InputEvent> events, bool drop);
  void syncSingleTouch();

  // What decides a new contact.
  bool startsHidden(const Slot* slot) const;
  bool startsTapProof() const;
  void markForPress(Contact& contact, int slot, bool slotted);
  void changeOnOpen(Contact& contact, bool toPalm, bool slotted, std::int64_t timeUs);
  void applyPending(int slot);

  // Lifts of the filter's own.
  std::optional<std::int64_t> nextDeadline() const;
  void liftDue(std::int64_t timeUs);
  void liftSlot(int slot);
  void ownFrame(std::int64_t timeUs, std::vector<InputEvent>& out);
  void stop(std::vector<InputEvent>& out);

  // State of the whole pad.
  Tally tally() const;
  int visibleCount() const { return tally().visible; }
  int fingerCount(std::uint32_t tools) const;
  int slotlessTarget(int fingers, bool touching) const;
  bool topStripTouched(std::span<const InputEvent> events);

  // Writing.
  void begin(std::vector<InputEvent>& out, std::int64_t timeUs);
  void pass(const InputEvent& event) { out->push_back(event); }
  void add(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    out->push_back(InputEvent{frameUs, type, code, value});
    changed = true;
  }
  void drop() { changed = true; }
  void selectSlot(int slot);
  void writeSlot(int slot, std::uint16_t code, std::int32_t value);
  void passSlot(int slot, const InputEvent& event);
  void dropSlotEvent();
  void flushSelect();
  void writeKey(std::uint16_t code, std::int32_t value);
  void passKey(const InputEvent& event);
  void learnKey(const InputEvent& event);
  void finish(const InputEvent* report);

  DeviceDescription clone;
  TouchpadSettings settings;
  TouchpadSettings pendingSettings;
  bool settingsPending = false;
  FilterCounters counters;
  TypingKeys typing;

  const int slotTotal;  // 0 on a pad without slots
  const bool slotted;
  const bool freezable;
  const bool buttonPad;
  const bool topButtonPad;
  const int maxTool;
  const std::int32_t topStripEnd;
  std::vector<Slot> slots;  // one for a pad without slots: the contact BTN_TOUCH makes
  SlotlessStack slotless;
  SlotlessStack heldSlotless;
  int padSlot = 0;
  int cloneSlot = 0;
  std::vector<std::int32_t> scanY;  // prescan scratch, sized once
  std::vector<std::uint8_t> scanDown;

  std::bitset<keyCount> padKeys, cloneKeys, keysSeen, swallowed;
  int padButtonsDown = 0;
  int cloneButtonsDown = 0;
  std::array<std::int32_t, stCount> padAbs{}, cloneAbs{};
  std::bitset<stCount> padAbsKnown, cloneAbsKnown;
  std::uint32_t padTools = 0;  // bit i: toolCodes[i] is down on the pad

  std::int64_t lastFrameUs = 0;
  bool anyFrame = false;
  bool stopped = false;

  // The frame being written.
  std::vector<InputEvent>* out = nullptr;
  std::size_t frameStart = 0;
  std::int64_t frameUs = 0;
  bool changed = false;
  const InputEvent* pendingSelect = nullptr;
  bool pendingSelectDropped = false;
  // Facts of the frame being decided.
  bool inWindow = false;
  bool modifier = false;
  bool swallowedDown = false;
  bool swallowPress = false;
  bool passedClick = false;
  int startVisible = 0;
  int beginsTogether = 0;
  int endFingers = 0;
  bool endTouching = false;
};

TouchpadFilter::State::State(const DeviceDescription& padDescription,
                             const TouchpadSettings& initial)
    : clone(cloneOf(padDescription)),
      settings(initial),
      slotTotal(padDescription.slotCount()),
      slotted(slotTotal > 0),
      freezable(slotTotal == 0 || padDescription.hasProperty(prop::semiMt)),
      buttonPad(padDescription.hasProperty(prop::buttonPad)),
      topButtonPad(padDescription.hasProperty(prop::topButtonPad)),
      maxTool([&] {
        int highest = 0;
        for (std::size_t i = 0; i < toolCodes.size(); ++i) {
          if (padDescription.has(ev::key, toolCodes[i])) highest = static_cast<int>(i) + 1;
        }
        return highest;
      }()),
      topStripEnd([&] {
        const AbsAxis& y = padDescription.axes[slotTotal > 0 ? abs::mtPositionY : abs::y];
        return y.minimum + 10 * (y.resolution == 0 ? 1 : y.resolution);
      }()),
      slots(static_cast<std::size_t>(std::max(slotTotal, 1))),
      scanY(slots.size()),
      scanDown(slots.size()) {
  if (slotted) {
    const std::int32_t first = padDescription.axes[abs::mtSlot].value;
    padSlot = cloneSlot = (first >= 0 && first < slotTotal) ? first : 0;
  }
}

// ---- keys and settings ----

std::int64_t TouchpadFilter::State::windowUs() const {
  return static_cast<std::int64_t>(windowNanos(settings.windowMs) / 1000u);
}

void TouchpadFilter::State::key(int keyboard, const InputEvent& event) {
  if (stopped) return;
  if (typing.key(keyboard, event, windowUs())) windowOpened(event.timeUs);
}

// Contacts the clone shows when the window opens become palms, frozen or tap-proof, with their
// ages at this moment; what that writes goes into the pad's next frame.
void TouchpadFilter::State::windowOpened(std::int64_t timeUs) {
  if (!settings.enabled || cloneButtonsDown > 0) return;
  const bool toPalm = settings.blockCursor || (settings.blockScroll && visibleCount() >= 2);
  for (Slot& slot : slots) {
    if (slot.shows()) changeOnOpen(slot.shown(), toPalm, slotted && !freezable, timeUs);
  }
  for (SlotlessStack* stack : {&slotless, &heldSlotless}) {
    for (int i = 0; i < stack->size; ++i) {
      if (stack->contacts[i].visible) changeOnOpen(stack->contacts[i], toPalm, false, timeUs);
    }
  }
}

void TouchpadFilter::State::changeOnOpen(Contact& contact, bool toPalm, bool palmable,
                                         std::int64_t timeUs) {
  if (contact.revealed) return;
  bool changes = false;
  if (toPalm && palmable) {
    changes = !contact.palm;
    contact.palm = true;
  } else if (toPalm) {
    changes = !contact.frozen && !contact.freezePending;
    if (!contact.frozen) contact.freezePending = true;
  } else if (contact.young(timeUs) && !contact.palm && !contact.frozen) {
    changes = !contact.tapProof;
    contact.tapProof = true;
  }
  if (changes && !contact.counted) {
    contact.counted = true;
    ++counters.contactsPalmed;
  }
}

void TouchpadFilter::State::changeSettings(std::int64_t, const TouchpadSettings& next) {
  if (stopped) return;
  if (!next.enabled) settings.enabled = false;  // off holds at once for what begins afterwards
  pendingSettings = next;
  settingsPending = true;
  settleSettings();
}

bool TouchpadFilter::State::neutral() const {
  if (padButtonsDown > 0 || slotless.size > 0) return false;
  return std::none_of(slots.begin(), slots.end(), [](const Slot& s) { return s.down; });
}

void TouchpadFilter::State::settleSettings() {
  if (settingsPending && neutral()) {
    settings = pendingSettings;
    settingsPending = false;
  }
}

// ---- the state of the whole pad ----

Tally TouchpadFilter::State::tally() const {
  Tally t;
  auto count = [&t](const Contact& c) {
    ++t.visible;
    if (!c.frozen) t.allFrozen = false;
  };
  for (const Slot& slot : slots) {
    if (slot.held) {
      t.held = true;
      count(slot.heldContact);
    }
    if (!slot.down) continue;
    if (slot.live.visible) {
      count(slot.live);
    } else {
      t.hidden = true;
    }
  }
  for (int i = 0; i < slotless.size; ++i) {
    if (slotless.contacts[i].visible) {
      count(slotless.contacts[i]);
    } else {
      t.hidden = true;
    }
  }
  for (int i = 0; i < heldSlotless.size; ++i) {
    t.held = true;
    count(heldSlotless.contacts[i]);
  }
  return t;
}

int TouchpadFilter::State::fingerCount(std::uint32_t tools) const {
  int fingers = 0;
  for (std::size_t i = 0; i < toolCodes.size(); ++i) {
    if ((tools >> i) & 1u) fingers = static_cast<int>(i) + 1;
  }
  return fingers;
}

int TouchpadFilter::State::slotlessTarget(int fingers, bool touching) const {
  if (!slotted && !touching) return 0;
  return std::clamp(fingers - std::max(slotTotal, 1), 0, maxSlotless);
}

// ---- writing ----

void TouchpadFilter::State::begin(std::vector<InputEvent>& output, std::int64_t timeUs) {
  out = &output;
  frameStart = output.size();
  frameUs = timeUs;
  changed = false;
  pendingSelect = nullptr;
  pendingSelectDropped = false;
}

void TouchpadFilter::State::selectSlot(int slot) {
  if (pendingSelect != nullptr && pendingSelect->value == slot) {
    pass(*pendingSelect);
    pendingSelect = nullptr;
    cloneSlot = slot;
    return;
  }
  if (cloneSlot != slot) {
    add(ev::abs, abs::mtSlot, slot);
    cloneSlot = slot;
  }
}

void TouchpadFilter::State::writeSlot(int slot, std::uint16_t code, std::int32_t value) {
  selectSlot(slot);
  add(ev::abs, code, value);
  if (code != abs::mtTrackingId) {
    Slot& s = slots[static_cast<std::size_t>(slot)];
    s.clone[static_cast<std::size_t>(mtIndex(code))] = value;
    s.cloneKnown |= 1u << mtIndex(code);
  }
}

void TouchpadFilter::State::passSlot(int slot, const InputEvent& event) {
  selectSlot(slot);
  pass(event);
  if (event.code != abs::mtTrackingId) {
    Slot& s = slots[static_cast<std::size_t>(slot)];
    s.clone[static_cast<std::size_t>(mtIndex(event.code))] = event.value;
    s.cloneKnown |= 1u << mtIndex(event.code);
  }
}

void TouchpadFilter::State::dropSlotEvent() {
  if (pendingSelect != nullptr) pendingSelectDropped = true;
  drop();
}

// The pad's own slot selection passes unless all the data it selected was dropped.
void TouchpadFilter::State::flushSelect() {
  if (pendingSelect == nullptr) return;
  if (pendingSelectDropped) {
    drop();
  } else {
    pass(*pendingSelect);
    cloneSlot = pendingSelect->value;
  }
  pendingSelect = nullptr;
}

void TouchpadFilter::State::writeKey(std::uint16_t code, std::int32_t value) {
  add(ev::key, code, value);
  if (!isTouchKey(code) && cloneKeys.test(code) != (value != 0)) {
    cloneButtonsDown += value != 0 ? 1 : -1;
  }
  cloneKeys.set(code, value != 0);
}

void TouchpadFilter::State::passKey(const InputEvent& event) {
  pass(event);
  if (!isTouchKey(event.code) && cloneKeys.test(event.code) != (event.value != 0)) {
    cloneButtonsDown += event.value != 0 ? 1 : -1;
  }
  cloneKeys.set(event.code, event.value != 0);
}

// The pad's state of a key, and on its first event what the pad and the clone held before it:
// a key whose first event is a release was down from the start on both.
void TouchpadFilter::State::learnKey(const InputEvent& event) {
  const std::uint16_t code = event.code;
  if (!keysSeen.test(code)) {
    keysSeen.set(code);
    const bool before = event.value == 0 || event.value == 2;
    padKeys.set(code, before);
    if (before && !isTouchKey(code)) {
      ++padButtonsDown;
      ++cloneButtonsDown;
    }
    cloneKeys.set(code, before);
  }
  const bool down = event.value != 0;
  if (!isTouchKey(code) && padKeys.test(code) != down) padButtonsDown += down ? 1 : -1;
  padKeys.set(code, down);
  if (const int fingers = fingersOfTool(code); fingers > 0) {
    const std::uint32_t bit = 1u << (fingers - 1);
    padTools = down ? (padTools | bit) : (padTools & ~bit);
  }
}

// An unchanged frame goes out exactly as it came; a changed one left with nothing to say is not
// written at all.
void TouchpadFilter::State::finish(const InputEvent* report) {
  std::vector<InputEvent>& o = *out;
  if (!changed) return;
  const bool empty =
      std::all_of(o.begin() + static_cast<std::ptrdiff_t>(frameStart), o.end(),
                  [](const InputEvent& e) { return e.type == ev::syn || e.type == ev::msc; });
  if (empty) {
    o.resize(frameStart);
    return;
  }
  o.push_back(report != nullptr ? *report : InputEvent{frameUs, ev::syn, syn::report, 0});
  ++counters.framesOut;
}

// ---- a frame ----

void TouchpadFilter::State::frame(std::span<const InputEvent> events,
                                  std::vector<InputEvent>& output) {
  if (stopped || events.empty()) return;
  const InputEvent& last = events.back();
  const bool hasReport = last.type == ev::syn && last.code == syn::report;
  const std::span<const InputEvent> body = hasReport ? events.first(events.size() - 1) : events;
  ++counters.framesIn;
  lastFrameUs = last.timeUs;
  anyFrame = true;
  begin(output, last.timeUs);
  for (Slot& slot : slots) {
    slot.endAdded = slot.visibleEnded = slot.begunVisible = false;
  }

  const Tally start = tally();
  startVisible = start.visible;
  inWindow = settings.enabled && typing.windowOpen(frameUs);
  modifier = typing.modifierHeld();
  swallowedDown = swallowed.any();
  prescan(body);

  for (std::size_t i = 0; i < slots.size(); ++i) applyPending(static_cast<int>(i));
  for (SlotlessStack* stack : {&slotless, &heldSlotless}) {
    for (int i = 0; i < stack->size; ++i) {
      Contact& c = stack->contacts[static_cast<std::size_t>(i)];
      c.frozen = c.frozen || c.freezePending;
      c.freezePending = false;
    }
  }
  if (swallowPress) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      Slot& slot = slots[i];
      if (slot.shows()) markForPress(slot.shown(), static_cast<int>(i), slotted);
    }
    for (SlotlessStack* stack : {&slotless, &heldSlotless}) {
      for (int i = 0; i < stack->size; ++i) {
        if (stack->contacts[i].visible) markForPress(stack->contacts[i], -1, false);
      }
    }
  }
  // Held ends and frozen contacts no longer young, including those frozen just now.
  liftDue(frameUs);

  walk(body);
  flushSelect();
  if (!slotted) touchWithoutSlots(body);
  slotlessFollow();
  for (Slot& slot : slots) {
    if (slot.restartFrames > 0) --slot.restartFrames;
  }
  if (passedClick && buttonPad && settings.enabled) reveal();
  syncBegun();

  const Tally end = tally();
  singleTouch(body, start.dropsSingleTouch() || end.dropsSingleTouch());
  if (freezable && !end.dropsSingleTouch()) syncSingleTouch();
  buttons(body);
  touchKeys(body, start.rewritesKeys() || end.rewritesKeys());
  if (!changed) {
    output.resize(frameStart);
    output.insert(output.end(), events.begin(), events.end());
    ++counters.framesOut;
  } else {
    finish(hasReport ? &last : nullptr);
  }
  settleSettings();
}

// What the frame as a whole says before any of it is written: the finger count at its end, how
// many contacts begin in it, and whether its click is swallowed.
void TouchpadFilter::State::prescan(std::span<const InputEvent> events) {
  std::uint32_t tools = padTools;
  bool touching = padKeys.test(btn::touch);
  bool clickPress = false;
  int begins = 0;
  for (const InputEvent& e : events) {
    if (e.type == ev::key) {
      if (const int fingers = fingersOfTool(e.code); fingers > 0) {
        const std::uint32_t bit = 1u << (fingers - 1);
        tools = e.value != 0 ? (tools | bit) : (tools & ~bit);
      } else if (e.code == btn::touch) {
        if (!slotted && e.value != 0 && !touching) ++begins;
        touching = e.value != 0;
      } else if (isClickButton(e.code) && e.value == 1 && !swallowed.test(e.code)) {
        clickPress = true;
      }
    } else if (slotted && e.type == ev::abs && e.code == abs::mtTrackingId && e.value >= 0) {
      ++begins;
    }
  }
  endFingers = fingerCount(tools);
  endTouching = touching;
  beginsTogether = begins + std::max(0, slotlessTarget(endFingers, endTouching) - slotless.size);
  const bool exempt = clickPress && topButtonPad && topStripTouched(events);
  swallowPress = clickPress && inWindow && !modifier && !exempt;
  passedClick = clickPress && !swallowPress;
}

// Some contact, hidden or not, lies in the top 10 mm at the end of the frame: the trackpoint's
// buttons sit there.
bool TouchpadFilter::State::topStripTouched(std::span<const InputEvent> events) {
  if (!slotted) {
    bool touching = padKeys.test(btn::touch);
    std::int32_t y = padAbs[abs::y];
    bool known = padAbsKnown.test(abs::y);
    for (const InputEvent& e : events) {
      if (e.type == ev::key && e.code == btn::touch) touching = e.value != 0;
      if (e.type == ev::abs && e.code == abs::y) {
        y = e.value;
        known = true;
      }
    }
    return touching && known && y < topStripEnd;
  }
  const std::uint32_t yBit = 1u << mtIndex(abs::mtPositionY);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const bool known = (slots[i].padKnown & yBit) != 0;
    scanY[i] =
        known ? slots[i].pad[static_cast<std::size_t>(mtIndex(abs::mtPositionY))] : topStripEnd;
    scanDown[i] = slots[i].down ? 1 : 0;
  }
  int slot = padSlot;
  for (const InputEvent& e : events) {
    if (e.type != ev::abs) continue;
    if (e.code == abs::mtSlot) slot = e.value;
    if (slot < 0 || slot >= slotTotal) continue;
    if (e.code == abs::mtTrackingId) scanDown[static_cast<std::size_t>(slot)] = e.value >= 0;
    if (e.code == abs::mtPositionY) scanY[static_cast<std::size_t>(slot)] = e.value;
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (scanDown[i] && scanY[i] < topStripEnd) return true;
  }
  return false;
}

void TouchpadFilter::State::walk(std::span<const InputEvent> events) {
  for (const InputEvent& e : events) {
    if (e.type == ev::abs && e.code >= abs::mtSlot) {
      if (!slotted) {
        drop();  // no slots to put it in
        continue;
      }
      if (e.code == abs::mtSlot) {
        flushSelect();
        if (e.value >= 0 && e.value < slotTotal) {
          padSlot = e.value;
          pendingSelect = &e;
          pendingSelectDropped = false;
        } else {
          padSlot = -1;
          drop();
        }
        continue;
      }
      if (padSlot < 0) {
        drop();
      } else if (e.code == abs::mtTrackingId) {
        trackingId(padSlot, e);
      } else {
        slotData(padSlot, e);
      }
      continue;
    }
    if (e.type == ev::abs || e.type == ev::key) continue;  // decided after the contacts
    pass(e);
  }
}

void TouchpadFilter::State::trackingId(int index, const InputEvent& e) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  if (e.value >= 0) {
    const bool stale = slot.down && endContact(index, nullptr);
    beginContact(index, &e, stale);
    return;
  }
  if (slot.down) {
    endContact(index, &e);
  } else if (!slot.idSeen) {
    // A contact from before the first event ends: the clone held it too.
    slot.idSeen = true;
    ++counters.contactsSeen;
    passSlot(index, e);
  } else if (slot.held || slot.lastHidden) {
    dropSlotEvent();
  } else {
    passSlot(index, e);
  }
}

void TouchpadFilter::State::slotData(int index, const InputEvent& e) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  const int i = mtIndex(e.code);
  slot.pad[static_cast<std::size_t>(i)] = e.value;
  slot.padKnown |= 1u << i;
  if (!slot.idSeen && !slot.down) {
    // Data before any tracking id: a contact down since before the first event, shown as is.
    slot.idSeen = true;
    slot.down = true;
    slot.live = Contact{};
    slot.live.beganUs = longAgoUs;
    slot.live.visible = true;
    ++counters.contactsSeen;
  }
  if (!slot.down) {
    if (slot.held || slot.lastHidden) {
      dropSlotEvent();
    } else {
      passSlot(index, e);
    }
    return;
  }
  const Contact& c = slot.live;
  if (c.hidden() || c.frozen || (e.code == abs::mtToolType && c.palm)) {
    dropSlotEvent();
    return;
  }
  passSlot(index, e);
}

// Ends the slot's contact on the pad; `event` is its -1, or null when a new id replaces it.
// Returns true when the clone still shows the ended contact, for the new id to replace.
bool TouchpadFilter::State::endContact(int index, const InputEvent* event) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  const Contact c = slot.live;
  slot.down = false;
  slot.ended = c;
  slot.endedHeld = false;
  slot.restartFrames = endFingers > slotTotal && slotted ? 3 : 0;
  if (c.hidden()) {
    slot.lastHidden = true;
    if (event != nullptr) dropSlotEvent();
    return false;
  }
  slot.lastHidden = false;
  if (c.endHeldAt(frameUs)) {
    slot.held = true;
    slot.heldContact = c;
    slot.endedHeld = true;
    if (event != nullptr) dropSlotEvent();
    return false;
  }
  slot.visibleEnded = true;
  if (event == nullptr) return true;
  passSlot(index, *event);
  return false;
}

bool TouchpadFilter::State::startsHidden(const Slot* slot) const {
  if (slot != nullptr && (slot->held || slot->endAdded)) return true;
  if (!settings.enabled) return false;
  if (swallowedDown) return true;  // the drag of a swallowed click
  if (!inWindow || modifier) return false;
  if (settings.blockCursor) return true;
  return settings.blockScroll && (startVisible > 0 || beginsTogether >= 2);
}

bool TouchpadFilter::State::startsTapProof() const {
  return settings.enabled && inWindow && !modifier;
}

void TouchpadFilter::State::beginContact(int index, const InputEvent* event, bool stale) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  ++counters.contactsSeen;
  slot.idSeen = true;
  slot.down = true;
  if (event != nullptr) slot.padId = event->value;
  const bool restart =
      slotted && slot.restartFrames > 0 && endFingers > slotTotal && !slot.endAdded;
  if (restart) {
    // The pad renumbered a finger while it had more than it has slots: the same finger goes on.
    slot.restartFrames = 0;
    if (slot.ended.hidden()) {
      slot.live = slot.ended;
      slot.lastHidden = true;
      ++counters.contactsHidden;
      if (event != nullptr) dropSlotEvent();
      return;
    }
    if (slot.held && slot.endedHeld) {
      slot.held = false;
      slot.live = slot.heldContact;
      if (event != nullptr) dropSlotEvent();
      return;
    }
    slot.live = slot.ended;
    slot.lastHidden = false;
    if (event != nullptr) passSlot(index, *event);
    slot.begunVisible = true;
    return;
  }
  Contact c;
  c.beganUs = frameUs;
  if (startsHidden(&slot)) {
    slot.live = c;
    slot.lastHidden = true;
    ++counters.contactsHidden;
    if (stale) {
      writeSlot(index, abs::mtTrackingId, -1);
      slot.endAdded = true;
    }
    if (event != nullptr) dropSlotEvent();
    return;
  }
  c.visible = true;
  c.tapProof = startsTapProof();
  slot.live = c;
  slot.lastHidden = false;
  if (event != nullptr) passSlot(index, *event);
  slot.begunVisible = true;
  if (swallowPress) markForPress(slot.live, index, slotted);
}

// A swallowed press makes a palm of a contact the clone shows, or freezes it where a palm
// means nothing.
void TouchpadFilter::State::markForPress(Contact& contact, int index, bool inSlot) {
  if (contact.revealed) return;
  bool changes = false;
  if (inSlot && !freezable) {
    changes = !contact.palm;
    contact.palm = true;
    if (!contact.palmWritten) {
      writeSlot(index, abs::mtToolType, mt_tool::palm);
      contact.palmWritten = true;
    }
  } else {
    changes = !contact.frozen;
    contact.frozen = true;
    contact.freezePending = false;
  }
  if (changes && !contact.counted) {
    contact.counted = true;
    ++counters.contactsPalmed;
  }
}

// What a window decided since the last frame reaches the clone now.
void TouchpadFilter::State::applyPending(int index) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  if (!slot.shows()) return;
  Contact& c = slot.shown();
  if (c.palm && !c.palmWritten) {
    writeSlot(index, abs::mtToolType, mt_tool::palm);
    c.palmWritten = true;
  }
  c.frozen = c.frozen || c.freezePending;
  c.freezePending = false;
}

// On a pad without slots the one contact is made by BTN_TOUCH.
void TouchpadFilter::State::touchWithoutSlots(std::span<const InputEvent> events) {
  Slot& slot = slots[0];
  for (const InputEvent& e : events) {
    if (e.type != ev::key || e.code != btn::touch) continue;
    if (e.value != 0 && !slot.down) {
      beginContact(0, nullptr, false);
    } else if (e.value == 0 && slot.down) {
      endContact(0, nullptr);
    } else if (e.value == 0 && !keysSeen.test(btn::touch) && !slot.idSeen) {
      slot.idSeen = true;  // a contact from before the first event ends
      ++counters.contactsSeen;
    }
  }
}

// Slotless contacts follow the finger count: each rise begins one, each fall ends the newest.
void TouchpadFilter::State::slotlessFollow() {
  const int target = slotlessTarget(endFingers, endTouching);
  while (slotless.size > target) {
    const Contact c = slotless.contacts[static_cast<std::size_t>(--slotless.size)];
    if (c.visible && c.endHeldAt(frameUs) && heldSlotless.size < maxSlotless) {
      heldSlotless.contacts[static_cast<std::size_t>(heldSlotless.size++)] = c;
    }
  }
  bool slottedDown = false;
  bool slottedAllHidden = true;
  for (const Slot& slot : slots) {
    if (!slot.down) continue;
    slottedDown = true;
    if (slot.live.visible) slottedAllHidden = false;
  }
  while (slotless.size < target) {
    Contact c;
    c.beganUs = frameUs;
    ++counters.contactsSeen;
    if (startsHidden(nullptr) || (slottedDown && slottedAllHidden)) {
      ++counters.contactsHidden;
    } else {
      c.visible = true;
      c.tapProof = startsTapProof();
      if (swallowPress) markForPress(c, -1, false);
    }
    slotless.contacts[static_cast<std::size_t>(slotless.size++)] = c;
  }
}

// A click that passes on a clickpad needs a finger libinput can see, or libinput holds the
// click back; the press itself ends any tap, so showing the hidden contacts now makes none.
void TouchpadFilter::State::reveal() {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.down || slot.live.visible || slot.live.liftedEarly || slot.held ||
        slot.visibleEnded || slot.endAdded) {
      continue;
    }
    Contact& c = slot.live;
    c.visible = true;
    c.revealed = true;
    c.palm = c.frozen = c.tapProof = false;
    slot.lastHidden = false;
    slot.begunVisible = true;  // brings the single-touch axes on a pad where contacts freeze
    if (!slotted) continue;
    const int index = static_cast<int>(i);
    writeSlot(index, abs::mtTrackingId, slot.padId);
    for (int code = 0; code < mtCount; ++code) {
      const auto u = static_cast<std::uint16_t>(mtFirst + code);
      if (u == abs::mtTrackingId || u == abs::mtToolType) continue;
      if ((slot.padKnown >> code) & 1u)
        writeSlot(index, u, slot.pad[static_cast<std::size_t>(code)]);
    }
    const int tool = mtIndex(abs::mtToolType);
    const std::int32_t padTool = ((slot.padKnown >> tool) & 1u) != 0
                                     ? slot.pad[static_cast<std::size_t>(tool)]
                                     : mt_tool::finger;
    if (((slot.padKnown | slot.cloneKnown) >> tool) & 1u) {
      writeSlot(index, abs::mtToolType, padTool);
    }
  }
  for (int i = 0; i < slotless.size; ++i) {
    Contact& c = slotless.contacts[i];
    if (c.visible || c.liftedEarly) continue;
    c.visible = true;
    c.revealed = true;
    c.tapProof = c.frozen = false;
  }
}

// A contact that begins on the clone gets every slot value the clone holds differently, and the
// pad's own tool type in place of a palm mark the slot kept.
void TouchpadFilter::State::syncBegun() {
  if (!slotted) return;
  const int tool = mtIndex(abs::mtToolType);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.begunVisible || !slot.down || !slot.live.visible) continue;
    const int index = static_cast<int>(i);
    for (int code = 0; code < mtCount; ++code) {
      const auto u = static_cast<std::uint16_t>(mtFirst + code);
      if (u == abs::mtTrackingId || (u == abs::mtToolType && slot.live.palm)) continue;
      const bool padKnows = ((slot.padKnown >> code) & 1u) != 0;
      const bool cloneKnows = ((slot.cloneKnown >> code) & 1u) != 0;
      std::int32_t want = slot.pad[static_cast<std::size_t>(code)];
      if (code == tool && !padKnows) {
        if (!cloneKnows) continue;
        want = mt_tool::finger;
      } else if (!padKnows) {
        continue;
      }
      if (!cloneKnows || slot.clone[static_cast<std::size_t>(code)] != want) {
        writeSlot(index, u, want);
      }
    }
  }
}

void TouchpadFilter::State::singleTouch(std::span<const InputEvent> events, bool dropAll) {
  for (const InputEvent& e : events) {
    if (e.type != ev::abs || e.code >= abs::mtSlot) continue;
    padAbs[e.code] = e.value;
    padAbsKnown.set(e.code);
    if (dropAll) {
      drop();
      continue;
    }
    pass(e);
    cloneAbs[e.code] = e.value;
    cloneAbsKnown.set(e.code);
  }
}

// On a pad where contacts freeze, a contact shown anew brings the single-touch axes with it.
void TouchpadFilter::State::syncSingleTouch() {
  bool begun = false;
  for (const Slot& slot : slots)
    begun = begun || (slot.begunVisible && slot.down && slot.live.visible);
  if (!begun) return;
  for (std::uint16_t code = 0; code < stCount; ++code) {
    if (!padAbsKnown.test(code)) continue;
    if (cloneAbsKnown.test(code) && cloneAbs[code] == padAbs[code]) continue;
    add(ev::abs, code, padAbs[code]);
    cloneAbs[code] = padAbs[code];
    cloneAbsKnown.set(code);
  }
}

void TouchpadFilter::State::buttons(std::span<const InputEvent> events) {
  for (const InputEvent& e : events) {
    if (e.type != ev::key || isTouchKey(e.code)) continue;
    learnKey(e);
    if (e.value == 1) ++counters.pressesSeen;
    if (swallowed.test(e.code)) {
      if (e.value == 0) swallowed.reset(e.code);
      drop();
      continue;
    }
    if (e.value == 1 && isClickButton(e.code) && swallowPress) {
      swallowed.set(e.code);
      ++counters.pressesSwallowed;
      drop();
      continue;
    }
    passKey(e);
  }
}

// BTN_TOUCH and BTN_TOOL_*: the pad's own while the clone shows what the pad has; rewritten to
// the contacts the clone shows while some are hidden or held.
void TouchpadFilter::State::touchKeys(std::span<const InputEvent> events, bool rewrite) {
  for (const InputEvent& e : events) {
    if (e.type != ev::key || !isTouchKey(e.code)) continue;
    learnKey(e);
    if (rewrite) {
      drop();
    } else {
      passKey(e);
    }
  }
  if (rewrite) {
    const int visible = visibleCount();
    const int tool = std::min(visible, maxTool);
    if (cloneKeys.test(btn::touch) != (visible > 0)) writeKey(btn::touch, visible > 0 ? 1 : 0);
    for (std::size_t i = 0; i < toolCodes.size(); ++i) {
      const bool want = static_cast<int>(i) + 1 == tool;
      if (cloneKeys.test(toolCodes[i]) != want) writeKey(toolCodes[i], want ? 1 : 0);
    }
    return;
  }
  // Whatever the clone still lacks of the pad's state, after frames that rewrote it.
  for (std::uint16_t code :
       {btn::touch, toolCodes[0], toolCodes[1], toolCodes[2], toolCodes[3], toolCodes[4]}) {
    if (keysSeen.test(code) && cloneKeys.test(code) != padKeys.test(code)) {
      writeKey(code, padKeys.test(code) ? 1 : 0);
    }
  }
}

// ---- lifts of the filter's own ----

std::optional<std::int64_t> TouchpadFilter::State::nextDeadline() const {
  std::optional<std::int64_t> next;
  auto consider = [&next](const Contact& c) {
    if (!next || c.matureUs() < *next) next = c.matureUs();
  };
  for (const Slot& slot : slots) {
    if (slot.held) consider(slot.heldContact);
    if (slot.down && slot.live.visible && slot.live.frozen) consider(slot.live);
  }
  for (int i = 0; i < slotless.size; ++i) {
    const Contact& c = slotless.contacts[i];
    if (c.visible && c.frozen) consider(c);
  }
  for (int i = 0; i < heldSlotless.size; ++i) consider(heldSlotless.contacts[i]);
  return next;
}

// Lifts whatever has stopped being young: held ends, and frozen contacts still down.
void TouchpadFilter::State::liftDue(std::int64_t timeUs) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    const bool heldDue = slot.held && !slot.heldContact.young(timeUs);
    const bool frozenDue =
        slot.down && slot.live.visible && slot.live.frozen && !slot.live.young(timeUs);
    if (heldDue || frozenDue) liftSlot(static_cast<int>(i));
  }
  for (int i = 0; i < slotless.size; ++i) {
    Contact& c = slotless.contacts[i];
    if (c.visible && c.frozen && !c.young(timeUs)) {
      c.visible = false;
      c.liftedEarly = true;
    }
  }
  int kept = 0;
  for (int i = 0; i < heldSlotless.size; ++i) {
    if (heldSlotless.contacts[i].young(timeUs)) {
      heldSlotless.contacts[static_cast<std::size_t>(kept++)] = heldSlotless.contacts[i];
    }
  }
  heldSlotless.size = kept;
}

// Ends what the clone shows in a slot: a held end, or a frozen contact whose rest is hidden.
void TouchpadFilter::State::liftSlot(int index) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  if (slot.held) {
    slot.held = false;
  } else {
    slot.live.visible = false;
    slot.live.liftedEarly = true;
  }
  slot.endAdded = true;
  if (slotted) writeSlot(index, abs::mtTrackingId, -1);
}

void TouchpadFilter::State::ownFrame(std::int64_t timeUs, std::vector<InputEvent>& output) {
  begin(output, timeUs);
  for (Slot& slot : slots) slot.endAdded = false;
  const Tally start = tally();
  liftDue(timeUs);
  const Tally end = tally();
  touchKeys({}, start.rewritesKeys() || end.rewritesKeys());
  finish(nullptr);
}

// The stop: palms and releases in one frame, then the lifts, late enough that none is a tap.
void TouchpadFilter::State::stop(std::vector<InputEvent>& output) {
  if (stopped) return;
  stopped = true;
  if (!anyFrame) return;
  begin(output, lastFrameUs);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.shows() || !slotted || freezable) continue;
    Contact& c = slot.shown();
    const int tool = mtIndex(abs::mtToolType);
    const bool marked = ((slot.cloneKnown >> tool) & 1u) != 0 &&
                        slot.clone[static_cast<std::size_t>(tool)] == mt_tool::palm;
    if (!marked) writeSlot(static_cast<int>(i), abs::mtToolType, mt_tool::palm);
    c.palm = c.palmWritten = true;
  }
  for (int code = 0; code < keyCount; ++code) {
    const auto u = static_cast<std::uint16_t>(code);
    if (cloneKeys.test(u) && !isTouchKey(u)) writeKey(u, 0);
  }
  finish(nullptr);

  std::int64_t liftUs = lastFrameUs;
  auto late = [&](const Contact& c) {
    if (!c.palm && c.young(lastFrameUs)) liftUs = std::max(liftUs, c.matureUs());
  };
  for (Slot& slot : slots) {
    if (slot.shows()) late(slot.shown());
  }
  for (int i = 0; i < slotless.size; ++i) {
    if (slotless.contacts[i].visible) late(slotless.contacts[i]);
  }
  for (int i = 0; i < heldSlotless.size; ++i) late(heldSlotless.contacts[i]);
  begin(output, liftUs);
  bool shownAny = slotless.size > 0 || heldSlotless.size > 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.shows()) continue;
    shownAny = true;
    if (slotted) writeSlot(static_cast<int>(i), abs::mtTrackingId, -1);
    slot.held = false;
    slot.live.visible = false;
    changed = true;
  }
  slotless.size = 0;
  heldSlotless.size = 0;
  // A key never seen since the start is down on the clone if a contact was shown all along.
  for (std::uint16_t code :
       {btn::touch, toolCodes[0], toolCodes[1], toolCodes[2], toolCodes[3], toolCodes[4]}) {
    const bool mayBeDown = !keysSeen.test(code) && shownAny && clone.has(ev::key, code);
    if (cloneKeys.test(code) || mayBeDown) writeKey(code, 0);
  }
  finish(nullptr);
}

// ---- the interface ----

TouchpadFilter::TouchpadFilter(const DeviceDescription& pad, const TouchpadSettings& settings)
    : state_(std::make_unique<State>(pad, settings)) {}

TouchpadFilter::~TouchpadFilter() = default;

void TouchpadFilter::key(int keyboard, const InputEvent& event) {
  state_->key(keyboard, event);
}

void TouchpadFilter::frame(std::span<const InputEvent> events, std::vector<InputEvent>& out) {
  state_->frame(events, out);
}

std::optional<std::int64_t> TouchpadFilter::nextDeadlineUs() const {
  if (state_->stopped) return std::nullopt;
  return state_->nextDeadline();
}

void TouchpadFilter::advanceTo(std::int64_t timeUs, std::vector<InputEvent>& out) {
  if (state_->stopped) return;
  for (auto due = state_->nextDeadline(); due && *due < timeUs; due = state_->nextDeadline()) {
    state_->ownFrame(*due, out);
  }
}

void TouchpadFilter::changeSettings(std::int64_t timeUs, const TouchpadSettings& settings) {
  state_->changeSettings(timeUs, settings);
}

void TouchpadFilter::stop(std::vector<InputEvent>& out) {
  state_->stop(out);
}

const DeviceDescription& TouchpadFilter::cloneDescription() const {
  return state_->clone;
}

const FilterCounters& TouchpadFilter::counters() const {
  return state_->counters;
}

}  // namespace touchmute::touchpad
