// Two libraries for the Windows loader test: zv_test_dependent imports
// ZvTestHelperValue from zv_test_helper, so it loads only where the loader
// finds the helper.
#define ZV_TEST_EXPORT __declspec(dllexport)

#if defined(ZV_TEST_HELPER)
extern "C" ZV_TEST_EXPORT int ZvTestHelperValue() {
    return 41;
}
#else
extern "C" __declspec(dllimport) int ZvTestHelperValue();
extern "C" ZV_TEST_EXPORT int ZvTestDependentValue() {
    return ZvTestHelperValue() + 1;
}
#endif
