# The compressor and its stream layout.
zv_add_gtest(codec_encoder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/compressor_test.cpp
  LIBS zv_codec)
