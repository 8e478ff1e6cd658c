#include "platform/rasapi/Platform.h"

#if TELVANE_HAVE_KERNEL
#include "platform/kernel/Version.h"
#else
#include "platform/rasapi/FileIo.h"
#include "platform/rasapi/IniDocument.h"
#include "platform/win32/SystemRoot.h"
#endif

namespace rasapi {

bool platformIsNT() {
#if TELVANE_HAVE_KERNEL
    return kernel::systemIsWindowsNT();
#else
    // Until the kernel stand-in is built: the same rule, read from system.ini.
    std::string text;
    if (readWholeFile(win32::systemPath("system.ini"), text) != ReadResult::Ok) return false;
    IniDocument doc;
    if (doc.parse(text) != IniDocument::Parse::Ok) return false;
    return equalsNoCase(doc.value("Windows", "Platform").value_or(""), "NT");
#endif
}

bool sizeAccepted(DWORD size, DWORD ntSize, DWORD win95Size) {
    if (size == win95Size) return true;
    return size == ntSize && platformIsNT();
}

}  // namespace rasapi
