#ifndef KADRO_SUPPORT_FOUNDATIONTOOLSDECL_H
#define KADRO_SUPPORT_FOUNDATIONTOOLSDECL_H

// The trace and fatal-check entry points of the low-level tools in one include.

#include "Support/KadroAssert.h"
#include "Tools/KadroAbort.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

/// Internal check: a false condition is a programming error that stops the process.
#define KD_SUPPORT_ASSERT(cond) KD_ASSERT(cond)

#endif
