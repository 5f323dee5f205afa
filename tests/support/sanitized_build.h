#pragma once

// WL_SANITIZED_BUILD: 1 where this build runs under AddressSanitizer, MemorySanitizer or
// ThreadSanitizer (the tests and the programs they start are built alike), whose memory
// says nothing of the program's own and which takes no limit of the address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WL_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define WL_SANITIZED_BUILD 1
#endif
#endif
#ifndef WL_SANITIZED_BUILD
#define WL_SANITIZED_BUILD 0
#endif
