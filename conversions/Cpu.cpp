// SPDX-License-Identifier: MIT
#include "conversions/Cpu.h"

namespace Str::detail {

// Answers from the processor's own feature bits on x86 and with false elsewhere, which sends
// callers to their scalar loops.
bool CpuHas(CpuFeature feature)
{
#ifdef GLYPHMILL_X86
    __builtin_cpu_init();
    // VBMI counts only together with F and BW, since the vector loops use instructions from all
    // three.
    const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vbmi");
    switch (feature) {
    case CpuFeature::Avx2:
        return __builtin_cpu_supports("avx2");
    case CpuFeature::Avx512Vbmi:
        return vbmi;
    case CpuFeature::Avx512Vbmi2:
        return vbmi && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    (void)feature;
    return false;
#endif
}

} // namespace Str::detail
