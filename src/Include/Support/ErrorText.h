#ifndef KADRO_SUPPORT_ERRORTEXT_H
#define KADRO_SUPPORT_ERRORTEXT_H

// Error text that never fails.

#include <string>

/// The system's message for an error number; empty when it has none.
std::string kadro_strerror(int in_errorNumber);

/// The message of the exception being handled, as a malloc'ed UTF-8 copy that the
/// caller frees. When it cannot be produced, one of two static texts (not to be
/// freed) is returned and *out_failed (when given) is set to true.
char* kadro_getCurrentExceptionMessageNoFail(bool* out_failed);

#endif
