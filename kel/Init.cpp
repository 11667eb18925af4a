/*
 * Runs the start-up steps in sequence, seeding the generator before the screen attributes and
 * store are set up.
 */
#include "kel/Init.h"

#include <cstdlib>

#include "engine/app/Application.h"
#include "kel/Screen.h"
#include "kel/Storage.h"

namespace kel {

void init(const std::string& packageName) {
    srand48(static_cast<long>(eng::Application::getInstance().getRandomSeed()));
    resetScreenAttributes();
    Storage::init(packageName);
}

} // namespace kel
