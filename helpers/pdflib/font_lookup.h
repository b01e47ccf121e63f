// Host fonts by family name, through fontconfig.
#pragma once

#include <optional>
#include <string>

namespace pdflib {

struct FontLocation {
  std::string file;
  int index = 0;  // face within a collection
};

// The installed TrueType font whose family is `name`, or a font of the
// family that stands in for a Windows name ("宋体", "SimSun", "Batang" ...).
// No answer when no installed family matches; fontconfig's nearest guess is
// not taken, since a wrong script would lose the text.
std::optional<FontLocation> FindHostFont(const std::string& name);

}  // namespace pdflib
