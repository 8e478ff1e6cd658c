// SPDX-License-Identifier: GPL-3.0-or-later
// The RAS stand-in's names for the file layer of platform/kernel (AtomicFile.h): whole-file
// reads, the lock of its read-modify-write cycles, and the wiping of texts that held secrets.
// Its files are written by kernel::replaceFile, like every file a stand-in writes.
#pragma once

#include "platform/kernel/AtomicFile.h"
#include "platform/win32/ErrorCodes.h"

namespace rasapi {

using kernel::FileLock;
using kernel::ReadResult;
using kernel::readWholeFile;
using kernel::wipeString;

// What a read that gave no text means to RAS: 621 for a file that cannot be opened, 625 for
// one that is damaged (a FIFO or device in its place, or far too large); 0 for Ok and Missing.
inline DWORD readFailure(ReadResult r) {
    switch (r) {
        case ReadResult::Failed:
            return ERROR_CANNOT_OPEN_PHONEBOOK;
        case ReadResult::Damaged:
            return ERROR_CORRUPT_PHONEBOOK;
        case ReadResult::Missing:
        case ReadResult::Ok:
            break;
    }
    return ERROR_SUCCESS;
}

}  // namespace rasapi
