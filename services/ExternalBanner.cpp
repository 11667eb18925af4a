/*
 * Gives the process-wide banner values their storage and starting state.
 */
#include "services/ExternalBanner.h"

int ExternalBanner::_width = 0;
bool ExternalBanner::_loaded = false;
