// VELNORA_SANITIZED is 1 in a build with AddressSanitizer (g++ or clang),
// whose runtime needs a little more of the system at exit than the door.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VELNORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELNORA_SANITIZED 1
#endif
#endif
