#pragma once

/// True in a build with the address sanitizer, whose shadow memory and
/// quarantine make a run's peak resident set larger, and its reads slower,
/// than those of the program itself.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
