/*
 * Decides whether a page is turned to stand upright, by how much, and how content drawn on the
 * upright view maps onto the stored page. TurnsPages gates FindPageTurn. FindPageTurn reads the
 * orientation on the unstraightened page when one is given, and may draw on the stored page's
 * recognition. UprightViewMatrix then places whatever was drawn upright.
 */
#include "src/image/page_turn.h"

#include "src/ocr/layout/side_files.h"
#include "src/ocr/page/page_orientation.h"
#include "src/util/disk.h"

namespace pixdoc {

bool TurnsPages(const ConversionSettings& settings) {
  switch (settings.Turning) {
    case PageTurning::Always:
      return true;
    case PageTurning::Never:
      return false;
    case PageTurning::TwoLayerOnly:
      return settings.TwoLayer;
  }
  // Reached only for a Turning value outside the three enumerators.
  return false;
}

int FindPageTurn(const ConversionSettings& settings, imaging::ImageView& view,
                 const std::string& sourcePath, StoredPageReading* storedReading,
                 PIX* asScanned) {
  if (!TurnsPages(settings)) return 0;
  if (settings.TwoLayer && EntryExists(ocr::SideDocumentPath(sourcePath))) return 0;
  PIX* page = asScanned != nullptr ? asScanned : view.Bitmap();
  if (page == nullptr) return 0;
  if (storedReading == nullptr) return ocr::PageUprightTurn(page);
  // The callback hands over the stored reading's words; Words waits for the recognition at its
  // first call.
  return ocr::PageUprightTurn(page, [storedReading] { return storedReading->Words(); });
}

std::array<double, 6> UprightViewMatrix(int turn, double width, double height) {
  // A page shown turned clockwise by 90 degrees is `height` wide and `width`
  // high; its point (X, Y) is the stored page's (width - Y, X).
  switch (turn) {
    case 90:
      return {0, 1, -1, 0, width, 0};
    case 180:
      return {-1, 0, 0, -1, width, height};
    case 270:
      // Example with a 600 x 800 page: the upright point (X, Y) lands at (Y, 800 - X).
      return {0, -1, 1, 0, 0, height};
    default:
      return {1, 0, 0, 1, 0, 0};
  }
}

}  // namespace pixdoc
