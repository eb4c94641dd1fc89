// The kernel's normalisation and the two comparisons of outputs.
#include <gtest/gtest.h>

#include "tests/touchpad_checker/frame_comparison.h"
#include "tests/touchpad_checker/kernel_normalisation.h"
#include "tests/touchpad_checker/stream_builder.h"

namespace touchmute::touchpad_checker::test {
namespace {

// The slot chosen at 10 ms shows up at 20 ms, ahead of the position it applies to, since the
// kernel holds a slot change back until slot data follows. Nothing is left of the frames at 10 and
// 30 ms, so their SYN_REPORTs go as well.
TEST(KernelNormalisation, DropsUnchangedValuesEmptyFramesAndStagesTheSlot) {
  const DeviceDescription clone = cloneOf(padWith(2, 2));
  const auto written = StreamBuilder()
                           .frame(0, {id(5), x(100), key(btn::touch, 1)})
                           .frame(10, {x(100), key(btn::touch, 1), slot(1)})  // nothing changes
                           .frame(20, {x(200)})  // the staged slot 1 is delivered with its data
                           .frame(30, {key(btn::toolQuintTap, 1)})  // not advertised
                           .build();
  const auto want = StreamBuilder()
                        .frame(0, {id(5), x(100), key(btn::touch, 1)})
                        .frame(20, {slot(1), x(200)})
                        .build();
  EXPECT_EQ(normaliseLikeKernel(clone, written), want);
}

TEST(KernelNormalisation, CloneAdvertisesThePalmToolTypeOnlyWithSlots) {
  EXPECT_TRUE(cloneOf(padWith(2, 2)).has(ev::abs, abs::mtToolType));
  // A palm is written as a value of this axis, so the clone's range has to reach it.
  EXPECT_GE(cloneOf(padWith(2, 2)).axes[abs::mtToolType].maximum, touchpad::mt_tool::palm);
  EXPECT_FALSE(cloneOf(padWith(0, 1)).has(ev::abs, abs::mtToolType));
}

// Both streams leave the same state after 0 and 10 ms. The slot 1 chosen last in `b` has no data
// after it and so makes no change.
TEST(FrameComparison, OrderInsideAFrameAndRepeatedValuesDoNotMatter) {
  const DeviceDescription clone = cloneOf(padWith(2, 2));
  const auto a = StreamBuilder()
                     .frame(0, {id(5), x(100), slot(1), id(6), x(300), key(btn::touch, 1)})
                     .frame(10, {slot(0), palm(), id(-1)})
                     .build();
  const auto b = StreamBuilder()
                     .frame(0, {key(btn::touch, 1), slot(1), id(6), x(300), slot(0), x(100), id(5)})
                     .frame(5, {slot(0), x(100)})  // unchanged: never delivered
                     .frame(10, {palm(), id(-1), slot(1)})
                     .build();
  EXPECT_TRUE(compareAsKernelDelivers(clone, a, b).empty());
  // Shows that the streams really differ as written, so the match above is the work of the
  // normalisation.
  EXPECT_FALSE(compareExactly(a, b).empty());
}

// Frame numbers in the messages count from 0. The frames at 0 ms are equal, so the one difference
// is the frame at 10 ms.
TEST(FrameComparison, NamesTheFirstDifferingFrame) {
  const DeviceDescription clone = cloneOf(padWith(2, 2));
  const auto a = StreamBuilder().frame(0, {id(5), x(100)}).frame(10, {x(110)}).build();
  const auto b = StreamBuilder().frame(0, {id(5), x(100)}).frame(10, {x(120)}).build();
  const auto differences = compareAsKernelDelivers(clone, a, b);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0],
            "delivered frame 1: expected 0.010000 {slot 0 ABS_MT_POSITION_X=110}, got 0.010000 "
            "{slot 0 ABS_MT_POSITION_X=120}");
  // The first three events are the id, the position and their SYN_REPORT, which is one whole
  // frame. It matches, leaving the number of frames as the only difference.
  const auto shorter = compareAsKernelDelivers(clone, a, std::span(b).first(3));
  ASSERT_EQ(shorter.size(), 1u);
  EXPECT_NE(shorter[0].find("expected 2 delivered frames, got 1"), std::string::npos);
}

// The two streams differ by one microsecond in the first event, with type, code and value equal,
// so the time alone must be enough to fail.
TEST(FrameComparison, ExactComparisonNamesTheFirstDifference) {
  const auto a = StreamBuilder().frame(0, {id(5)}).build();
  auto b = a;
  EXPECT_TRUE(compareExactly(a, b).empty());
  b[0].timeUs += 1;
  ASSERT_EQ(compareExactly(a, b).size(), 1u);
  EXPECT_EQ(compareExactly(a, b)[0],
            "event 0: expected ABS_MT_TRACKING_ID 5 at 0.000000, got ABS_MT_TRACKING_ID 5 at "
            "0.000001");
  // Cutting to one event drops the SYN_REPORT: the common part matches and the length gives the
  // difference.
  EXPECT_NE(compareExactly(a, std::span(a).first(1))[0].find("stops after 1 events"),
            std::string::npos);
}

}  // namespace
}  // namespace touchmute::touchpad_checker::test
