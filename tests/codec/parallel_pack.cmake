# Packing batches compressed side by side on worker threads.
zv_add_gtest(codec_parallel_pack_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parallel_pack_test.cpp
  LIBS zv_codec)
