# Codec component: its byte queues and pointer array, and the component with
# the compressor and decompressor behind it.
zv_add_gtest(codec_queue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pointer_array_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/byte_queue_test.cpp
  LIBS zv_codec)
zv_add_gtest(codec_component_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_component_test.cpp
  LIBS zv_codec)
