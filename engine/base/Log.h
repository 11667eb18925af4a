#pragma once
// Engine diagnostics on stderr. The game itself logs nothing; the engine reports
// missing or unreadable assets once per name so a broken asset tree is visible
// without flooding the output.

#include <string>

namespace eng {

// printf-style message on stderr, prefixed with "velmora: ".
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports `what` about `name` once per process (later reports of the same
// name are dropped). Returns true when the message was printed.
bool logOnce(const std::string& name, const char* what);

// Silences or restores engine messages (tests of failure paths use it).
void setLogEnabled(bool enabled);

} // namespace eng
