// The touchpad filter's state and the steps of its decision, shared by the files that make it
// up: the pad's slots and what the clone holds in each, the contacts beyond the slots, the
// keyboards, and the frame being written. Only the filter's own files include it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "touchpad/contact.h"
#include "touchpad/touchpad_filter.h"
#include "touchpad/typing_keys.h"

namespace touchmute::touchpad {

namespace filtering {

inline constexpr int mtFirst = abs::mtSlot + 1;  // the first per-slot axis
inline constexpr int mtCount = abs::count - mtFirst;
// Single-touch axes: every EV_ABS code below ABS_MT_SLOT.
inline constexpr int stCount = abs::mtSlot;
inline constexpr int keyCount = 0x300;
inline constexpr int maxSlotless = 8;
// Pads have ten slots at most; a description claiming more is not believed past this.
inline constexpr int maxSlots = 64;

// Codes past their type's range mean nothing to the kernel: they pass untouched.
inline bool outOfRange(const InputEvent& e) {
  return (e.type == ev::abs && e.code >= abs::count) || (e.type == ev::key && e.code >= 0x300);
}

inline constexpr std::array<std::uint16_t, 5> toolCodes{
    btn::toolFinger, btn::toolDoubleTap, btn::toolTripleTap, btn::toolQuadTap, btn::toolQuintTap};

inline int fingersOfTool(std::uint16_t code) {
  for (std::size_t i = 0; i < toolCodes.size(); ++i) {
    if (toolCodes[i] == code) return static_cast<int>(i) + 1;
  }
  return 0;
}

inline bool isTouchKey(std::uint16_t code) {
  return code == btn::touch || fingersOfTool(code) > 0;
}

inline bool isClickButton(std::uint16_t code) {
  return code == btn::left || code == btn::right || code == btn::middle;
}

inline int mtIndex(std::uint16_t code) {
  return code - mtFirst;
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
};

// Contacts beyond the slots, newest last.
struct SlotlessStack {
  std::array<Contact, maxSlotless> contacts{};
  int size = 0;
};

// Frames of motion alone (no id, no tool type, no key) while every contact is plain: they pass
// exactly while all are shown, and leave nothing while all are hidden.
enum class Quiet { no, allShown, allHidden };

// How the contacts stand at one instant.
struct Tally {
  int visible = 0;
  bool hidden = false;
  bool held = false;
  bool allFrozen = true;

  bool rewritesKeys() const { return hidden || held; }
  bool dropsSingleTouch() const { return (hidden && visible == 0) || (visible > 0 && allFrozen); }
};

}  // namespace filtering

struct TouchpadFilter::State {
  using Slot = filtering::Slot;
  using SlotlessStack = filtering::SlotlessStack;
  using Tally = filtering::Tally;
  using Quiet = filtering::Quiet;

  State(const DeviceDescription& padDescription, const TouchpadSettings& initial);

  // Keys and settings.
  void key(int keyboard, const InputEvent& event);
  void openWindow(std::int64_t timeUs, std::int64_t lengthUs);
  void windowOpened(std::int64_t timeUs);
  void changeSettings(std::int64_t timeUs, const TouchpadSettings& next);
  bool neutral() const;
  void settleSettings();
  std::int64_t windowUs() const;

  // Frames.
  void frame(std::span<const InputEvent> events, std::vector<InputEvent>& out);
  bool quietFrame(std::span<const InputEvent> events, std::vector<InputEvent>& out);
  Quiet quietNow() const;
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
  bool padKeyKnown(std::uint16_t code) const;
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
  std::int64_t slotlessMatureUs() const;
  std::int64_t cloneCountMatureUs() const;
  void followCloneCount(std::int64_t timeUs);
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
  // When each finger the clone's count shows beyond the slots began on the clone, oldest first.
  // A finger revealed in the frame another one ends takes the place of the one that ended
  // without a change of the count, and a revealed slot contact raises the count beyond the slots:
  // read from the clone alone, such a place is as young as its own rise, whatever the age of the
  // finger in it. Lifts that lower the count wait for these dates as well as for the fingers'
  // own ages.
  std::array<std::int64_t, filtering::maxSlotless> cloneCountRisenUs{};
  int cloneCountBeyond = 0;
  int padSlot = 0;
  int cloneSlot = 0;
  std::vector<std::int32_t> scanY;  // prescan scratch, sized once
  std::vector<std::uint8_t> scanDown;

  std::bitset<filtering::keyCount> padKeys, cloneKeys, keysSeen, swallowed;
  std::bitset<filtering::keyCount>
      cloneKeysWritten;  // the clone's state of these is the filter's own
  int padButtonsDown = 0;
  int cloneButtonsDown = 0;
  std::array<std::int32_t, filtering::stCount> padAbs{}, cloneAbs{};
  std::bitset<filtering::stCount> padAbsKnown, cloneAbsKnown;
  // After a live start, until a contact is shown: the single-touch axes the clone holds
  // differently from the pad go out with that contact.
  bool singleTouchSeedPending = false;
  std::uint32_t padTools = 0;  // bit i: filtering::toolCodes[i] is down on the pad

  std::int64_t lastFrameUs = 0;
  std::int64_t lastOwnFrameUs = longAgoUs;
  bool anyFrame = false;
  bool stopped = false;
  // Whether frames of motion alone may take the quiet path; worked out again after anything
  // else happened.
  Quiet quiet = Quiet::no;
  bool quietKnown = false;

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
  bool slotlessBegunVisible = false;  // a contact beyond the slots began visible or was revealed
};

}  // namespace touchmute::touchpad
