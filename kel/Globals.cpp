/*
 * Defines the launch globals, zero or empty until start-up code assigns them.
 */
#include "kel/Globals.h"

int SCREEN_WIDTH = 0;
int SCREEN_HEIGHT = 0;
int UI_UNIT = 0;
std::map<std::string, std::string> LOCALE;
std::string GFX_DEFAULT_SET;
