#include "imaging/ImagingInit.h"

#include "imaging/ColorConvert.h"
#include "imaging/ResizeKit.h"

void InitImaging()
{
    rkit::InitLibrary();
    InitColorTables();
}
