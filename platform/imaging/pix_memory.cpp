#include "platform/imaging/pix_memory.h"

#include <leptonica/allheaders.h>
#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace pixdoc::imaging::detail {
namespace {

// Below this, malloc serves as well as anything.
constexpr size_t kLargeBlock = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

// The large blocks handed out, with their mapped lengths. The deallocator
// also sees blocks that malloc gave before the allocator was installed, and
// those must go back to free().
std::mutex blocksMutex;
std::unordered_map<void*, size_t>& LargeBlocks() {
  static auto* blocks = new std::unordered_map<void*, size_t>();
  return *blocks;
}

void* Allocate(size_t size) {
  if (size < kLargeBlock) return std::malloc(size);
  const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  madvise(block, length, MADV_HUGEPAGE);  // advice only; ignored where unsupported
  std::lock_guard lock(blocksMutex);
  LargeBlocks().emplace(block, length);
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  {
    std::lock_guard lock(blocksMutex);
    auto& blocks = LargeBlocks();
    if (auto found = blocks.find(block); found != blocks.end()) {
      munmap(block, found->second);
      blocks.erase(found);
      return;
    }
  }
  std::free(block);
}

}  // namespace

void InstallPixAllocator() {
  static const bool installed = [] {
    setPixMemoryManager(Allocate, Release);
    return true;
  }();
  (void)installed;
}

}  // namespace pixdoc::imaging::detail
