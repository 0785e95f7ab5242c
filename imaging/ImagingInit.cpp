/*
 * Initialises the scaling library, then the colour tables and kernels.
 */
#include "imaging/ImagingInit.h"

#include "imaging/ColorConvert.h"
#include "imaging/ResizeKit.h"

namespace imaging {

void InitImaging()
{
    rkit::InitLibrary();
    InitColorTables();
}

} // namespace imaging
