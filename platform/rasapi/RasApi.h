// The eleven RAS functions (ANSI forms, default phonebook) as one replaceable table. The
// object model calls RAS only through rasApi(); production binds the Linux stand-in, a test
// installs a scripted table, and a Windows build could bind rasapi32.dll into the same shape.
// Structures travel as blocks of bytes whose first DWORD is dwSize (layouts: RasStructs.h).
#pragma once

#include "platform/win32/Win32Types.h"

// Projection codes of RasGetProjectionInfoA.
constexpr DWORD RASP_Amb = 0x10000;
constexpr DWORD RASP_PppNbf = 0x803F;
constexpr DWORD RASP_PppIpx = 0x802B;
constexpr DWORD RASP_PppIp = 0x8021;

// Notifier type meaning "the notifier is a window handle".
constexpr DWORD RASNOTIFIER_HWND = 0xFFFFFFFFu;

// Connection states (rasconnstate).
constexpr DWORD RASCS_OpenPort = 0;
constexpr DWORD RASCS_PortOpened = 1;
constexpr DWORD RASCS_ConnectDevice = 2;
constexpr DWORD RASCS_DeviceConnected = 3;
constexpr DWORD RASCS_AllDevicesConnected = 4;
constexpr DWORD RASCS_Authenticate = 5;
constexpr DWORD RASCS_AuthNotify = 6;
constexpr DWORD RASCS_AuthRetry = 7;
constexpr DWORD RASCS_AuthCallback = 8;
constexpr DWORD RASCS_AuthChangePassword = 9;
constexpr DWORD RASCS_AuthProject = 10;
constexpr DWORD RASCS_AuthLinkSpeed = 11;
constexpr DWORD RASCS_AuthAck = 12;
constexpr DWORD RASCS_ReAuthenticate = 13;
constexpr DWORD RASCS_Authenticated = 14;
constexpr DWORD RASCS_PrepareForCallback = 15;
constexpr DWORD RASCS_WaitForModemReset = 16;
constexpr DWORD RASCS_WaitForCallback = 17;
constexpr DWORD RASCS_Projected = 18;
constexpr DWORD RASCS_StartAuthentication = 19;
constexpr DWORD RASCS_CallbackComplete = 20;
constexpr DWORD RASCS_LogonNetwork = 21;
constexpr DWORD RASCS_Interactive = 0x1000;
constexpr DWORD RASCS_RetryAuthentication = 0x1001;
constexpr DWORD RASCS_CallbackSetByCaller = 0x1002;
constexpr DWORD RASCS_PasswordExpired = 0x1003;
constexpr DWORD RASCS_Connected = 0x2000;
constexpr DWORD RASCS_Disconnected = 0x2001;

class RasApi {
public:
    virtual ~RasApi() = default;

    virtual DWORD RasEnumEntriesA(const char* reserved, const char* phonebook, void* entries,
                                  DWORD* cb, DWORD* entryCount) = 0;
    virtual DWORD RasEnumConnectionsA(void* connections, DWORD* cb, DWORD* connectionCount) = 0;
    virtual DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams,
                           DWORD notifierType, void* notifier, HRASCONN* handle) = 0;
    virtual DWORD RasHangUpA(HRASCONN handle) = 0;
    virtual DWORD RasGetConnectStatusA(HRASCONN handle, void* status) = 0;
    virtual DWORD RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info,
                                        DWORD* cb) = 0;
    virtual DWORD RasGetErrorStringA(UINT code, char* buffer, DWORD size) = 0;
    virtual DWORD RasGetEntryDialParamsA(const char* phonebook, void* dialParams,
                                         BOOL* passwordSaved) = 0;
    virtual DWORD RasSetEntryDialParamsA(const char* phonebook, void* dialParams,
                                         BOOL removePassword) = 0;
    virtual DWORD RasCreatePhonebookEntryA(HWND owner, const char* phonebook) = 0;
    virtual DWORD RasEditPhonebookEntryA(HWND owner, const char* phonebook,
                                         const char* entryName) = 0;
};

// The table in use: the one installed last, or the Linux stand-in.
RasApi& rasApi();
// Installs a table (a test's scripted one); nullptr brings back the stand-in.
void installRasApi(RasApi* api);
