# Coded blocks decoded side by side on worker threads.
zv_add_gtest(codec_parallel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parallel_decode_test.cpp
  LIBS zv_codec)
