// The process-wide work slots: a count chosen before the first slot is taken
// holds, and a later choice is refused.
#include "backend/image/work_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brevalo::image {
namespace {

TEST(WorkSlots, ChosenCountHoldsUntilTheFirstSlotIsTaken) {
  ASSERT_TRUE(SetWorkSlotCount(3));
  EXPECT_EQ(WorkSlotCount(), 3u);
  {
    // All three can be held at once without waiting.
    std::vector<std::unique_ptr<WorkSlot>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<WorkSlot>());
  }
  EXPECT_FALSE(SetWorkSlotCount(5));
  EXPECT_EQ(WorkSlotCount(), 3u);
}

}  // namespace
}  // namespace brevalo::image
