#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace eng {

Ref::~Ref() = default;

void Ref::retain() {
    assert(_referenceCount > 0 && "retain() on an object that was already deleted");
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0 && "release() called more often than retain()");
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::drain() {
    // Releasing may delete objects whose destructors autorelease others; take
    // the list first and repeat until the pool stays empty.
    while (!_objects.empty()) {
        std::vector<Ref*> objects;
        objects.swap(_objects);
        for (Ref* object : objects) object->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

} // namespace eng
