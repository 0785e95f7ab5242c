/*
 * Registers seven classes with the DLL module. Each entry pairs a CLSID with a function that
 * applies its registry script resource and a function that creates the object, and
 * g_companionModule is built over this table.
 */
#include "companions/CompanionModule.h"

#include "com/ComObject.h"
#include "companions/AudioFormat.h"
#include "companions/CmdParams.h"
#include "companions/CompanionResources.h"
#include "companions/Quenda5.h"
#include "companions/SampleSource.h"
#include "companions/VideoFormat.h"
#include "companions/VideoSourceFilter.h"
#include "companions/VideoTransform.h"

namespace {

// One instantiation per script resource ID gives each entry a plain function pointer; bRegister is
// passed on unchanged.
template <UINT script>
HRESULT UpdateRegistry(BOOL bRegister)
{
    return g_companionModule.UpdateRegistryFromResource(script, bRegister);
}

const zav::CClassEntry kClasses[] = {
    {&CLSID_Quenda5, &UpdateRegistry<IDR_QUENDA5_SCRIPT>, &zav::CreateComObject<CQuenda5>},
    {&CLSID_VideoFormat, &UpdateRegistry<IDR_VIDEOFORMAT_SCRIPT>, &zav::CreateComObject<CVideoFormat>},
    {&CLSID_AudioFormat, &UpdateRegistry<IDR_AUDIOFORMAT_SCRIPT>, &zav::CreateComObject<CAudioFormat>},
    {&CLSID_CmdParams, &UpdateRegistry<IDR_CMDPARAMS_SCRIPT>, &zav::CreateComObject<CCmdParams>},
    {&CLSID_SampleSource, &UpdateRegistry<IDR_SAMPLESOURCE_SCRIPT>, &zav::CreateComObject<CSampleSource>},
    {&CLSID_VideoTransform, &UpdateRegistry<IDR_VIDEOTRANSFORM_SCRIPT>, &zav::CreateComObject<CVideoTransform>},
    {&CLSID_VideoSourceFilter, &UpdateRegistry<IDR_VIDEOSOURCEFILTER_SCRIPT>,
     &zav::CreateComObject<CVideoSourceFilter>},
};

} // namespace

// std::size counts the entries, so the count always matches kClasses.
zav::CDllModule g_companionModule(kClasses, std::size(kClasses), nullptr, nullptr, 0);
