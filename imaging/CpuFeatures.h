// The one processor check of the imaging code. Each level is exactly what
// the files built for it may use (the flags in CMakeLists.txt), so a kernel
// set of either family runs where its level runs and nowhere else.
#pragma once

namespace imaging {

enum class InstructionSet {
  Portable,
  Sse41,       // SSE4.1 and SSSE3
  Avx2,        // AVX2, FMA and BMI2, with the ymm state saved by the OS
  Avx512,      // Avx2 plus AVX-512 F, BW and VL, with the zmm state saved
  Avx512Vbmi,  // Avx512 plus VBMI and VNNI
};

// Whether code built for `set` runs here, within the ceiling below.
bool RunsInstructionSet(InstructionSet set);
InstructionSet BestInstructionSet();

// Holds both kernel families at or below `ceiling` from their next
// initialisation on (InitColorTables, rkit::InitLibrary), so a benchmark
// measures each set on one processor; Avx512Vbmi lifts the limit.
void LimitInstructionSet(InstructionSet ceiling);

const char* InstructionSetName(InstructionSet set);
// The set of that name; false (leaving *set) for none.
bool InstructionSetNamed(const char* name, InstructionSet* set);

} // namespace imaging
