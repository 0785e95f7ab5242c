#include "com/FireEvent.h"

#include <oleauto.h>

namespace zav {

void FireEvent(CConnectionPoint& point, DISPID dispid, const std::atomic<bool>* quit, CSinkCallWatch* watch)
{
    // A sink advised once the firing has begun waits for the next one, in a
    // new slot or in one emptied meanwhile: cookies only grow.
    const CConnectionPoint::CFiringExtent extent = point.FiringExtent();
    for (size_t i = 0; i < extent.slots; ++i) {
        if (quit && quit->load())
            return;
        const DWORD cookie = point.CookieAt(i);
        if (cookie == 0 || cookie >= extent.nextCookie)
            continue;
        if (watch)
            watch->Calling(cookie);
        IUnknown* sink = nullptr;
        point.GetSink(i, cookie, &sink);
        if (sink) {
            // The point keeps what the sink answered for the event
            // interface, a dispatch interface.
            VARIANT result;
            ::VariantInit(&result);
            DISPPARAMS noArgs = {nullptr, nullptr, 0, 0};
            static_cast<IDispatch*>(sink)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &noArgs,
                                                  &result, nullptr, nullptr);
            ::VariantClear(&result);
            sink->Release();
        }
        if (watch)
            watch->Called();
    }
}

} // namespace zav
