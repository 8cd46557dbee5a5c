/*
 * Counts the bits set in both of two arrays of 64-bit words, which for bitsets is the size of
 * their intersection. Four kernels give the same total by different instructions; each takes whole
 * blocks first and then the words left over, so any length works and zero words give 0.
 * andPopcount asks the CPU once which kernel is best and keeps that choice for the life of the
 * process, while andPopcountWith runs the kernel it is given. A new kernel needs its case in
 * kernelFunction, popcountKernelName and popcountKernelSupported, and a place in the list of
 * bestPopcountKernel.
 */
#include "mining/designs/popcount.h"

#include <immintrin.h>

#include <bit>

namespace apriori::mining {

namespace {

// Has no target attribute, so it needs nothing beyond what the whole program is built for; this
// makes it the fallback.
std::uint64_t portableKernel(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < words; ++i)
    total += static_cast<unsigned>(std::popcount(a[i] & b[i]));
  return total;
}

// Four independent sums so that consecutive POPCNTs do not wait on one add.
__attribute__((target("popcnt"))) std::uint64_t popcntKernel(const std::uint64_t* a,
                                                             const std::uint64_t* b,
                                                             std::size_t words) {
  std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    s0 += static_cast<std::uint64_t>(__builtin_popcountll(a[i] & b[i]));
    s1 += static_cast<std::uint64_t>(__builtin_popcountll(a[i + 1] & b[i + 1]));
    s2 += static_cast<std::uint64_t>(__builtin_popcountll(a[i + 2] & b[i + 2]));
    s3 += static_cast<std::uint64_t>(__builtin_popcountll(a[i + 3] & b[i + 3]));
  }
  // The zero to three words left over; with 11 words the loop above takes 8 and this one 3.
  for (; i < words; ++i) s0 += static_cast<std::uint64_t>(__builtin_popcountll(a[i] & b[i]));
  return s0 + s1 + s2 + s3;
}

// Counts the bits of each byte from two 16-entry nibble tables, then adds the
// bytes of each 64-bit lane with VPSADBW.
__attribute__((target("avx2,popcnt"))) std::uint64_t avx2Kernel(const std::uint64_t* a,
                                                                const std::uint64_t* b,
                                                                std::size_t words) {
  // The 16 counts appear twice because the byte shuffle looks up within each 128-bit half on its
  // own.
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2,
                                         1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0f);
  __m256i sum = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
    const __m256i lo = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low));
    // There is no shift by bytes, so 16-bit units are shifted and the mask drops the bits that
    // came in from the neighbouring byte. For the byte 0xB7 the low nibble 7 gives 3 and the high
    // nibble 11 gives 3, together 6.
    const __m256i hi = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
    // A byte holds at most 8 here and a lane's eight bytes at most 64. Widening to 64 bits in
    // every turn keeps the byte counts from overflowing, however long the arrays are.
    sum = _mm256_add_epi64(sum, _mm256_sad_epu8(_mm256_add_epi8(lo, hi), _mm256_setzero_si256()));
  }
  std::uint64_t total = static_cast<std::uint64_t>(_mm256_extract_epi64(sum, 0)) +
                        static_cast<std::uint64_t>(_mm256_extract_epi64(sum, 1)) +
                        static_cast<std::uint64_t>(_mm256_extract_epi64(sum, 2)) +
                        static_cast<std::uint64_t>(_mm256_extract_epi64(sum, 3));
  for (; i < words; ++i) total += static_cast<std::uint64_t>(__builtin_popcountll(a[i] & b[i]));
  return total;
}

// Two accumulators of eight lanes each hide the latency of VPOPCNTQ.
__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) std::uint64_t avx512Kernel(
    const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  __m512i s0 = _mm512_setzero_si512();
  __m512i s1 = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i + 16 <= words; i += 16) {
    const __m512i v0 = _mm512_and_si512(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
    const __m512i v1 =
        _mm512_and_si512(_mm512_loadu_si512(a + i + 8), _mm512_loadu_si512(b + i + 8));
    s0 = _mm512_add_epi64(s0, _mm512_popcnt_epi64(v0));
    s1 = _mm512_add_epi64(s1, _mm512_popcnt_epi64(v1));
  }
  // Runs at most once, as fewer than 16 words are left: 29 words go as 16, then 8, then 5 one by
  // one.
  for (; i + 8 <= words; i += 8) {
    const __m512i v = _mm512_and_si512(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
    s0 = _mm512_add_epi64(s0, _mm512_popcnt_epi64(v));
  }
  // Stored and added by hand: GCC 12's _mm512_reduce_add_epi64 trips -Wuninitialized.
  alignas(64) std::uint64_t lanes[8];
  // This store faults on an address that is not a multiple of 64, hence the alignas on the array;
  // the loads above accept unaligned input.
  _mm512_store_si512(lanes, _mm512_add_epi64(s0, s1));
  std::uint64_t total = 0;
  for (std::uint64_t lane : lanes) total += lane;
  for (; i < words; ++i) total += static_cast<std::uint64_t>(__builtin_popcountll(a[i] & b[i]));
  return total;
}

using KernelFn = std::uint64_t (*)(const std::uint64_t*, const std::uint64_t*, std::size_t);

KernelFn kernelFunction(PopcountKernel kernel) {
  switch (kernel) {
    case PopcountKernel::popcnt:
      return popcntKernel;
    case PopcountKernel::avx2:
      return avx2Kernel;
    case PopcountKernel::avx512:
      return avx512Kernel;
    case PopcountKernel::portable:
      break;
  }
  return portableKernel;
}

// Resolved once, on first use (a thread-safe static).
KernelFn bestKernelFunction() {
  static const KernelFn best = kernelFunction(bestPopcountKernel());
  return best;
}

}  // namespace

std::string_view popcountKernelName(PopcountKernel kernel) {
  switch (kernel) {
    case PopcountKernel::popcnt:
      return "popcnt";
    case PopcountKernel::avx2:
      return "avx2";
    case PopcountKernel::avx512:
      return "avx512-vpopcntdq";
    case PopcountKernel::portable:
      break;
  }
  return "portable";
}

// Each case must test every feature in its kernel's target attribute, including popcnt, which the
// wide kernels use for their last words.
bool popcountKernelSupported(PopcountKernel kernel) {
  // Fills in the CPU data the checks below read, in case this runs before the runtime's own
  // start-up code has; repeated calls do no harm.
  __builtin_cpu_init();
  switch (kernel) {
    case PopcountKernel::popcnt:
      return __builtin_cpu_supports("popcnt");
    case PopcountKernel::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case PopcountKernel::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq") &&
             __builtin_cpu_supports("popcnt");
    case PopcountKernel::portable:
      break;
  }
  return true;
}

PopcountKernel bestPopcountKernel() {
  // The order is the preference: the first supported kernel wins, so the widest vectors come
  // first.
  for (PopcountKernel kernel :
       {PopcountKernel::avx512, PopcountKernel::avx2, PopcountKernel::popcnt}) {
    if (popcountKernelSupported(kernel)) return kernel;
  }
  return PopcountKernel::portable;
}

std::uint64_t andPopcount(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  return bestKernelFunction()(a, b, words);
}

// Does not check the CPU: the caller must have had true from popcountKernelSupported for this
// kernel, or the process may die on an illegal instruction.
std::uint64_t andPopcountWith(PopcountKernel kernel, const std::uint64_t* a, const std::uint64_t* b,
                              std::size_t words) {
  return kernelFunction(kernel)(a, b, words);
}

}  // namespace apriori::mining
