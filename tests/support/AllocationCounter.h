#pragma once

namespace halden::test {

// False where a sanitizer's allocator takes the C library's place: the
// counter cannot stand between the program and it, so nothing is counted
// and the tests that count skip.
bool countsAllocations();

// While alive, marks this thread as the audio thread under test and counts
// its heap allocations, heap releases and mutex locks.
class AllocationScope {
  public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    long allocations() const;
    long releases() const;
    long locks() const;
};

} // namespace halden::test
