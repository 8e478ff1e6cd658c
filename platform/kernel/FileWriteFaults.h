// SPDX-License-Identifier: GPL-3.0-or-later
// Test seam of kernel::replaceFile: makes the next replacement fail at a chosen step, as a
// full disk (Write: half the content reaches the temporary file), a failing flush or a failing
// rename would, so that a test can prove the old file stays whole.
#pragma once

namespace kernel::faults {

enum class WriteStep { None, Write, Flush, Rename };

// Arms a one-shot fault for the next replaceFile of this process (any thread).
void failNextWrite(WriteStep step);
// Disarms it.
void clear();

// For replaceFile: the armed step, disarming it.
WriteStep takeArmed();

}  // namespace kernel::faults
