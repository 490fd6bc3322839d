// Error text that never fails.

#include "Support/ErrorText.h"

#include "Support/ErrorException.h"
#include "Support/kadro_wstring.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

namespace
{
    // Static storage means that reporting a failure needs no allocation. The arrays are writable
    // because the function below returns char*.
    char s_outOfMemoryText[] = "Out-of-memory occurred in kadro_getCurrentExceptionMessageNoFail() while attempting "
                               "to get exception message.";
    char s_exceptionText[] = "Exception occurred in kadro_getCurrentExceptionMessageNoFail() while attempting to get "
                             "exception message.";

    std::string CurrentExceptionMessage()
    {
        // Describing "the exception being handled" outside a handler would terminate.
        if (!std::current_exception())
            throw std::logic_error("no exception is being handled");
        return Kadro::Support::ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }
}

std::string kadro_strerror(int in_errorNumber)
{
    char buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    // GNU strerror_r: the text may be static or in our buffer.
    char const* text = strerror_r(in_errorNumber, buffer, sizeof(buffer));
    // A null result becomes an empty string, as std::string must not be built from null.
    return text ? std::string(text) : std::string();
}

// On success the caller owns the result and releases it with free(). On failure it is a static
// text that must not be freed, and out_failed, which may be null, tells the two apart.
char* kadro_getCurrentExceptionMessageNoFail(bool* out_failed)
{
    if (out_failed)
        *out_failed = false;
    char* result = nullptr;
    bool outOfMemory = false;
    try
    {
        std::string message = CurrentExceptionMessage();
        // strdup reports lack of memory by returning null instead of throwing, so the flag is set
        // by hand to match the bad_alloc case.
        result = strdup(message.c_str());
        outOfMemory = !result;
    }
    catch (std::bad_alloc const&)
    {
        outOfMemory = true;
    }
    catch (...)
    {
    }
    if (result)
        return result;
    if (out_failed)
        *out_failed = true;
    return outOfMemory ? s_outOfMemoryText : s_exceptionText;
}
