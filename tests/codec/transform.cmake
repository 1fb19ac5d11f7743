# Forward block transform and the suffix sort under it.
zv_add_gtest(codec_transform_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/forward_transform_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/suffix_sort_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/lms_substring_sort_test.cpp
  LIBS zv_codec)
