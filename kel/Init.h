#pragma once
// The toolkit's start-up.

#include <string>

namespace kel {

// Seeds the C library's 48-bit generator with the application's random seed
// (the time in seconds unless the shell fixed a seed), computes the screen
// attributes and loads the key-value store of the application `packageName`.
// Called once at launch, after the view and the file utility are in place.
void init(const std::string& packageName);

} // namespace kel
