// The engine's reading of a page's orientation: which quarter turn makes
// the page upright, and how sure the engine is. The orientation model
// ("osd") is loaded once per thread and kept for the thread's later pages.
#pragma once

#include <leptonica/allheaders.h>

#include <string>

namespace pixdoc::ocrengine {

struct OrientationReading {
  // False when the engine found too few characters to judge the page (a
  // blank page, a photograph, a few words): the other fields are then 0.
  bool judged = false;
  // Clockwise degrees that make the page upright: 0, 90, 180 or 270.
  int uprightTurn = 0;
  // The engine's confidence in that orientation against the next best one
  // (a ratio on a log scale; 0 when two orientations are equally likely).
  double confidence = 0;
  // The script the engine saw ("Latin", "Han", "Hangul", "Cyrillic" ...) and
  // its confidence.
  std::string script;
  double scriptConfidence = 0;
};

// How much of the page the engine looks at. The engine samples a number of
// character shapes and classifies each in the four orientations; that is
// most of its time, and the confidence grows with the shapes sampled. Page
// analysis is a fixed cost that halving the page quarters.
struct OrientationEffort {
  bool halfScale = false;  // read the page at half its resolution
  int characters = 50;     // shapes to sample at least (the engine takes up to five times this)
};

// Whether the orientation model is a regular file in TessdataFolder().
[[nodiscard]] bool OrientationModelInstalled();

// Reads the orientation of `page` (1, 8 or 32 bits per pixel; the caller
// keeps it). Throws EngineError: NotInstalled when the model is missing or
// cannot be loaded, RecognitionFailed when the engine refuses the page.
[[nodiscard]] OrientationReading ReadOrientation(PIX* page, const OrientationEffort& effort = {});

// Frees the calling thread's orientation engine and its model, if loaded,
// and gives the memory back to the system; the thread's next reading loads
// it again.
void ReleaseOrientationEngine();

}  // namespace pixdoc::ocrengine
