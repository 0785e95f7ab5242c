/*
 * Builds the DLL's one COM class entry, pairing CLSID_Tarvex5 with its registry updater and
 * factory, then the global module from that table.
 */
#include "server/ServerModule.h"

#include "com/ComObject.h"
#include "control/Tarvex5.h"
#include "resources/resources.h"

namespace {

const zav::CClassEntry kClasses[] = {
    {&CLSID_Tarvex5, &CTarvex5::UpdateRegistry, &zav::CreateComObject<CTarvex5>},
};

} // namespace

Czavtarvex5Module::Czavtarvex5Module()
    : CDllModule(kClasses, std::size(kClasses), &LIBID_zavtarvex5Lib, &APPID_Tarvex5, IDR_APPID_SCRIPT)
{
}

Czavtarvex5Module g_module;
