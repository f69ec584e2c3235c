#pragma once

namespace korvo::test {

// While alive, counts the heap allocations and mutex locks of this thread.
class AllocationScope {
  public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    long allocations() const;
    long locks() const;
};

} // namespace korvo::test
