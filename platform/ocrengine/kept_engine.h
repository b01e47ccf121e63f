// An engine instance that stays loaded from one page to the next. Loading a
// language's model takes a fifth to a third of the time of reading a page;
// a process that reads many pages (the OCR helper serving a run) keeps one
// instance per thread and loads each model once. The instance holds one
// language at a time: a page of another language replaces the model, so
// memory stays at one model set.
#pragma once

namespace pixdoc::ocrengine {

class TessApi;
class VerticalReader;

// Turns keeping on or off for the whole process (off at start). Turning it
// off releases the calling thread's instance.
void KeepEngineLoaded(bool keep);
[[nodiscard]] bool EngineKeptLoaded();

// The calling thread's kept instance, made on first use; only while keeping
// is on.
[[nodiscard]] TessApi& KeptEngine();

// The calling thread's kept reader of vertical columns (its vertical model
// likewise loaded once), made on first use; only while keeping is on.
[[nodiscard]] VerticalReader& KeptVerticalReader();

// Frees the calling thread's instance and reader and their models, if any.
void ReleaseKeptEngine();

}  // namespace pixdoc::ocrengine
