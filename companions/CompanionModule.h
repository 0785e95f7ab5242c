#pragma once

#include "com/Module.h"

// The module of zavcompanions.dll: every stand-in class, no type library,
// no AppID.
extern zav::CDllModule g_companionModule;
