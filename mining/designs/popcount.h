// The designs' one popcount route (the checker keeps its own, apart from
// every design): the number of set bits in the AND of two bitsets. It is picked at run time
// (runtime dispatch through
// __builtin_cpu_supports, once, into a function pointer) rather than with
// target_clones, because every variant stays callable by name: the tests run
// each one the CPU has against the portable one, which target_clones would
// hide behind its resolver. The default build needs nothing beyond x86-64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace apriori::mining {

enum class PopcountKernel {
  portable,  // plain x86-64: std::popcount without the POPCNT instruction
  popcnt,    // the POPCNT instruction, four words a step
  avx2,      // 256-bit AND with a nibble-table popcount (VPSHUFB), for CPUs without VPOPCNTQ
  avx512,    // 512-bit AND and VPOPCNTQ (AVX-512 VPOPCNTDQ), eight words an instruction
};

inline constexpr PopcountKernel kAllPopcountKernels[] = {
    PopcountKernel::portable, PopcountKernel::popcnt, PopcountKernel::avx2, PopcountKernel::avx512};

std::string_view popcountKernelName(PopcountKernel kernel);
// True when this CPU (and its operating system) can run the variant.
bool popcountKernelSupported(PopcountKernel kernel);
// The fastest supported variant; the one andPopcount uses.
PopcountKernel bestPopcountKernel();

// Set bits of a[i] & b[i] over `words` words, with the best variant.
std::uint64_t andPopcount(const std::uint64_t* a, const std::uint64_t* b, std::size_t words);
// The same with a named variant; the caller checks popcountKernelSupported.
std::uint64_t andPopcountWith(PopcountKernel kernel, const std::uint64_t* a, const std::uint64_t* b,
                              std::size_t words);

}  // namespace apriori::mining
