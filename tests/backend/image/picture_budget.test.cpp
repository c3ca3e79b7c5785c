// The intake's picture budget: charges taken and given back.

#include "backend/image/picture_budget.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brevalo::image {
namespace {

TEST(PictureBudget, ChargesComeBackWhenTheyEnd) {
  PictureBudget budget(100);
  EXPECT_TRUE(budget.HasRoom());
  auto a = budget.Take(60);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->bytes(), 60u);
  EXPECT_FALSE(budget.Take(41)) << "more than is left";
  EXPECT_EQ(budget.left(), 40u);
  // Spent until a charge comes back.
  EXPECT_FALSE(budget.HasRoom());
  {
    auto b = budget.Take(40);
    ASSERT_TRUE(b);
    // A moved charge is given back once, by its new owner.
    PictureBudget::Charge moved = std::move(*b);
    b.reset();
    EXPECT_EQ(budget.left(), 0u);
  }
  EXPECT_EQ(budget.left(), 40u);
  EXPECT_TRUE(budget.HasRoom());
  PictureBudget::Charge held = std::move(*a);
  held = PictureBudget::Charge();  // the replaced charge goes back
  EXPECT_EQ(budget.left(), 100u);
  held.Release();
  EXPECT_EQ(budget.left(), 100u);
}

TEST(PictureBudget, NeverHandsOutMoreThanItHoldsAcrossThreads) {
  PictureBudget budget(1000);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto charge = budget.Take(300);
        if (charge) EXPECT_LE(budget.left(), 700u);
      }
    });
  }
  threads.clear();
  EXPECT_EQ(budget.left(), 1000u);
}

}  // namespace
}  // namespace brevalo::image
