#pragma once
// Intrusive reference counting for engine objects.
//
// Every engine object starts with a count of one, owned by whoever created it.
// `autorelease()` hands that first reference to the autorelease pool, which
// releases it when the frame ends (`AutoreleasePool::drain`). Containers such
// as a node's children retain what they hold. Main thread only.

#include <cstdint>
#include <utility>
#include <vector>

namespace eng {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    // Drops one reference; deletes the object when the count reaches zero.
    void release();
    // Gives one reference to the current autorelease pool. Returns this.
    Ref* autorelease();

    std::uint32_t getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    std::uint32_t _referenceCount = 1;
};

// The pool of references to release at the end of the frame.
class AutoreleasePool {
public:
    static AutoreleasePool& getInstance();

    void add(Ref* object) { _objects.push_back(object); }
    // Releases every pooled reference. Objects autoreleased while draining are
    // released by the same call.
    void drain();
    bool contains(const Ref* object) const;
    std::size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

// Creates an object of T with `init(args...)`, the pattern every engine and game
// type follows: returns the autoreleased object, or null when init fails.
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args) {
    T* object = new T();
    if (object->init(std::forward<Args>(args)...)) {
        object->autorelease();
        return object;
    }
    object->release();
    return nullptr;
}

// A retaining smart pointer for members that must keep an engine object alive.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* object) : _object(object) {
        if (_object) _object->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other._object) {}
    RefPtr(RefPtr&& other) noexcept : _object(other._object) { other._object = nullptr; }
    ~RefPtr() {
        if (_object) _object->release();
    }

    RefPtr& operator=(const RefPtr& other) {
        reset(other._object);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            T* old = _object;
            _object = other._object;
            other._object = nullptr;
            if (old) old->release();
        }
        return *this;
    }
    RefPtr& operator=(T* object) {
        reset(object);
        return *this;
    }

    void reset(T* object = nullptr) {
        if (object) object->retain();
        T* old = _object;
        _object = object;
        if (old) old->release();
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    explicit operator bool() const { return _object != nullptr; }
    operator T*() const { return _object; }

private:
    T* _object = nullptr;
};

} // namespace eng
