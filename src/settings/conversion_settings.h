// The user's choices for one image conversion, and the rules that turn the
// text or state of a control into a field value, shared by the window and
// the command line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pixdoc {

// When pages are turned upright by the orientation the recognizer finds.
enum class PageTurning : int {
  TwoLayerOnly = 0,  // in runs that add the text layer (the default)
  Never = 1,
  Always = 2,  // also in runs without a text layer
};

// The PDF/A conformance the documents are written to, if any.
enum class PdfAConformance : int {
  None = 0,  // plain PDF, as always
  A2u = 1,
  A2b = 2,
  A1b = 3,
};

// Every front end starts from these defaults: the fields' initial values
// are the designed values of the window's controls and the command line's
// defaults.
struct ConversionSettings {
  int ColourFactor = 15;        // 0..1000: JPEG 2000 rate of colour pages = factor / 1000
  int GrayFactor = 3;           // 0..1000
  int BwFactor = 1;             // 0..1000: JBIG2 threshold 0.4 + factor * 0.5 / 1000
  int JpegQuality = 80;         // 0..100
  bool BwToJbig2 = true;        // black-and-white pages as JBIG2, otherwise G4
  bool BwAsColour = false;      // black-and-white pages take the colour route
  bool ColourToJpeg2000 = true; // colour pages as JPEG 2000, otherwise JPEG
  bool TwoLayer = false;        // add the OCR text layer
  bool TextRed = false;         // OCR text in red instead of invisible
  int OcrLanguage = 0;          // 0..6, see OcrLanguageItems

  // The settings of the "更多设置…" dialog. Stored files that predate them
  // leave them out, and they read as these defaults.
  PageTurning Turning = PageTurning::TwoLayerOnly;
  PdfAConformance PdfA = PdfAConformance::None;
  bool ColourMrc = false;  // colour and grey pages as mixed raster content
  // Every folder holding images becomes one PDF of all their pages, named
  // after the folder (a run's choice: read once as the run starts).
  bool PdfPerFolder = false;
  // JPEG and JPEG 2000 pages in their own coded data; lossless pages
  // losslessly when that is smaller than their usual route.
  bool KeepSourceCoding = false;
  // Text files beside each two-layer PDF: a sum of the TextOutputKind bits
  // of src/ocr/text_layer/text_outputs.h (1 ALTO, 2 hOCR, 4 plain text); 0 for none.
  int TextOutputs = 0;
  bool Deskew = false;     // pages scanned crooked are stored straightened
};

// The mask list a folder run starts with (not part of ConversionSettings:
// only folder runs use it).
inline constexpr char kDefaultMasks[] = "*.jpg,*.tif";

struct SettingRange {
  int minimum;
  int maximum;
};
inline constexpr SettingRange kFactorRange{0, 1000};
inline constexpr SettingRange kJpegQualityRange{0, 100};
inline constexpr SettingRange kOcrLanguageRange{0, 6};

// The items of the language list in code order: "简体中文" ... "法文".
const std::array<std::string_view, 7>& OcrLanguageItems();

// A whole number as a spin edit or an option takes it: an optional sign and
// decimal digits that fit an int, nothing else; none otherwise.
std::optional<int> WholeNumber(std::string_view text);

// A spin edit's text as a field value: the integer written in it, or 0 when
// it is not an integer ("abc" reads as 0). Out-of-range values pass unchanged.
int SpinTextValue(std::string_view text);

// The selected index of the language list as a code: 1..6 unchanged, else 0.
int OcrLanguageFromIndex(int selectedIndex);

// What a spin edit does when it loses the keyboard focus: the value brought
// into its range (1500 in 0..1000 becomes 1000).
int ClampSetting(int value, SettingRange range);

}  // namespace pixdoc
