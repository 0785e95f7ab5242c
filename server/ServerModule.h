#pragma once

#include "com/Module.h"

// The module of zavtarvex5.dll: one class, its type library and AppID.
class Czavtarvex5Module final : public zav::CDllModule
{
public:
    Czavtarvex5Module();
};

extern Czavtarvex5Module g_module;
