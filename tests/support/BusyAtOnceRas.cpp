// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/BusyAtOnceRas.h"

#include "platform/win32/RasLayouts.h"

namespace testing_support {

DWORD BusyAtOnceRas::RasDialA(void* dialExtensions, const char* phonebook, void* dialParams,
                              DWORD notifierType, void* notifier, HRASCONN* handle) {
    if (dialParams) {
        const DWORD size = win32::readDword(dialParams, win32::kRasDwSize);
        const win32::RasDialParamsLayout& layout = size == win32::kRasDialParamsNT.size
                                                       ? win32::kRasDialParamsNT
                                                       : win32::kRasDialParams95;
        numbers_.push_back(win32::readFieldText(dialParams, layout.szPhoneNumber));
    }
    if (busyLeft_ > 0) {
        --busyLeft_;
        if (handle) *handle = 0;
        return ERROR_LINE_BUSY;
    }
    return StandInClientRasApi::RasDialA(dialExtensions, phonebook, dialParams, notifierType,
                                         notifier, handle);
}

}  // namespace testing_support
