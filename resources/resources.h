/*
 * Numeric resource IDs; the module's constructor receives IDR_APPID_SCRIPT.
 */
#pragma once

#define IDR_APPID_SCRIPT   101
#define IDR_TARVEX5_SCRIPT 106
#define IDS_PROJNAME       100
