#include "backend/image/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brevalo::image {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Pictures of different sizes, released after use, leave their memory in
// the heap; the budget decides when it goes back to the system.
class KeptMemory : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReuseImageMemory()); }

  // Allocates, touches and frees `count` blocks of `mib` MiB each.
  static void UseAndRelease(size_t count, size_t mib) {
    std::vector<char*> blocks;
    for (size_t i = 0; i < count; ++i) {
      char* block = static_cast<char*>(std::malloc(mib * kMiB));
      ASSERT_NE(block, nullptr);
      std::memset(block, int(i + 1), mib * kMiB);
      blocks.push_back(block);
    }
    for (char* block : blocks) std::free(block);
  }
};

TEST_F(KeptMemory, FreedPicturesStayUntilTheBudgetIsExceeded) {
  const size_t before = ResidentBytes();
  ASSERT_GT(before, 0u);
  UseAndRelease(4, 64);
  const size_t kept = ResidentBytes();
  EXPECT_GE(kept, before + 200 * kMiB) << "released memory is kept for reuse";

  EXPECT_FALSE(ReleaseUnusedMemoryAbove(kept + 64 * kMiB));
  EXPECT_GE(ResidentBytes(), before + 200 * kMiB);

  EXPECT_TRUE(ReleaseUnusedMemoryAbove(before + 64 * kMiB));
  EXPECT_LT(ResidentBytes(), before + 64 * kMiB)
      << "the free pages went back to the system";
}

}  // namespace
}  // namespace brevalo::image
