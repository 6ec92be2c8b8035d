// SPDX-License-Identifier: MIT
// The processor features that the conversions' vector paths need, asked of
// the processor once for all of them.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define GLYPHMILL_X86 1
#endif

namespace Str::detail {

enum class CpuFeature {
    Avx2,
    Avx512Vbmi,  // with AVX-512 F and BW
    Avx512Vbmi2, // with AVX-512 F, BW, VBMI and POPCNT
};

// Whether this processor, and this build's architecture, has feature.
bool CpuHas(CpuFeature feature);

} // namespace Str::detail
