# cmake -DINPUT=file -DOUTPUT=source.cpp -P embed_file.cmake
# Writes the source that defines pixdoc::qhocr::DemoPageTiff() over the
# bytes of INPUT (a few kilobytes: a plain array is fine).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "embed_file: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
"// Generated at build time from the rendered sample page; do not edit.
#include \"helpers/qhocr/demo_page.h\"

namespace pixdoc::qhocr {
namespace {
constexpr std::uint8_t kDemoPage[] = {
    ${bytes}
};
}  // namespace

std::span<const std::uint8_t> DemoPageTiff() { return kDemoPage; }

}  // namespace pixdoc::qhocr
")
file(RENAME ${OUTPUT}.new ${OUTPUT})
