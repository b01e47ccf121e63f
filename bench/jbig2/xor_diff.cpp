// xor_diff SOURCE DECODED
// Prints "<differing pixels> <largest 8-connected piece of the difference>"
// between two 1-bit pages (source read as the encoder reads it: 1-bit as is,
// anything else thresholded at 128). Exit 2 when the sizes differ.
#include <leptonica/allheaders.h>

#include <cstdio>
#include <memory>

namespace {

struct PixDeleter {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;
struct BoxaDeleter {
  void operator()(BOXA* b) const { boxaDestroy(&b); }
};
struct PixaDeleter {
  void operator()(PIXA* p) const { pixaDestroy(&p); }
};

PixPtr ReadBinary(const char* path) {
  PixPtr pix(pixRead(path));
  if (!pix) return nullptr;
  if (pixGetDepth(pix.get()) == 1 && !pixGetColormap(pix.get())) return pix;
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  if (!grey) return nullptr;
  return PixPtr(pixThresholdToBinary(grey.get(), 128));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: xor_diff SOURCE DECODED\n", stderr);
    return 1;
  }
  setMsgSeverity(L_SEVERITY_NONE);
  PixPtr a = ReadBinary(argv[1]);
  PixPtr b = ReadBinary(argv[2]);
  if (!a || !b) {
    std::fputs("xor_diff: cannot read an input\n", stderr);
    return 1;
  }
  if (pixGetWidth(a.get()) != pixGetWidth(b.get()) || pixGetHeight(a.get()) != pixGetHeight(b.get())) {
    std::fputs("xor_diff: page sizes differ\n", stderr);
    return 2;
  }
  PixPtr x(pixXor(nullptr, a.get(), b.get()));
  l_int32 total = 0;
  pixCountPixels(x.get(), &total, nullptr);
  PIXA* pixa_raw = nullptr;
  std::unique_ptr<BOXA, BoxaDeleter> boxa(pixConnComp(x.get(), &pixa_raw, 8));
  std::unique_ptr<PIXA, PixaDeleter> pixa(pixa_raw);
  int largest = 0;
  for (int i = 0; pixa && i < pixaGetCount(pixa.get()); ++i) {
    PixPtr c(pixaGetPix(pixa.get(), i, L_CLONE));
    l_int32 n = 0;
    pixCountPixels(c.get(), &n, nullptr);
    if (n > largest) largest = n;
  }
  std::printf("%d %d\n", total, largest);
  return 0;
}
