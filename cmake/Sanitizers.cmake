if(PIXDOC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC 12 reports false "maybe uninitialized" warnings inside libstdc++ under the sanitizers.
  add_compile_options(-Wno-maybe-uninitialized)
endif()
