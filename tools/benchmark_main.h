// The start the benchmark programs share: their own --plugin=PATH option (by default the
// Kestrune.so beside the program) taken out of the arguments before Google Benchmark reads the
// rest, then the benchmarks run.
#pragma once

#include <string>

// The module the run measures; set before any benchmark starts.
const std::string& benchmarkModulePath();

int runBenchmarks(int argc, char** argv);
