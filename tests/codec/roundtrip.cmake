# Whole streams through both directions: round trips, pieces and suspension,
# truncation and corruption, golden streams in tests/data/codec.
zv_add_gtest(codec_stream_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
  LIBS zv_codec)
