/*
 * Runs a bitset intersection through one of three interchangeable implementations, all returning
 * the same count for the same words. The two public functions look up a shared table of function
 * pointers and call through it. The table is filled on the first call and constant afterwards, so
 * later calls pay only for the lookup and an indirect call. Vector code is confined to functions
 * carrying a target attribute, and is reached only after the CPU has been asked for it.
 */
#include "check/verify_kernels.h"

#include <immintrin.h>

#include <bit>

namespace apriori::check {

namespace {

// The checker's own bit counting, picked once by what the CPU offers (not by
// target_clones, whose load-time resolver breaks ThreadSanitizer builds).
using AndCount = std::int64_t (*)(const std::uint64_t*, const std::uint64_t*, std::size_t);
using AndStore = std::int64_t (*)(const std::uint64_t*, const std::uint64_t*, std::uint64_t*,
                                  std::size_t);

std::int64_t andCountPlain(const std::uint64_t* a, const std::uint64_t* b, std::size_t n) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += std::popcount(a[i] & b[i]);
  return count;
}

std::int64_t andStorePlain(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out,
                           std::size_t n) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Both inputs at i are read before out[i] is written, so out may be exactly a or b; a shifted
    // overlap would overwrite words still to be read. The other storing variants keep this
    // property.
    out[i] = a[i] & b[i];
    count += std::popcount(out[i]);
  }
  return count;
}

__attribute__((target("popcnt"))) std::int64_t andCountPopcnt(const std::uint64_t* a,
                                                              const std::uint64_t* b,
                                                              std::size_t n) {
  std::int64_t c0 = 0, c1 = 0;
  std::size_t i = 0;
  // Two independent sums let the counts of neighbouring words overlap in the processor. With n = 5
  // the loop takes words 0 to 3 and the line after it takes word 4.
  for (; i + 2 <= n; i += 2) {
    c0 += __builtin_popcountll(a[i] & b[i]);
    c1 += __builtin_popcountll(a[i + 1] & b[i + 1]);
  }
  if (i < n) c0 += __builtin_popcountll(a[i] & b[i]);
  return c0 + c1;
}

__attribute__((target("popcnt"))) std::int64_t andStorePopcnt(const std::uint64_t* a,
                                                              const std::uint64_t* b,
                                                              std::uint64_t* out, std::size_t n) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = a[i] & b[i];
    count += __builtin_popcountll(out[i]);
  }
  return count;
}

// The sum of the eight lanes (by hand: GCC 12's _mm512_reduce_add_epi64 trips
// -Wuninitialized).
__attribute__((target("avx512f"))) std::int64_t addLanes(__m512i sum) {
  alignas(64) std::int64_t lanes[8];
  _mm512_store_si512(lanes, sum);
  std::int64_t total = 0;
  for (std::int64_t lane : lanes) total += lane;
  return total;
}

__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) std::int64_t andCountAvx512(
    const std::uint64_t* a, const std::uint64_t* b, std::size_t n) {
  __m512i sum = _mm512_setzero_si512();
  std::size_t i = 0;
  // With n = 19 two vectors cover words 0 to 15 and the scalar loop adds 16 to 18. The loads are
  // unaligned, so callers owe no alignment.
  for (; i + 8 <= n; i += 8) {
    const __m512i v = _mm512_and_si512(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
    sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(v));
  }
  std::int64_t count = addLanes(sum);
  for (; i < n; ++i) count += __builtin_popcountll(a[i] & b[i]);
  return count;
}

__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) std::int64_t andStoreAvx512(
    const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out, std::size_t n) {
  __m512i sum = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512i v = _mm512_and_si512(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
    _mm512_storeu_si512(out + i, v);
    sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(v));
  }
  std::int64_t count = addLanes(sum);
  for (; i < n; ++i) {
    out[i] = a[i] & b[i];
    count += __builtin_popcountll(out[i]);
  }
  return count;
}

struct Kernels {
  AndCount count = andCountPlain;
  AndStore store = andStorePlain;
};

Kernels pickKernels() {
  Kernels k;
  __builtin_cpu_init();
  // Both features are required, since a CPU can have the AVX-512 foundation without the vector bit
  // count; such a CPU falls through to the scalar variants.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")) {
    k.count = andCountAvx512;
    k.store = andStoreAvx512;
  } else if (__builtin_cpu_supports("popcnt")) {
    k.count = andCountPopcnt;
    k.store = andStorePopcnt;
  }
  return k;
}

const Kernels& kernels() {
  // Initialization of a local static is thread-safe, so concurrent first calls still pick once.
  static const Kernels picked = pickKernels();
  return picked;
}

}  // namespace

std::int64_t verifyAndCount(const std::uint64_t* a, const std::uint64_t* b, std::size_t n) {
  return kernels().count(a, b, n);
}

std::int64_t verifyAndStore(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out,
                            std::size_t n) {
  return kernels().store(a, b, out, n);
}

}  // namespace apriori::check
