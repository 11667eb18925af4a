// Linked into every program of an AddressSanitizer tree: libraries stay
// loaded until the process ends. The GL driver is unloaded when its context
// closes, and the leak report at exit could then no longer name the library
// its allocations came from, which the suppressions (lsan.supp) match on.
extern "C" int dlclose(void*) { return 0; }
