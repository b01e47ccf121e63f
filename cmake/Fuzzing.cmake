# With PIXDOC_BUILD_FUZZ every library of this build folder carries libFuzzer's
# coverage hooks and the address and undefined-behaviour checks; the fuzz
# targets themselves link libFuzzer's main (fuzz/CMakeLists.txt).
if(PIXDOC_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "pixdoc: PIXDOC_BUILD_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  if(PIXDOC_SANITIZE)
    message(FATAL_ERROR "pixdoc: PIXDOC_BUILD_FUZZ already sanitizes; leave PIXDOC_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  # Programs other than the fuzz targets still link when built here.
  add_link_options(-fsanitize=address,undefined)
endif()
