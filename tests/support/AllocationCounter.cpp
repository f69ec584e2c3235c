// Counts the heap work and mutex locks of the audio thread under test.
//
// The test binary defines the C library's allocation functions itself and
// forwards them to the C library's own implementations, so that every
// allocation in the process passes through here: operator new, the
// framework's HeapBlock (behind MidiBuffer, AudioBuffer and Array), and the
// C library's internal callers. pthread_mutex_lock is interposed the same way.
// Only the thread that holds an AllocationScope is counted.
#include "AllocationCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVO_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVO_SANITIZER_ALLOCATOR 1
#endif
#endif

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The C library's allocator under its own names.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

// Plain thread-locals of the executable: reading them allocates nothing, so
// they are safe inside the allocation functions.
thread_local bool audioThreadUnderTest = false;
thread_local long allocationCount = 0;
thread_local long releaseCount = 0;
thread_local long lockCount = 0;

void countAllocation() {
    if (audioThreadUnderTest)
        ++allocationCount;
}

using LockFunction = int (*)(pthread_mutex_t*);

LockFunction realLock() {
    static const auto real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

} // namespace

namespace halden::test {

#ifdef KORVO_SANITIZER_ALLOCATOR
bool countsAllocations() { return false; }
#else
bool countsAllocations() { return true; }
#endif

AllocationScope::AllocationScope() {
    realLock(); // resolve before measuring
    allocationCount = 0;
    releaseCount = 0;
    lockCount = 0;
    audioThreadUnderTest = true;
}

AllocationScope::~AllocationScope() { audioThreadUnderTest = false; }

long AllocationScope::allocations() const { return allocationCount; }
long AllocationScope::releases() const { return releaseCount; }
long AllocationScope::locks() const { return lockCount; }

} // namespace halden::test

#ifndef KORVO_SANITIZER_ALLOCATOR
extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (audioThreadUnderTest)
        ++lockCount;
    return realLock()(mutex);
}

void* malloc(size_t size) noexcept {
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
    countAllocation();
    return __libc_realloc(block, size);
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, count * size);
}

void free(void* block) noexcept {
    if (block != nullptr && audioThreadUnderTest)
        ++releaseCount;
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept {
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
    countAllocation();
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* allocated = __libc_memalign(alignment, size);
    if (allocated == nullptr)
        return ENOMEM;
    *block = allocated;
    return 0;
}

void* valloc(size_t size) noexcept {
    countAllocation();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept {
    countAllocation();
    return __libc_pvalloc(size);
}

} // extern "C"
#endif
