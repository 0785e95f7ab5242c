#pragma once

#include "com/Module.h"

namespace zav {

// One lock on the current module, held from construction to destruction.
// Every COM object a DLL hands out, to a host or to a peer, holds one for
// its whole life: while any lives, DllCanUnloadNow answers S_FALSE. As the
// first base it is taken before and let go after the rest of the object.
class CModuleLock
{
public:
    CModuleLock() { CDllModule::LockModule(); }
    ~CModuleLock() { CDllModule::UnlockModule(); }
    CModuleLock(const CModuleLock&) = delete;
    CModuleLock& operator=(const CModuleLock&) = delete;
};

} // namespace zav
