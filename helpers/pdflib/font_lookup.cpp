/*
 * Finds an installed TrueType font file for a family name through a private fontconfig setup.
 * FindHostFont maps Windows CJK family names to local substitutes through a fixed table, then asks
 * Query for a match. It caches every answer, empty ones included, under the name exactly as given.
 * A single mutex serializes lookups, so Query and its static configuration are reached by only one
 * caller at a time.
 */
#include "helpers/pdflib/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace pdflib {
namespace {

// Windows family names of the texts pixdoc writes and the Debian families
// of the same style: Song-style serif for Chinese, Batang-style for Korean.
const std::map<std::string, std::string>& Substitutes() {
  // Keys are lower case, so ASCII names match in any case the caller uses; Lower leaves the CJK
  // names unchanged.
  static const std::map<std::string, std::string> table = {
      {"宋体", "AR PL UMing CN"},   {"simsun", "AR PL UMing CN"},
      {"新宋体", "AR PL UMing CN"}, {"nsimsun", "AR PL UMing CN"},
      {"細明體", "AR PL UMing TW"}, {"mingliu", "AR PL UMing TW"},
      {"batang", "UnBatang"},       {"바탕", "UnBatang"},
      {"batangche", "UnBatang"},    {"바탕체", "UnBatang"},
  };
  return table;
}

// Only ASCII letters are folded; all other bytes, including UTF-8 sequences, are copied unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The library's own fontconfig setup, released when the library is: the
// host program's default configuration is left alone.
class Config {
 public:
  // If fontconfig cannot load, the configuration is null, and every Query answers empty instead of
  // failing.
  Config() : config_(FcInitLoadConfigAndFonts()) {}
  ~Config() {
    if (config_ != nullptr) FcConfigDestroy(config_);
  }
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;
  FcConfig* Get() const { return config_; }

 private:
  FcConfig* config_;
};

std::optional<FontLocation> Query(const std::string& family) {
  static Config config;
  if (config.Get() == nullptr) return std::nullopt;
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Asking for the TrueType format limits the match to fonts whose outlines can be embedded as
  // TrueType.
  FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  FcConfigSubstitute(config.Get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config.Get(), pattern.get(), &result));
  if (!match || result != FcResultMatch) return std::nullopt;
  bool named = false;
  FcChar8* value = nullptr;
  // A matched font may list several family names. It is accepted if any of them equals the
  // requested name, ignoring ASCII case; this check is what turns away fontconfig's fallback
  // fonts.
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (Lower(reinterpret_cast<const char*>(value)) == Lower(family)) named = true;
  }
  FcChar8* file = nullptr;
  int index = 0;
  if (!named || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    return std::nullopt;
  }
  // The face index stays 0 when the match carries none.
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  return FontLocation{reinterpret_cast<const char*>(file), index};
}

}  // namespace

std::optional<FontLocation> FindHostFont(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<FontLocation>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  const auto known = cache.find(name);
  // A repeated name, found or not, is answered from the cache without asking fontconfig again.
  if (known != cache.end()) return known->second;
  const auto substitute = Substitutes().find(Lower(name));
  std::optional<FontLocation> found =
      Query(substitute != Substitutes().end() ? substitute->second : name);
  cache[name] = found;
  return found;
}

}  // namespace pdflib
