// The register types the fast paths are written in, in the compiler's vector extensions:
// comparisons give lane masks of all ones or zeros, and a conversion to int truncates like the
// reference's casts.
#pragma once

#include <cstdint>

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
