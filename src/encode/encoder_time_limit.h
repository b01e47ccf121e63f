// How long the JBIG2 encoder may work on one page before it is stopped, so a
// hung or looping encoder fails its page instead of holding the run for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace pixdoc {

// Two minutes plus one second per million pixels of the page. Measured here,
// our encoder takes about 0.35 s for an A4 page of text at 300 dpi (8.7
// million pixels, about 40 ns a pixel); the limit allows some 40 times that
// rate, for a machine busy with other work and for pages whose many
// distinct symbols make classification slower than linear. An A0 page at
// 600 dpi (558 million pixels) gets 11 minutes.
[[nodiscard]] std::chrono::milliseconds Jbig2TimeLimit(std::uint64_t pixels);

// Replaces the rule above for every page (tests that must not wait minutes
// for a hung encoder); nothing goes back to the rule. Process-wide.
void SetJbig2TimeLimitOverride(std::optional<std::chrono::milliseconds> limit);

}  // namespace pixdoc
