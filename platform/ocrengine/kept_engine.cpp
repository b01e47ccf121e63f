/*
 * Holds one engine and one vertical reader per thread, each made on first request and freed
 * together. An atomic process-wide flag says whether keeping is on; turning it off frees only the
 * calling thread's pair.
 */
#include "platform/ocrengine/kept_engine.h"

#include <atomic>
#include <memory>

#include "platform/ocrengine/tess_api.h"
#include "platform/ocrengine/vertical_text.h"

namespace pixdoc::ocrengine {
namespace {

// Atomic because any thread may set or read the flag.
std::atomic<bool> keep{false};

std::unique_ptr<TessApi>& ThreadEngine() {
  thread_local std::unique_ptr<TessApi> engine;
  return engine;
}

std::unique_ptr<VerticalReader>& ThreadVerticalReader() {
  thread_local std::unique_ptr<VerticalReader> reader;
  return reader;
}

}  // namespace

void KeepEngineLoaded(bool on) {
  keep.store(on);
  if (!on) ReleaseKeptEngine();
}

bool EngineKeptLoaded() { return keep.load(); }

TessApi& KeptEngine() {
  std::unique_ptr<TessApi>& engine = ThreadEngine();
  // The flag is not checked here; OcrDocument checks EngineKeptLoaded before asking for the kept
  // pair.
  if (!engine) engine = std::make_unique<TessApi>();
  return *engine;
}

VerticalReader& KeptVerticalReader() {
  std::unique_ptr<VerticalReader>& reader = ThreadVerticalReader();
  if (!reader) reader = std::make_unique<VerticalReader>();
  return *reader;
}

void ReleaseKeptEngine() {
  ThreadVerticalReader().reset();
  ThreadEngine().reset();
}

}  // namespace pixdoc::ocrengine
