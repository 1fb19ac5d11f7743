# The streaming decompressor and the inverse block transform.
zv_add_gtest(codec_decoder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/decompressor_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/inverse_transform_test.cpp
  LIBS zv_codec)
