// The trackpad seizer over the simulated HID system: which devices it holds, when it opens and
// closes them, in what order, and the lines it logs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"
#include "tests/unit/forwarding_hid.h"

namespace touchmute::testing {
namespace {

using sim::HidDeviceId;
using Lines = std::vector<std::string>;

// Passes every call on to the simulated HID system and notes the opens and closes, by device;
// it can also hide the devices' product and page, or make every device report a given
// "Built-In".
class HidRecorder final : public ForwardingHid {
 public:
  explicit HidRecorder(sim::SimHidSystem& hid) : ForwardingHid(hid), hid_(hid) {}

  std::int32_t deviceOpen(HidDevice* device, std::uint32_t options) override {
    calls.push_back("open " + name(device) + " " + std::to_string(options));
    return ForwardingHid::deviceOpen(device, options);
  }
  std::int32_t deviceClose(HidDevice* device, std::uint32_t options) override {
    calls.push_back("close " + name(device) + " " + std::to_string(options));
    return ForwardingHid::deviceClose(device, options);
  }
  void readDeviceProperty(HidDevice* device, std::string_view key, HidProperty& into) override {
    if (key == "Built-In" && builtIn) {
      into = *builtIn;
      return;
    }
    if (hideProperties && key != "Built-In") {
      into = HidProperty{};
      return;
    }
    ForwardingHid::readDeviceProperty(device, key, into);
  }

  int checkAccess(std::uint32_t requestType) override {
    ++accessChecks;
    return ForwardingHid::checkAccess(requestType);
  }

  Lines calls;
  int accessChecks = 0;
  bool hideProperties = false;
  std::optional<HidProperty> builtIn;

 private:
  std::string name(HidDevice* device) {
    if (device == hid_.handleOf(HidDeviceId::trackpadPointer)) return "pointer";
    if (device == hid_.handleOf(HidDeviceId::trackpadDigitizer)) return "digitizer";
    if (device == hid_.handleOf(HidDeviceId::mouse)) return "mouse";
    return "?";
  }

  sim::SimHidSystem& hid_;
};

class SeizerTest : public ::testing::Test {
 protected:
  SeizerTest() : world(options()), hid(world.desktop.hid()), recorder(hid), seizer(recorder) {
    world.debugOn();
  }
  static sim::SimDesktop::Options options() {
    sim::SimDesktop::Options o;
    o.inputMonitoring = sim::InputMonitoring::granted;
    return o;
  }

  bool seized(HidDeviceId device) const { return hid.isSeized(device); }

  SimWorld world;
  sim::SimHidSystem& hid;
  HidRecorder recorder;
  TrackpadSeizer seizer;
};

const std::string seizePointerOk = "seize Built-in Trackpad page=1 rc=0x0";
const std::string seizeDigitizerOk = "seize Built-in Trackpad page=13 rc=0x0";

TEST_F(SeizerTest, HoldsTheTrackpadsPointerAndDigitizerNeverTheMouseAndOnlyOnce) {
  seizer.seize();
  EXPECT_TRUE(seized(HidDeviceId::trackpadPointer));
  EXPECT_TRUE(seized(HidDeviceId::trackpadDigitizer));
  EXPECT_FALSE(seized(HidDeviceId::mouse));
  EXPECT_EQ(hid.referencesHeld(HidDeviceId::trackpadPointer), 1);
  EXPECT_EQ(hid.referencesHeld(HidDeviceId::trackpadDigitizer), 1);

  seizer.seize();  // a hold is in place: nothing is opened or logged
  EXPECT_EQ(recorder.calls, (Lines{"open pointer 1", "open digitizer 1"}));
  EXPECT_EQ(world.logMessages(), (Lines{seizePointerOk, seizeDigitizerOk}));
}

TEST_F(SeizerTest, ReleaseClosesInSeizeOrderThenLogsOneLine) {
  seizer.seize();
  recorder.calls.clear();
  seizer.release();
  EXPECT_EQ(recorder.calls, (Lines{"close pointer 1", "close digitizer 1"}));
  EXPECT_FALSE(seized(HidDeviceId::trackpadPointer));
  EXPECT_FALSE(seized(HidDeviceId::trackpadDigitizer));
  EXPECT_EQ(hid.referencesHeld(HidDeviceId::trackpadPointer), 0);
  EXPECT_EQ(hid.referencesHeld(HidDeviceId::trackpadDigitizer), 0);

  seizer.release();  // nothing held: no close, no line
  EXPECT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(world.logMessages(), (Lines{seizePointerOk, seizeDigitizerOk, "release 2"}));
}

TEST_F(SeizerTest, WithoutInputMonitoringNothingIsHeldAndEverySeizeTriesAgain) {
  hid.setInputMonitoring(sim::InputMonitoring::denied);
  EXPECT_FALSE(seizer.available());
  seizer.seize();
  seizer.seize();
  EXPECT_FALSE(seizer.holding());
  seizer.release();  // nothing to close, nothing to log

  hid.setInputMonitoring(sim::InputMonitoring::granted);
  EXPECT_TRUE(seizer.available());  // asked afresh, no restart
  seizer.seize();
  EXPECT_TRUE(seized(HidDeviceId::trackpadPointer));

  const std::string refused = "rc=0xe00002e2";
  const std::string pointerRefused = "seize Built-in Trackpad page=1 " + refused;
  const std::string digitizerRefused = "seize Built-in Trackpad page=13 " + refused;
  EXPECT_EQ(world.logMessages(), (Lines{pointerRefused, digitizerRefused, pointerRefused,
                                        digitizerRefused, seizePointerOk, seizeDigitizerOk}));
  // Nothing was opened before the grant: an object refused at its first open would refuse on.
  EXPECT_EQ(recorder.calls, (Lines{"open pointer 1", "open digitizer 1"}));
}

// The check asks the privacy service while the key-down waits: a grant is remembered, and only
// an open refused as not permitted, which is how a revocation shows, sends it asking again.
TEST_F(SeizerTest, AccessIsCheckedUntilGrantedAndAgainAfterAnOpenRefusedAsNotPermitted) {
  constexpr auto notPermitted = static_cast<std::int32_t>(0xe00002e2u);
  for (int i = 0; i < 100; ++i) {
    seizer.seize();
    seizer.release();
  }
  EXPECT_EQ(recorder.accessChecks, 1);

  // Revoked: the system now refuses the pointer's open.
  hid.setInputMonitoring(sim::InputMonitoring::denied);
  hid.failOpen(HidDeviceId::trackpadPointer, notPermitted);
  seizer.seize();
  EXPECT_EQ(recorder.accessChecks, 1);  // nothing had told of the revocation yet
  EXPECT_FALSE(seized(HidDeviceId::trackpadPointer));
  seizer.release();
  recorder.calls.clear();
  for (int i = 0; i < 3; ++i) {
    seizer.seize();  // denied: asked at every freeze, nothing opened
    seizer.release();
  }
  EXPECT_EQ(recorder.accessChecks, 4);
  EXPECT_TRUE(recorder.calls.empty());

  // Granted again while running: the next freeze holds, and the grant is remembered again.
  hid.setInputMonitoring(sim::InputMonitoring::granted);
  hid.failOpen(HidDeviceId::trackpadPointer, 0);
  for (int i = 0; i < 3; ++i) {
    seizer.seize();
    EXPECT_TRUE(seized(HidDeviceId::trackpadPointer));
    seizer.release();
  }
  EXPECT_EQ(recorder.accessChecks, 5);

  // Another refusal than "not permitted" says nothing about the permission.
  hid.failOpen(HidDeviceId::trackpadDigitizer, sim::SimHidSystem::notOpen);
  seizer.seize();
  seizer.release();
  seizer.seize();
  EXPECT_EQ(recorder.accessChecks, 5);
}

TEST_F(SeizerTest, UndecidedInputMonitoringOpensNothingAndPromptsNothing) {
  hid.setInputMonitoring(sim::InputMonitoring::undetermined);
  seizer.seize();
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_TRUE(world.takeLines().empty());
  hid.setInputMonitoring(sim::InputMonitoring::granted);
  seizer.seize();
  EXPECT_TRUE(seized(HidDeviceId::trackpadPointer));
  EXPECT_TRUE(seized(HidDeviceId::trackpadDigitizer));
}

// The manager matches the mouse too; creating the seizer opens nothing, and a seize only the
// devices that say they are built in.
TEST_F(SeizerTest, NeverOpensTheManagerAndSkipsDevicesThatAreNotBuiltIn) {
  for (const auto device :
       {HidDeviceId::trackpadPointer, HidDeviceId::trackpadDigitizer, HidDeviceId::mouse}) {
    EXPECT_FALSE(hid.isOpen(device));
  }
  seizer.seize();
  EXPECT_FALSE(hid.isOpen(HidDeviceId::mouse));
  EXPECT_EQ(recorder.calls, (Lines{"open pointer 1", "open digitizer 1"}));
}

TEST_F(SeizerTest, BuiltInIsABooleanTrueOrANonZeroNumber) {
  const auto property = [](HidProperty::Kind kind, bool boolean, std::int64_t integer) {
    HidProperty p;
    p.kind = kind;
    p.boolean = boolean;
    p.integer = integer;
    p.text = "1";
    return p;
  };
  using Kind = HidProperty::Kind;
  const struct {
    HidProperty builtIn;
    bool held;
  } cases[] = {
      {property(Kind::boolean, true, 0), true},  {property(Kind::boolean, false, 1), false},
      {property(Kind::integer, false, 1), true}, {property(Kind::integer, false, -7), true},
      {property(Kind::integer, true, 0), false}, {property(Kind::text, true, 1), false},
      {property(Kind::absent, true, 1), false},  {property(Kind::other, true, 1), false},
  };
  for (const auto& c : cases) {
    recorder.builtIn = c.builtIn;
    recorder.calls.clear();
    seizer.seize();
    EXPECT_EQ(seized(HidDeviceId::mouse), c.held) << static_cast<int>(c.builtIn.kind);
    EXPECT_EQ(recorder.calls.size(), c.held ? 3u : 0u) << static_cast<int>(c.builtIn.kind);
    seizer.release();
  }
}

TEST_F(SeizerTest, OneDeviceOfTwoFailingLeavesTheOtherHeldUntilRelease) {
  hid.failOpen(HidDeviceId::trackpadDigitizer, sim::SimHidSystem::notOpen);
  seizer.seize();
  EXPECT_TRUE(seized(HidDeviceId::trackpadPointer));
  EXPECT_FALSE(seized(HidDeviceId::trackpadDigitizer));
  EXPECT_EQ(hid.referencesHeld(HidDeviceId::trackpadDigitizer), 0);

  seizer.seize();  // holding the pointer: the digitizer is not retried
  seizer.release();
  seizer.seize();  // idle again: both are tried
  EXPECT_EQ(recorder.calls, (Lines{"open pointer 1", "open digitizer 1", "close pointer 1",
                                   "open pointer 1", "open digitizer 1"}));
  const std::string digitizerFailed = "seize Built-in Trackpad page=13 rc=0xe00002cd";
  EXPECT_EQ(world.logMessages(),
            (Lines{seizePointerOk, digitizerFailed, "release 1", seizePointerOk, digitizerFailed}));
}

TEST_F(SeizerTest, ReturnCodesAreWrittenAsTheir32BitsInLowercaseHex) {
  const struct {
    std::int32_t rc;
    const char* text;
  } cases[] = {{static_cast<std::int32_t>(0xe00002e2u), "rc=0xe00002e2"},
               {1, "rc=0x1"},
               {0x2c5, "rc=0x2c5"},
               {-1, "rc=0xffffffff"},
               {INT32_MIN, "rc=0x80000000"},
               {INT32_MAX, "rc=0x7fffffff"}};
  for (const auto& c : cases) {
    hid.failOpen(HidDeviceId::trackpadPointer, c.rc);
    seizer.seize();
    seizer.release();
  }
  Lines expected;
  for (const auto& c : cases) {
    expected.push_back(std::string("seize Built-in Trackpad page=1 ") + c.text);
    expected.push_back(seizeDigitizerOk);
    expected.push_back("release 1");
  }
  EXPECT_EQ(world.logMessages(), expected);
}

TEST_F(SeizerTest, NoDeviceSetLogsNothingAndALaterSeizeTriesAgain) {
  hid.setYieldsNoDeviceSet(true);
  seizer.seize();
  EXPECT_FALSE(seizer.holding());
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(world.logPath()));

  hid.setYieldsNoDeviceSet(false);
  seizer.seize();
  EXPECT_TRUE(seizer.holding());
  EXPECT_EQ(world.logMessages(), (Lines{seizePointerOk, seizeDigitizerOk}));
}

TEST_F(SeizerTest, MissingPropertiesAreLoggedAsQuestionMarkAndPageMinusOne) {
  recorder.hideProperties = true;  // all but "Built-In"
  seizer.seize();
  EXPECT_EQ(world.logMessages(), (Lines{"seize ? page=-1 rc=0x0", "seize ? page=-1 rc=0x0"}));
}

}  // namespace
}  // namespace touchmute::testing
