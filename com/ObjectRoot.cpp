/*
 * Looks an interface up in an object's table and hands it out with a reference added.
 */
#include "com/ObjectRoot.h"

namespace zav {

HRESULT QueryInterfaceTable(REFIID riid, void** ppv, std::initializer_list<CInterfaceEntry> table)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const CInterfaceEntry& entry : table) {
        // Answering IUnknown only from the first row gives the object one fixed identity pointer.
        if (IsEqualIID(riid, *entry.piid) || (IsEqualIID(riid, IID_IUnknown) && &entry == table.begin())) {
            *ppv = entry.pInterface;
            static_cast<IUnknown*>(*ppv)->AddRef();
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

} // namespace zav
