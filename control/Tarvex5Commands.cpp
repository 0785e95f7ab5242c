#include <windows.h>
#include <oleauto.h>

#include <cmath>

#include "com/Boundary.h"
#include "com/Bstr.h"
#include "com/Result.h"
#include "control/Tarvex5.h"

// The named commands: parameters read from the host's ICmdParams object,
// and operation 202, which starts playback at a position.

namespace {

constexpr ULONG kCmdStartPlay = 202;

// What one SendCommandEx call reads for itself; the rest goes into the
// control's fields.
struct StartRequest
{
    double position = 0.0;
    VARIANT_BOOL suspended = VARIANT_FALSE;
};

// Asks for one parameter. The name lives only for the call; a getter that
// has no value of that name leaves *out as it was. Throws E_OUTOFMEMORY when
// the name cannot be made: no operation is then carried out, and what was
// read before stays in place.
template <class T>
void Read(ICmdParams* params, HRESULT (STDMETHODCALLTYPE ICmdParams::*getter)(BSTR, int, T*), const wchar_t* name,
          T* out, int arg = 0)
{
    const zav::CBstr bstrName(name);
    (params->*getter)(bstrName.Get(), arg, out);
}

ULONG LowPart(ULONGLONG command) { return static_cast<ULONG>(command & 0xFFFFFFFFu); }

} // namespace

STDMETHODIMP CTarvex5::SendCommandEx(ULONGLONG lCommand, IUnknown* pCmdParams, IUnknown** pOutInfo)
{
    if (pOutInfo)
        *pOutInfo = nullptr;

    StartRequest request;
    // With m_cs held: the parameters go into the control's fields and the
    // request.
    const auto readParams = [&] {
        zav::CComPtr<ICmdParams> params;
        if (pCmdParams)
            params.QueryFrom(pCmdParams, IID_ICmdParams);
        if (!params)
            return;
        // "Operation" may name the command only when the call does not.
        if (LowPart(lCommand) == 0)
            Read(params.Get(), &ICmdParams::GetInt64Param, L"Operation", &lCommand, -1);
        Read(params.Get(), &ICmdParams::GetColorParam, L"BackgroundColor", &m_clrBackground);
        Read(params.Get(), &ICmdParams::GetIntParam, L"SetMaxVideoBufferSize", &m_nMaxVideoBufferSize);
        Read(params.Get(), &ICmdParams::GetIntParam, L"SetCritVideoBufferSize", &m_nCritVideoBufferSize);
        Read(params.Get(), &ICmdParams::GetBoolParam, L"StartSuspended", &request.suspended);
        Read(params.Get(), &ICmdParams::GetDoubleParam, L"SetSeekPosition", &request.position);
        Read(params.Get(), &ICmdParams::GetDoubleParam, L"SetCurrentTime", &request.position);
    };

    // Made inside this thread's own start or stop, the command starts
    // nothing, and the thread that holds the main lock may be waiting for
    // that very start: the parameters are kept only if the lock needs no
    // wait.
    if (m_handoff.InsideOwnChange()) {
        const zav::CTryAutoLock lock(m_cs);
        if (!lock.Held())
            return S_OK;
        return zav::CatchHResult([&] {
            readParams();
            return S_OK;
        });
    }

    zav::CAutoLock lock(m_cs);
    return zav::CatchHResult([&] {
        readParams();
        if (LowPart(lCommand) == kCmdStartPlay) {
            // A position that is not a number would reach the source's seeks
            // and the clock.
            double position = std::isfinite(request.position) ? request.position : 0.0;
            if (m_spMediaSrc && position < 1.0 && SourceCanSeek())
                position = 0.0;
            // Dropped on purpose: a failed start leaves its error information
            // on the thread and the command still succeeds.
            StartPlayAt(position, position, request.suspended);
        }
        return S_OK;
    });
}
