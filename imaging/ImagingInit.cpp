#include "ImagingInit.h"

#include "ColorConvert.h"
#include "ResizeKit.h"

void InitImaging()
{
    rkit::InitLibrary();
    InitColorTables();
}
