// The engine's loops for processors with AVX-512; compiled with -mavx512f -mfma (see SimdSources.cmake).
#define KORVANE_KERNEL_WIDTH 8
#define KORVANE_KERNEL_FMA 1
#define KORVANE_KERNEL_NAMESPACE Avx512
#include "EngineKernelsBody.h"
