// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/StateReset.h"

#include "platform/kernel/FileWriteFaults.h"
#include "platform/kernel/Library.h"
#include "platform/modem/PortList.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/Programs.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "ras/UiHooks.h"

namespace testing_support {

void resetState() {
    ras::resetSharedState();
    installRasApi(nullptr);
    ras::installUiHost(nullptr);
    kernel::setServiceLookup({});
    kernel::faults::clear();
    win32::overrideProgramFolder("");
    // No test sees the machine's serial ports unless it lays its own over them.
    modem::setTtySource([] { return std::vector<modem::TtyDevice>{}; });
    // The next call opens a line of its own, to the service of the root in use then.
    rasapi::ServiceClient::instance().disconnect();
}

}  // namespace testing_support
