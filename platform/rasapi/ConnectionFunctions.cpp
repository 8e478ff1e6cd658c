// Placeholder until the connection-manager client lands: the manager cannot be reached.
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/ErrorCodes.h"

DWORD RasEnumConnectionsA(void*, DWORD*, DWORD*) { return ERROR_RASMAN_CANNOT_INITIALIZE; }
DWORD RasDialA(void*, const char*, void*, DWORD, void*, HRASCONN* handle) {
    if (handle) *handle = 0;
    return ERROR_RASMAN_CANNOT_INITIALIZE;
}
DWORD RasHangUpA(HRASCONN) { return ERROR_RASMAN_CANNOT_INITIALIZE; }
DWORD RasGetConnectStatusA(HRASCONN, void*) { return ERROR_RASMAN_CANNOT_INITIALIZE; }
DWORD RasGetProjectionInfoA(HRASCONN, DWORD, void*, DWORD*) {
    return ERROR_RASMAN_CANNOT_INITIALIZE;
}
