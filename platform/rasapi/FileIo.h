// The RAS stand-in's names for the file layer of platform/kernel (AtomicFile.h): whole-file
// reads, the lock of its read-modify-write cycles, and the wiping of texts that held secrets.
// Its files are written by kernel::replaceFile, like every file a stand-in writes.
#pragma once

#include "platform/kernel/AtomicFile.h"

namespace rasapi {

using kernel::FileLock;
using kernel::ReadResult;
using kernel::readWholeFile;
using kernel::wipeString;

}  // namespace rasapi
