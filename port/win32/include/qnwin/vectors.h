// Which vector forms of the pixel kernels run. Every module with vector
// forms asks here, so one switch turns them all off: QN_NO_AVX2 set in the
// environment (to anything) makes every form report absent, and the kernels
// run their plain forms (the tests run once more with it set). Chosen at run
// time by our own test rather than by ifunc clones, whose resolvers run
// before the sanitizer runtimes are ready. Not in the umbrella header.
#pragma once

// The processor has SSSE3 and the plain forms are not asked for.
bool QnVectorSsse3();
// The same for SSE4.1.
bool QnVectorSse41();
// The same for AVX2.
bool QnVectorAvx2();
// AVX-512 F, BW and VBMI (with AVX2 for their tails); QNIPL_NO_AVX512 set
// in the environment turns them off alone, so the 256-bit forms can be
// tested on a processor that has both.
bool QnVectorAvx512Vbmi();

// Defines `name` with the given parameters and body twice, once compiled
// for AVX2 (nameAvx2) and once for the base instruction set (namePlain),
// plus a dispatcher under `name` itself. For pixel loops written for the
// vectoriser; the AVX2 copy must come out as vector code, which the
// vector-forms test checks in the built objects.
#define QN_WITH_AVX2(name, params, args, body)                                                                 \
    __attribute__((target("avx2"))) void name##Avx2 params body void name##Plain params body void name params \
    {                                                                                                          \
        if (QnVectorAvx2()) {                                                                                  \
            name##Avx2 args;                                                                                   \
        } else {                                                                                               \
            name##Plain args;                                                                                  \
        }                                                                                                      \
    }
