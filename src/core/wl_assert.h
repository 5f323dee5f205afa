#pragma once

// WL_ASSERT(condition): a precondition or invariant that the code after it relies
// on, written where a comment would otherwise state it.
//
// Checked in builds that define WATERLEVEL_ASSERTIONS (the sanitizer and fuzz
// builds): a broken condition ends the process at once with the condition and its
// place, so that a fuzzer stops at the broken invariant rather than at a wrong last
// bit further on. Elsewhere the condition is not evaluated, so it must have no side
// effects, and it costs nothing. It may stand in constexpr functions: a broken
// condition met while the compiler builds a table does not compile.

#if defined(WATERLEVEL_ASSERTIONS)

#include <cstdio>
#include <cstdlib>

namespace wl::assert_detail {

[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace wl::assert_detail

#define WL_ASSERT(condition)                                    \
    (static_cast<bool>(condition)                               \
         ? static_cast<void>(0)                                 \
         : ::wl::assert_detail::AssertionFailed(#condition, __FILE__, __LINE__))

#else

#define WL_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))

#endif
