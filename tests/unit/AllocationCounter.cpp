/*
 * Counts the heap allocations made on one thread while an AllocationCounter exists. It does this
 * by wrapping malloc, calloc and realloc and by replacing every form of operator new and delete.
 * The replacements call __real_malloc or aligned_alloc directly, so one new is counted once and
 * not again through the wrapped malloc. Every delete form hands its block to free. The counting
 * flag and the tally are thread-local, so allocations made on other threads are not counted. Frees
 * are never counted.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The linker's --wrap option routes these names to the real allocator.
extern "C" void* __real_malloc (std::size_t);
extern "C" void* __real_calloc (std::size_t, std::size_t);
extern "C" void* __real_realloc (void*, std::size_t);

namespace
{
// Set only by the constructor and cleared by the destructor of AllocationCounter, on the thread
// that made it.
thread_local bool counting = false;
thread_local long allocations = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

void* allocate (std::size_t size)
{
    noteAllocation();

    // A zero-byte request is raised to one byte, so new still returns a distinct non-null block.
    // Failure throws, as the throwing forms must.
    if (auto* block = __real_malloc (size == 0 ? 1 : size))
        return block;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs the size to be a multiple of the alignment. For example, 100 bytes at
    // alignment 64 becomes 128, and 0 bytes becomes one alignment's worth.
    const auto rounded = (size + align - 1) / align * align;

    if (auto* block = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return block;

    throw std::bad_alloc();
}
} // namespace

// Calls to malloc, calloc and realloc from C code or from libraries are counted too, once per call
// whatever the size.
extern "C" void* __wrap_malloc (std::size_t size)
{
    noteAllocation();
    return __real_malloc (size);
}

extern "C" void* __wrap_calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __real_calloc (count, size);
}

extern "C" void* __wrap_realloc (void* block, std::size_t size)
{
    noteAllocation();
    return __real_realloc (block, size);
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
// Every delete form goes to free, which releases blocks from both __real_malloc and aligned_alloc.
void operator delete (void* block) noexcept
{
    std::free (block);
}
void operator delete[] (void* block) noexcept
{
    std::free (block);
}
void operator delete (void* block, std::size_t) noexcept
{
    std::free (block);
}
void operator delete[] (void* block, std::size_t) noexcept
{
    std::free (block);
}
void operator delete (void* block, std::align_val_t) noexcept
{
    std::free (block);
}
void operator delete[] (void* block, std::align_val_t) noexcept
{
    std::free (block);
}
void operator delete (void* block, std::size_t, std::align_val_t) noexcept
{
    std::free (block);
}
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept
{
    std::free (block);
}

// Zeroes the tally and then starts counting, so count() reports only what this thread allocated
// since this counter was made.
AllocationCounter::AllocationCounter() noexcept
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

long AllocationCounter::count() const noexcept
{
    return allocations;
}
// The nothrow forms too: left to the runtime, their blocks would come back through the replacements above.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Counted and allocated like the throwing form, but a failure returns null instead of
    // throwing.
    noteAllocation();
    return __real_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __real_malloc (size == 0 ? 1 : size);
}
void operator delete (void* block, const std::nothrow_t&) noexcept
{
    std::free (block);
}
void operator delete[] (void* block, const std::nothrow_t&) noexcept
{
    std::free (block);
}
