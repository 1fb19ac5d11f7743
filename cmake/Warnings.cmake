# Warnings are errors on both compilers; every target of ours gets them.
add_compile_options(-Wall -Wextra -Werror)
if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZV_BUILD_FUZZ)
  # Coverage for the fuzzers in every library; the fuzz targets add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
