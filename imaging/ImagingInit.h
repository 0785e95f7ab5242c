#pragma once

namespace imaging {

// Picks the fastest kernels this processor runs for both families, scaling
// and colour conversion, and fills the colour tables. Each DLL calls it once
// at process attach, before any picture work; calling it again rebuilds the
// same state.
void InitImaging();

} // namespace imaging
