// Sanitizer settings of the window tests (no tests here).
//
// The image libraries that Qt's plugins and ImageMagick load at run time
// keep dynamic thread-local storage; LeakSanitizer's end-of-run scan of it
// (through the __tls_get_addr interception of GCC 12) can crash on such
// blocks. Leak checking stays on; only that interception is switched off.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
