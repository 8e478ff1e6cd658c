// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of the RAS interface that are not error codes: connection states, projection
// codes and the notifier type, with their Windows values (the error codes are in ErrorCodes.h).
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

// dwFlags of Telvane's RASCONNDETAILS: the byte counts are known (the device gives them).
constexpr DWORD RASCD_Bytes = 0x1;
// The call is on the simulated modem: its speed, addresses and bytes are made up.
constexpr DWORD RASCD_Simulated = 0x2;
// A mobile-broadband call; it is roaming; its signal is read again while it stands (on the
// modem's second port); that second port is set but could not be used; the SIM refused the
// PIN its dial sent.
constexpr DWORD RASCD_Mobile = 0x4;
constexpr DWORD RASCD_Roaming = 0x8;
constexpr DWORD RASCD_SignalLive = 0x10;
constexpr DWORD RASCD_StatusPortFailed = 0x20;
constexpr DWORD RASCD_PinRefused = 0x40;
// dwNeeds of RASCONNDETAILS: what a mobile-broadband dial that failed with 703 waits for.
constexpr DWORD RASCN_Pin = 1;             // the SIM's PIN, typed by the user
constexpr DWORD RASCN_RoamingConsent = 2;  // a yes to dialling on a network abroad

// dwFlags of Telvane's RASENTRYMOBILE: a mobile-broadband entry; it may dial while roaming
// without asking; a SIM PIN is kept for it; the SIM refused the kept PIN.
constexpr DWORD RASEM_Mobile = 0x1;
constexpr DWORD RASEM_AllowRoaming = 0x2;
constexpr DWORD RASEM_PinKept = 0x4;
constexpr DWORD RASEM_PinRefused = 0x8;
// The flags of RasSetEntryMobileA: keep the PIN given (replacing one the SIM refused); give
// it to the next dial only, keeping nothing; mark the kept PIN refused (it is not given again
// until a new one is kept); forget the kept PIN; let the next dial go on while roaming. A PIN
// given (keep or once) goes to the entry's next dial as typed by the user.
constexpr DWORD RASEMS_SavePin = 0x1;
constexpr DWORD RASEMS_PinOnce = 0x2;
constexpr DWORD RASEMS_MarkPinRefused = 0x4;
constexpr DWORD RASEMS_ForgetPin = 0x8;
constexpr DWORD RASEMS_RoamOnce = 0x10;
