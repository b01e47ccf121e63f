// The estimated time an image takes to convert, by which a planned run's
// shards are balanced. Without a text layer the time follows the file's
// size; with one every page costs its recognition whatever its size, so
// the pages (frames of a multi-page TIFF) count as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdoc {

// Microseconds of one core, from the per-page costs measured for the
// scale model (docs/scale.md): a fixed cost per image (opening, the PDF,
// its rename and record) ...
inline constexpr std::uint64_t kImageCostMicros = 20'000;
// ... plus 0.75 µs per byte of source (0.4 µs measured for Group 4 pages,
// 0.74 µs for colour JPEGs: the dearer one, since colour dominates) ...
inline constexpr std::uint64_t kCostMicrosPerFourBytes = 3;
// ... plus, with a text layer, 1.5 s for each page's recognition.
inline constexpr std::uint64_t kOcrPageCostMicros = 1'500'000;

[[nodiscard]] std::uint64_t EstimatedCost(std::uint64_t bytes, int pages, bool textLayer);

// The number of pages of the image file (its frames), 1 when it cannot be
// told or the entry is no regular file; reads only the file's headers.
[[nodiscard]] int ImagePageCount(const std::string& path);

// The bytes each of the `pages` pages of the image file takes: a TIFF's
// frames as their directories state them, any other file (or a TIFF whose
// directories do not give `pages` frames) its size shared evenly. Of the
// pages of one volume, those that hold more (print, pictures) take longer to
// recognise and encode, and they are the ones stored in more bytes; a run
// hands out the pages of a long image by this measure, the largest first,
// so that no costly page is left to one worker at the end.
[[nodiscard]] std::vector<std::uint64_t> PageBytes(const std::string& path, int pages);

}  // namespace pixdoc
