# Writes OUT (a header) with the build's identity: the SHA-256 of every
# source file listed in LIST (one path a line, relative to ROOT) with its
# contents. Any change of the program's sources gives another build; the
# header is replaced only when its text changes, so an unchanged build
# compiles nothing again. STAMP is touched for the build tool.
file(STRINGS "${LIST}" files)
list(SORT files)
set(all "")
foreach(file IN LISTS files)
  file(SHA256 "${ROOT}/${file}" hash)
  string(APPEND all "${file} ${hash}\n")
endforeach()
string(SHA256 id "${all}")
string(SUBSTRING "${id}" 0 16 id)
set(text "// Made by cmake/BuildId.cmake: the identity of this build's sources.\n#pragma once\n\nnamespace pixdoc {\n\ninline constexpr const char* kPixdocBuild = \"${id}\";\n\n}  // namespace pixdoc\n")
set(current "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" current)
endif()
if(NOT current STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
file(TOUCH "${STAMP}")
