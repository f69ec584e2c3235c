// Counts heap allocations and mutex locks made by the current thread while a
// measurement is running. Replaces the global allocation functions and
// interposes pthread_mutex_lock for the whole test binary.
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace {

// Separate for each thread, so work on other threads is not counted and the counters need no lock
// of their own.
thread_local bool measuring = false;
thread_local long allocationCount = 0;
thread_local long lockCount = 0;

void* allocate(std::size_t size) {
    // Counted before the attempt, so a failed allocation is included.
    if (measuring)
        ++allocationCount;
    // malloc(0) may return null without having failed, but operator new must return a usable
    // pointer, so zero becomes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (measuring)
        ++allocationCount;
    const auto a = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
    // requires: 20 bytes at 16 become 35 / 16 * 16 = 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

using LockFunction = int (*)(pthread_mutex_t*);

LockFunction realLock() {
    // RTLD_NEXT skips the definition in this file. A lookup that found it would make the lock
    // function call itself forever.
    static const auto real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

} // namespace

namespace korvo::test {

AllocationScope::AllocationScope() {
    realLock(); // resolve before measuring
    // The counters belong to the thread, not to the object. Scopes must therefore not be nested:
    // an inner one would reset the outer one's counts and stop its measurement on destruction.
    allocationCount = 0;
    lockCount = 0;
    measuring = true;
}

AllocationScope::~AllocationScope() { measuring = false; }

long AllocationScope::allocations() const { return allocationCount; }
long AllocationScope::locks() const { return lockCount; }

} // namespace korvo::test

// C linkage gives this the exact symbol name that callers of the library function are linked
// against.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (measuring)
        ++lockCount;
    return realLock()(mutex);
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The function is noexcept, so an escaping bad_alloc would end the program; it becomes null
    // instead.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// Both malloc and aligned_alloc memory is released with free, so all forms of delete can do the
// same.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
