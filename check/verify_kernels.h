// The checker's own bit counting (it shares none with the designs): the
// transactions in both of two bitsets, counted, or stored and counted. The
// variant (AVX-512 VPOPCNTQ, POPCNT or plain) is picked once by what the CPU
// offers; the default build runs on any x86-64.
#pragma once

#include <cstddef>
#include <cstdint>

namespace apriori::check {

// Set bits of a[i] & b[i] over n words.
std::int64_t verifyAndCount(const std::uint64_t* a, const std::uint64_t* b, std::size_t n);
// The same, each a[i] & b[i] written to out[i].
std::int64_t verifyAndStore(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out,
                            std::size_t n);

}  // namespace apriori::check
