#pragma once
// What counts as a web link to open or fetch, for the game and the shell
// alike: an http:// or https:// address (the scheme compared without regard
// to case) that names a host, with no control characters or blanks (a zero
// byte of a JSON text included), at most MAX_WEB_LINK_LENGTH bytes long.
// "https:///etc/passwd" and "https://:80/" name no host.

#include <cstddef>
#include <string>

inline constexpr std::size_t MAX_WEB_LINK_LENGTH = 4096;

bool isWebLink(const std::string& url);
