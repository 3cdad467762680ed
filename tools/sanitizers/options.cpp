// Runtime options of the sanitized and fuzzing builds, compiled into every
// program so that a test binary run by hand behaves as it does under ctest.
// Settings in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still override them.

extern "C" {

// Leak checks at exit, use-after-return on the stack, initialisation order
// between translation units. A report ends the program at once.
const char* __asan_default_options() {
  return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:"
         "strict_init_order=1:halt_on_error=1";
}

// Every undefined-behaviour report with the stack that led to it.
const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

// fontconfig parses its configuration once per process (reached from the
// first font match) and keeps parts of the parse for the whole run, through
// pointers the leak checker cannot see; Lumivale's own patterns are
// destroyed after every match. Releasing the library with FcFini at exit is
// no option: the desktop backend's dialog toolkit still holds fonts through
// it.
// The HEVC encoder behind libheif keeps one block of its own for the whole
// process; only the tests' and seeds' HEIF encoder reaches it.
// libheif's AV1 decoding hands the decoder a data block it made and, when
// the decoder refuses it as empty (a corrupt AVIF), never releases it: 40
// bytes per such file, inside the library, out of Lumivale's reach. The
// decoder is built without frame pointers, so the fast unwinder sees only
// its module: the suppression has to name that.
// The C library keeps the file names it built for every locale it loaded
// from a locale folder (newlocale of the date captions, under LOCPATH in
// the tests) in a list of its own for the whole run, however often the
// locale is freed; the unwinder sees only the function that built them.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libx265.so\n"
         "leak:libdav1d.so\n"
         "leak:argz_add_sep\n";
}

} // extern "C"
