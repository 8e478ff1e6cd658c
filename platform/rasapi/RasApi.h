// Goes once ui/ and tests/ui/ include ras/RasApi.h (the seam) and
// platform/win32/RasConstants.h (the RAS numbers) themselves.
#pragma once

#include "platform/win32/RasConstants.h"
#include "ras/RasApi.h"
