// Page bitmaps are large (35 MB for an A4 colour page at 300 dpi). Given to
// Leptonica as its pixel allocator, this places such blocks in transparent
// huge pages, which saves the kernel some 9,000 page faults per colour page.
#pragma once

namespace pixdoc::imaging::detail {

// Idempotent; blocks that Leptonica allocated before keep working.
void InstallPixAllocator();

}  // namespace pixdoc::imaging::detail
