/*
 * Flattens an ErrorException into one UTF-8 line: state, message key, then the parameters in the
 * order the exception holds them.
 */
#ifndef KADRO_TESTS_SUPPORT_ERRORSUMMARY_H
#define KADRO_TESTS_SUPPORT_ERRORSUMMARY_H

#include "Support/ErrorException.h"
#include "Support/kadro_wstring.h"

#include <string>

namespace KadroTest
{
    /// "<SQLSTATE> <message key> <parameter> ...": what a refusal says, in one line to compare.
    inline std::string StateKeyAndParams(Kadro::Support::ErrorException const& in_error)
    {
        std::string text = std::string(in_error.GetSQLState().c_str()) + " " +
                           in_error.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        // Without parameters the line ends at the key, with no trailing space.
        for (Kadro::Support::kadro_wstring const& parameter : in_error.GetMessageParams())
        {
            text += " " + parameter.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        }
        return text;
    }
}

#endif
