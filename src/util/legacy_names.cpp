#include "src/util/legacy_names.h"

#include <iconv.h>

#include <optional>

#include "src/util/log_text.h"

namespace pixdoc {
namespace {

// A conversion descriptor of iconv, closed with its owner.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (IsOpen()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  [[nodiscard]] bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  [[nodiscard]] iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

// The text decoded from GB18030; nothing when it is not well-formed GB18030
// throughout (a stray byte, a sequence cut short) or no decoder is there.
std::optional<std::string> FromGb18030(std::string_view bytes) {
  const Converter converter("UTF-8", "GB18030");
  if (!converter.IsOpen()) return std::nullopt;
  std::string in(bytes);
  // A GB18030 character of up to four bytes is at most four bytes of UTF-8.
  std::string out(in.size() * 2 + 4, '\0');
  char* inAt = in.data();
  size_t inLeft = in.size();
  char* outAt = out.data();
  size_t outLeft = out.size();
  if (::iconv(converter.Get(), &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) ||
      inLeft != 0) {
    return std::nullopt;
  }
  out.resize(out.size() - outLeft);
  if (!IsUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::string NameAsText(std::string_view name) {
  if (IsUtf8(name)) return std::string(name);
  if (std::optional<std::string> decoded = FromGb18030(name)) return *decoded;
  return EscapeLogText(name);
}

}  // namespace pixdoc
