#include "ras/RASError.h"

#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

std::string RASError::fcnRASErrorString() const {
    const std::int32_t code = lngLastError;
    if (code < 600) {
        if (code == 120) return "Function Is Not Supported On This Version of Windows.";
        return "Unexpected Error. See WIN32 SDK More Information On This Error Number!!!";
    }
    // Callers rely on the whole buffer: the text, its NUL and the spaces after it.
    std::string buffer(256, ' ');
    if (rasApi().RasGetErrorStringA(static_cast<UINT>(code), buffer.data(), 256) != 0)
        return "Call To RasGetErrorString Failed. Error Retrieving The Error String!!!";
    return buffer;
}

std::int32_t RASError::ErrorNumber() const { return lngLastError; }

std::string RASError::Description() const { return strLastError; }

void RASError::Clear() {
    lngLastError = 0;
    strLastError.clear();
}

}  // namespace ras
