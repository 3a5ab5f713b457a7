// The engine's loops for processors with AVX2 and FMA; compiled with -mavx2 -mfma (see SimdSources.cmake).
#define KORVANE_KERNEL_WIDTH 4
#define KORVANE_KERNEL_FMA 1
#define KORVANE_KERNEL_NAMESPACE Avx2
#include "EngineKernelsBody.h"
