# Adaptive models, range coder and pair model of the codec.
zv_add_gtest(codec_models_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pair_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/lockstep_test.cpp
  LIBS zv_codec)
