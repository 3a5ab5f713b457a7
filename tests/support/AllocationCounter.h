#pragma once

/**
    Counts the heap allocations that the calling thread makes while an instance is alive: every
    operator new (replaced in the test executable) and every malloc, calloc and realloc reached from
    the executable's own objects, the plug-in's shared code included (wrapped at link time).
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    long count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
