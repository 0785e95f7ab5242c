#pragma once

// The two enumerators a filter hands out: its pins and a pin's media types.
// A media type given out is a new task-memory copy.
#include <windows.h>
#include <strmif.h>

#include "com/Enumerators.h"
#include "com/MediaType.h"

struct MediaTypeItemTraits
{
    static bool Copy(AM_MEDIA_TYPE* const& src, AM_MEDIA_TYPE** dst)
    {
        *dst = zav::CreateMediaTypeCopy(*src);
        return *dst != nullptr;
    }
    static void Free(AM_MEDIA_TYPE*& item) { zav::DeleteMediaTypeCopy(item); }
};

using CEnumPinsImpl = zav::CSnapshotEnum<IEnumPins, IPin*, &IID_IEnumPins, zav::InterfaceItemTraits<IPin>>;
using CEnumMediaTypesImpl =
    zav::CSnapshotEnum<IEnumMediaTypes, AM_MEDIA_TYPE*, &IID_IEnumMediaTypes, MediaTypeItemTraits>;
