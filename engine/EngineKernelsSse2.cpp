// The engine's loops for every x86-64 processor.
#define KORVANE_KERNEL_WIDTH 2
#define KORVANE_KERNEL_FMA 0
#define KORVANE_KERNEL_NAMESPACE Sse2
#include "EngineKernelsBody.h"
