// The attribute that builds a hot loop once for AVX-512, once for AVX2 and
// once for the plain instruction set, the processor's best taken at load
// time. Builds without fused multiply-adds (-ffp-contract=off) round alike
// in every clone, so the output does not depend on the processor.
#ifndef TRACKWELD_MQANALYZE_VECTOR_CLONES_H
#define TRACKWELD_MQANALYZE_VECTOR_CLONES_H

#if defined(__GNUC__) && defined(__x86_64__) && !defined(TRACKWELD_NO_CLONES)
#define VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VECTOR_CLONES
#endif

#endif
