// jbig2 [-s] [-t THRESHOLD] [-v] INPUT
// Writes one JBIG2 file (one page) to standard output. Output is produced
// only once the whole file is encoded, so a failure leaves stdout empty.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "helpers/jbig2/image_input.h"
#include "helpers/jbig2/page_encoder.h"

namespace {

// Bounds for -t; ParseThreshold rejects values beyond them and clamps those within its slack.
constexpr double kMinThreshold = 0.4;
constexpr double kMaxThreshold = 0.9;

void Usage() {
  std::fputs(
      "usage: jbig2 [-s] [-t THRESHOLD] [-v] [--] INPUT\n"
      "  Encodes INPUT (1-bit BMP or any image Leptonica reads, thresholded at 128)\n"
      "  as a JBIG2 file on standard output.\n"
      "  -s            symbol mode (text region over a symbol dictionary)\n"
      "  -t THRESHOLD  classification threshold, 0.4 to 0.9 (default 0.85)\n"
      "  -v            statistics on standard error\n",
      stderr);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "jbig2: %s\n", message.c_str());
  return 1;
}

// Accepts only a whole, finite number string. For example, "0.9000000001" passes the slack test
// and becomes 0.9, "0.95" fails, and "0.8x" fails because end stops short of the string's end.
bool ParseThreshold(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  // Callers print the threshold in a general number form; allow for the last
  // digit of such a form at the ends of the range.
  constexpr double kSlack = 1e-9;
  if (value < kMinThreshold - kSlack || value > kMaxThreshold + kSlack) return false;
  value = std::fmin(std::fmax(value, kMinThreshold), kMaxThreshold);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pixdoc::jbig2::EncodeOptions options;
  std::string input;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A bare "-", an empty argument, anything not starting with '-', or anything after "--" is
    // taken as the input path; a second such argument is refused.
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (!input.empty()) {
        Usage();
        return Fail("only one input image is accepted (got '" + input + "' and '" + arg + "')");
      }
      if (arg.empty()) return Fail("the input path is empty");
      input = arg;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-s") {
      options.symbol_mode = true;
    } else if (arg == "-v") {
      options.verbose = true;
    } else if (arg == "-t") {
      if (i + 1 >= argc) {
        Usage();
        return Fail("-t needs a threshold value");
      }
      // The next argument is taken as the value even when it starts with '-'.
      if (!ParseThreshold(argv[++i], options.threshold)) {
        return Fail(std::string("threshold '") + argv[i] + "' is not a number from 0.4 to 0.9");
      }
    } else if (arg == "-h" || arg == "--help") {
      // Help exits with status 2 and prints no error line.
      Usage();
      return 2;
    } else {
      Usage();
      return Fail("unknown option '" + arg + "'");
    }
  }
  if (input.empty()) {
    Usage();
    return Fail("no input image given");
  }
  // Input errors bring their own message naming the file; out-of-memory and other exceptions get a
  // prefix; every failure exits with 1.
  try {
    const pixdoc::jbig2::PageImage page = pixdoc::jbig2::ReadPageImage(input);
    const std::vector<uint8_t> file = pixdoc::jbig2::EncodePage(page, options);
    // The flush also catches write errors still pending in the stdout buffer.
    if (std::fwrite(file.data(), 1, file.size(), stdout) != file.size() || std::fflush(stdout) != 0) {
      return Fail("cannot write to standard output");
    }
  } catch (const pixdoc::jbig2::InputError& e) {
    return Fail(e.what());
  } catch (const std::bad_alloc&) {
    return Fail("out of memory while encoding '" + input + "'");
  } catch (const std::exception& e) {
    return Fail(std::string("encoding failed: ") + e.what());
  }
  return 0;
}
