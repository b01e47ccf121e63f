#include "helpers/jbig2/symbol_dictionary.h"

#include <algorithm>
#include <numeric>

#include "helpers/jbig2/byte_writer.h"
#include "helpers/jbig2/generic_region.h"
#include "helpers/jbig2/jbig2_arith.h"

namespace pixdoc::jbig2 {

SymbolDictionary EncodeSymbolDictionary(const std::vector<Bitmap>& symbols) {
  SymbolDictionary dict;
  const int n = static_cast<int>(symbols.size());
  // Height classes in increasing height, widths increasing inside a class:
  // all deltas stay small and non-negative.
  dict.order.resize(n);
  std::iota(dict.order.begin(), dict.order.end(), 0);
  std::stable_sort(dict.order.begin(), dict.order.end(), [&](int a, int b) {
    if (symbols[a].Height() != symbols[b].Height()) return symbols[a].Height() < symbols[b].Height();
    return symbols[a].Width() < symbols[b].Width();
  });
  dict.id_of.resize(n);
  for (int k = 0; k < n; ++k) dict.id_of[dict.order[k]] = k;

  MqEncoder mq;
  IntegerContexts iadh, iadw, iaex;
  GenericContexts generic;
  int height = 0;
  for (int k = 0; k < n;) {
    const int class_height = symbols[dict.order[k]].Height();
    EncodeInteger(mq, iadh, class_height - height);
    height = class_height;
    int width = 0;
    for (; k < n && symbols[dict.order[k]].Height() == class_height; ++k) {
      const Bitmap& s = symbols[dict.order[k]];
      EncodeInteger(mq, iadw, s.Width() - width);
      width = s.Width();
      EncodeGenericBitmap(mq, generic, s, false);
    }
    EncodeOob(mq, iadw);
  }
  // Export flags as run lengths: no input symbols, then all new ones.
  EncodeInteger(mq, iaex, 0);
  EncodeInteger(mq, iaex, n);

  ByteWriter d;
  // SDHUFF 0, SDREFAGG 0, contexts neither used nor retained, SDTEMPLATE 0.
  d.U16(0);
  for (int8_t at : kNominalAt) d.I8(at);
  d.U32(static_cast<uint32_t>(n));  // exported
  d.U32(static_cast<uint32_t>(n));  // new
  d.Append(mq.Finish());
  dict.data = d.Take();
  return dict;
}

}  // namespace pixdoc::jbig2
