/*
 * Turns library strings into UTF-8 std::string values and reduces a thrown ErrorException to its
 * message key, so tests can compare both with plain literals.
 */
#ifndef KADRO_TESTS_SETTINGSTESTHELPERS_H
#define KADRO_TESTS_SETTINGSTESTHELPERS_H

#include "KadroText.h"
#include "Support/ErrorException.h"
#include "Support/kadro_wstring.h"

#include <functional>
#include <string>

namespace SettingsTest
{
    using KadroTest::W;

    inline std::string N(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    /// The message key of the ErrorException the call raises; "" when it raises none.
    inline std::string ThrownKey(std::function<void()> const& in_call)
    {
        // Exceptions of other types are not caught and pass on to the calling test.
        try
        {
            in_call();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            return N(e.GetMessageKeyOrText());
        }
        return "";
    }
}

#endif
