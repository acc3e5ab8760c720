// Run-time options of the sanitizer builds (QUARZEL_SANITIZE), linked into
// every test program and both programs of such a build, so that ctest, the
// test discovery and a program started by hand behave alike: the first
// report ends the program with a failure (exit code 23).
//
// Suppressions name third-party code only, each with its reason.

extern "C" {

const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=0:exitcode=23:detect_leaks=1:"
         "detect_stack_use_after_return=1:strict_string_checks=1:"
         "check_initialization_order=1";
}

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1:exitcode=23"; }

const char* __lsan_default_options() { return "exitcode=23"; }

const char* __lsan_default_suppressions() {
  return
      // glibc: setlocale keeps the data of a loaded locale for the life of
      // the process (the locale tests switch to a German locale).
      "leak:setlocale\n"
      "leak:_nl_make_l10nflist\n"
      "leak:_nl_load_locale_from_archive\n"
      "leak:__argz_add_sep\n"
      // fontconfig (loaded by Qt's offscreen platform): its caches of
      // fonts and patterns are never freed.
      "leak:libfontconfig.so\n"
      // WebKit (the web-page control): building the first page sets up
      // process-wide caches (its memory cache, the script engine's heap)
      // that live until the process ends.
      "leak:libQt5WebKit.so\n"
      // Qt's offscreen platform (the display of the tests and of the
      // programs they start) never removes the screen and cursor it made
      // when the application started.
      "leak:libqoffscreen.so\n";
}

const char* __tsan_default_options() {
  return "halt_on_error=1:exitcode=23:second_deadlock_stack=1";
}

const char* __tsan_default_suppressions() {
  return
      // Qt is not built with ThreadSanitizer, and its QMutex is built on
      // futexes the tool cannot see: what Qt's own threads hand over under
      // it looks unordered. Those threads are Qt's global thread pool, on
      // which QtGui scales and converts images in parallel slices (a page's
      // preview when the page editor saves), and the file dialogs'
      // file-information thread; the memory they share is allocated, freed
      // and copied by QtCore (the pool's queue, runnables and list of idle
      // threads, the gatherer's list of paths) and by QtGui and QtWidgets.
      // Only the memory operations that Qt's own code asks for are ignored:
      // our code's accesses stay watched, and the synchronisation Qt calls
      // (thread starts, waits) still orders them. The panel's own
      // hand-overs between threads (the link) go through no Qt object.
      "called_from_lib:libQt5Core.so\n"
      "called_from_lib:libQt5Gui.so\n"
      "called_from_lib:libQt5Widgets.so\n"
      // The camera and web-page controls fetch through QtNetwork, whose
      // requests run on a thread of its own that hands data back under the
      // same unseen locks and wakes the main thread through glib's eventfd.
      "called_from_lib:libQt5Network.so\n"
      "called_from_lib:libglib-2.0.so\n";
}

}  // extern "C"
