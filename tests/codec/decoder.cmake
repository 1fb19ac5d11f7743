# The streaming decompressor.
zv_add_gtest(codec_decoder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/decompressor_test.cpp
  LIBS zv_codec)
