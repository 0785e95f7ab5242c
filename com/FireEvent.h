#pragma once

#include <windows.h>

#include <atomic>

#include "com/ConnectionPoint.h"

namespace zav {

// Told around each sink call of FireEvent which connection is being called.
class CSinkCallWatch
{
public:
    // Before the sink of `cookie` is looked up, so that an Unadvise that
    // races with the look-up either removes the sink first or sees the call.
    virtual void Calling(DWORD cookie) = 0;
    virtual void Called() = 0;

protected:
    ~CSinkCallWatch() = default;
};

// Calls the event `dispid`, without arguments, on every sink the point had
// when the firing began, in slot order. The point's lock is held only
// while one sink is taken and AddRef'd, never during Invoke: a sink may call
// its source, Advise or Unadvise from inside. What a sink returns is
// ignored. Once *quit is set no further sink is called: a firing that
// outlives its owner's release (a sink that blocked past the bound) must
// not call into a host that has torn itself down.
void FireEvent(CConnectionPoint& point, DISPID dispid, const std::atomic<bool>* quit = nullptr,
               CSinkCallWatch* watch = nullptr);

} // namespace zav
