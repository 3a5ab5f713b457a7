/*
 * Picks the kernel table for an instruction set from the three defined in the per-set sources,
 * tests the processor for each set at run time, and names each set.
 */
#include "EngineKernels.h"

namespace EngineKernels
{
namespace Sse2
{
extern const Table table;
}
namespace Avx2
{
extern const Table table;
}
namespace Avx512
{
extern const Table table;
}

bool isSupported (InstructionSet set) noexcept
{
    // Fills in the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();

    switch (set)
    {
        case InstructionSet::sse2:
            return true;
        case InstructionSet::avx2:
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case InstructionSet::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2")
                   && __builtin_cpu_supports ("fma");
    }

    return false;
}

InstructionSet widestSupported() noexcept
{
    // A function-local static, so the tests run once, on the first call, with thread-safe
    // initialisation.
    static const auto widest = isSupported (InstructionSet::avx512) ? InstructionSet::avx512
                               : isSupported (InstructionSet::avx2) ? InstructionSet::avx2
                                                                    : InstructionSet::sse2;
    return widest;
}

const Table& kernelsFor (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512:
            return Avx512::table;
        case InstructionSet::avx2:
            return Avx2::table;
        case InstructionSet::sse2:
            break;
    }

    // SSE2 and any value outside the enum share this fallback.
    return Sse2::table;
}

const char* nameOf (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512:
            return "AVX-512";
        case InstructionSet::avx2:
            return "AVX2";
        case InstructionSet::sse2:
            break;
    }

    return "SSE2";
}
} // namespace EngineKernels
