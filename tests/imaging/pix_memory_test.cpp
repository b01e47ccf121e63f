// The pixel allocator is installed while bitmaps made by plain malloc may
// still be alive; both kinds must be freed by the right call.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "platform/imaging/pix_memory.h"

namespace pixdoc::imaging {
namespace {

TEST(PixMemory, BitmapsFromBeforeAndAfterInstallingAreFreedAlike) {
  // Made before the allocator exists (this binary installs it only here).
  PIX* before = pixCreate(2480, 3508, 32);  // 35 MB: a large block
  PIX* smallBefore = pixCreate(16, 16, 1);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(smallBefore, nullptr);

  detail::InstallPixAllocator();
  detail::InstallPixAllocator();  // a second call changes nothing

  PIX* after = pixCreate(2480, 3508, 32);
  PIX* smallAfter = pixCreate(16, 16, 1);
  ASSERT_NE(after, nullptr);
  ASSERT_NE(smallAfter, nullptr);
  // The block is zeroed and writable to its last byte.
  l_uint32* data = pixGetData(after);
  const size_t words = static_cast<size_t>(pixGetWpl(after)) * pixGetHeight(after);
  EXPECT_EQ(data[0], 0u);
  EXPECT_EQ(data[words - 1], 0u);
  data[words - 1] = 0xffffffffu;
  pixSetPixel(before, 2479, 3507, 0x12345600u);

  PIX* copy = pixCopy(nullptr, after);  // Leptonica's own allocation path
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(pixGetData(copy)[words - 1], 0xffffffffu);

  for (PIX* pix : {before, smallBefore, after, smallAfter, copy}) pixDestroy(&pix);
}

}  // namespace
}  // namespace pixdoc::imaging
