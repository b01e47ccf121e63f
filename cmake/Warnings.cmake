# Warnings everywhere; errors when CI is set in the environment.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                    -Wno-missing-field-initializers)
if(DEFINED ENV{CI})
  add_compile_options(-Werror)
endif()
