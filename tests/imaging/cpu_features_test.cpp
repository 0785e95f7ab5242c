// The colour and resize kernels answer one processor check: under any
// ceiling both families offer exactly the sets it allows.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/ColorConvert.h"
#include "imaging/ColorKernels.h"
#include "imaging/CpuFeatures.h"
#include "imaging/ResizeKit.h"

namespace imaging {

namespace {

// TearDown restores the highest ceiling and reinitialises both families, so a lowered ceiling does
// not leak into later tests.
class InstructionSetCeiling : public testing::Test {
 protected:
  void TearDown() override {
    LimitInstructionSet(InstructionSet::Avx512Vbmi);
    InitColorTables();
    rkit::InitLibrary();
  }
};

TEST_F(InstructionSetCeiling, BothFamiliesOfferWhatTheCeilingAllows) {
  // The ceiling is raised first so that BestInstructionSet reports everything the processor has.
  LimitInstructionSet(InstructionSet::Avx512Vbmi);
  const InstructionSet detected = BestInstructionSet();
  for (InstructionSet ceiling : {InstructionSet::Portable, InstructionSet::Sse41, InstructionSet::Avx2,
                                 InstructionSet::Avx512, InstructionSet::Avx512Vbmi}) {
    SCOPED_TRACE(InstructionSetName(ceiling));
    LimitInstructionSet(ceiling);
    InitColorTables();
    rkit::InitLibrary();
    // std::min relies on the enumerators ordering from Portable up to Avx512Vbmi, as the loop
    // lists them.
    const InstructionSet allowed = std::min(detected, ceiling);
    EXPECT_EQ(BestInstructionSet(), allowed);
    EXPECT_LE(ColorPathLevel(BestColorPath()), allowed);
    // The Avx512 colour path needs the Avx512Vbmi level, while the kit's "avx512" set needs only
    // Avx512.
    EXPECT_EQ(UseColorPath(ColorPath::Avx512), allowed >= InstructionSet::Avx512Vbmi);
    EXPECT_EQ(UseColorPath(ColorPath::Avx2), allowed >= InstructionSet::Avx2);
    EXPECT_EQ(UseColorPath(ColorPath::Sse41), allowed >= InstructionSet::Sse41);
    EXPECT_EQ(rkit::SelectKernels("avx512vbmi"), allowed >= InstructionSet::Avx512Vbmi);
    EXPECT_EQ(rkit::SelectKernels("avx512"), allowed >= InstructionSet::Avx512);
    EXPECT_EQ(rkit::SelectKernels("avx2"), allowed >= InstructionSet::Avx2);
    // The "c" set must be selectable under any ceiling, Portable included.
    EXPECT_TRUE(rkit::SelectKernels("c"));
  }
}

TEST(InstructionSetNames, RoundTrip) {
  for (InstructionSet set : {InstructionSet::Portable, InstructionSet::Sse41, InstructionSet::Avx2,
                             InstructionSet::Avx512, InstructionSet::Avx512Vbmi}) {
    InstructionSet parsed = InstructionSet::Portable;
    EXPECT_TRUE(InstructionSetNamed(InstructionSetName(set), &parsed));
    EXPECT_EQ(parsed, set);
  }
  InstructionSet untouched = InstructionSet::Avx2;
  // An unknown name returns false and must leave the output untouched.
  EXPECT_FALSE(InstructionSetNamed("avx1024", &untouched));
  EXPECT_EQ(untouched, InstructionSet::Avx2);
}

}  // namespace

} // namespace imaging
