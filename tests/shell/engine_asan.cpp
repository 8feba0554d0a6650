// Linked into the tests that run the real Qt WebEngine. Chromium inside libQt6WebEngineCore
// frees some of its own objects with a sized delete of another size when a page goes; that is
// the engine's business, not ours. Every other check stays on (the environment's ASAN_OPTIONS
// still add to these).
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif
