// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/StateText.h"

#include "platform/win32/RasConstants.h"

namespace ras {

const char* connectStateText(std::uint32_t state) {
    // A state added to the constants needs its own case here, or it falls to the default. Two
    // constants of equal value would not compile.
    switch (state) {
        case RASCS_OpenPort:
            return "Attempting To Open Port...";
        case RASCS_PortOpened:
            return "Port Successfully Opened";
        case RASCS_ConnectDevice:
            return "Attempting to Connect Device...";
        case RASCS_DeviceConnected:
            return "Device Opened";
        case RASCS_AllDevicesConnected:
            return "All Devices Connected";
        case RASCS_Authenticate:
            return "Authenticating...";
        case RASCS_AuthNotify:
            return "Athentication Notification";
        case RASCS_AuthRetry:
            return "Retrying Authentication...";
        case RASCS_AuthCallback:
            return "Authentication Callback";
        case RASCS_AuthChangePassword:
            return "Change Password";
        case RASCS_AuthProject:
            return "Authenticating Project..";
        case RASCS_AuthLinkSpeed:
            return "Authenticating Link Speed..";
        case RASCS_AuthAck:
            return "Athentication Acknowlegement";
        case RASCS_ReAuthenticate:
            return "ReAuthentication...";
        case RASCS_Authenticated:
            return "Authenticated";
        // The next three states belong to a server calling back: the line is dropped, the modem
        // gets time to reset, and the incoming call is awaited.
        case RASCS_PrepareForCallback:
            return "Prepare For Callback";
        case RASCS_WaitForModemReset:
            return "Waiting For Modem Rest...";
        case RASCS_WaitForCallback:
            return "Waiting For Callback...";
        case RASCS_Projected:
            return "Network Completely Configured";
        case RASCS_StartAuthentication:
            return "Attempting to Open Port";
        case RASCS_CallbackComplete:
            return "Callback Completed";
        case RASCS_LogonNetwork:
            return "Logging On To Network";
        // In RAS this state and the next three are pauses, in which dialling waits for the program
        // to go on.
        case RASCS_Interactive:
            return "Interactive";
        case RASCS_RetryAuthentication:
            return "Retry Authentication";
        case RASCS_CallbackSetByCaller:
            return "CallBack Set By Caller";
        case RASCS_PasswordExpired:
            return "Password Expired";
        // The two final states of a call attempt.
        case RASCS_Connected:
            return "Connected";
        case RASCS_Disconnected:
            return "Disconnected";
        default:
            return "Unknown State";
    }
}

}  // namespace ras
