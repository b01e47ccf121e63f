#include "platform/ocrengine/kept_engine.h"

#include <atomic>
#include <memory>

#include "platform/ocrengine/tess_api.h"

namespace pixdoc::ocrengine {
namespace {

std::atomic<bool> keep{false};

std::unique_ptr<TessApi>& ThreadEngine() {
  thread_local std::unique_ptr<TessApi> engine;
  return engine;
}

}  // namespace

void KeepEngineLoaded(bool on) {
  keep.store(on);
  if (!on) ReleaseKeptEngine();
}

bool EngineKeptLoaded() { return keep.load(); }

TessApi& KeptEngine() {
  std::unique_ptr<TessApi>& engine = ThreadEngine();
  if (!engine) engine = std::make_unique<TessApi>();
  return *engine;
}

void ReleaseKeptEngine() { ThreadEngine().reset(); }

}  // namespace pixdoc::ocrengine
