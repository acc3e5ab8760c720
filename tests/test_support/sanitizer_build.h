// Whether this test program is a sanitizer build (QUARZEL_SANITIZE): the
// run-times bring their own allocators and descriptors, reserve far more
// address space and make each thread, socket and allocation many times
// slower, so a few tests measure less or not at all there.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARZEL_SANITIZER_BUILD 1
#else
#define QUARZEL_SANITIZER_BUILD 0
#endif

namespace test_support {

constexpr bool kSanitizerBuild = QUARZEL_SANITIZER_BUILD != 0;
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizerBuild = true;
#else
constexpr bool kThreadSanitizerBuild = false;
#endif

}  // namespace test_support
