/*
 * Shared helpers that turn one run of ODBCEscaper into plain strings a test can compare. Rewrite
 * widens the UTF-8 input, runs Apply with a new RecordingReplacer, and returns an Outcome with the
 * output, the replacer calls in order, and the error if one was thrown. Describe defines the
 * notation for both: square brackets for a recorded call, parentheses for the text put into the
 * output.
 */
#ifndef KADRO_TESTS_SUPPORT_ESCAPES_ESCAPESTESTSUPPORT_H
#define KADRO_TESTS_SUPPORT_ESCAPES_ESCAPESTESTSUPPORT_H

#include "Support/ErrorException.h"
#include "Support/ODBCEscaper.h"

#include <string>
#include <vector>

namespace KadroEscapesTest
{
    inline std::string Utf8(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    inline Kadro::Support::kadro_wstring Wide(std::string const& in_text)
    {
        // The size is in bytes, not characters: "ü" counts as 2.
        return Kadro::Support::kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                             static_cast<int>(in_text.size()), Kadro::Support::ENC_UTF_8);
    }

    /// The clause kind, then the arguments joined by '|' between in_open and in_close.
    inline std::string Describe(Kadro::Support::ODBCEscaper::ESC_TYPE in_type,
                                std::vector<Kadro::Support::kadro_wstring> const& in_args, char in_open, char in_close)
    {
        // The kind is used directly as an index, so type_name must stay in the order of the enum.
        std::string text = Kadro::Support::ODBCEscaper::type_name[in_type];
        text += in_open;
        for (size_t i = 0; i < in_args.size(); ++i)
        {
            // {"f", "x"} gives "f|x" and {"f", ""} gives "f|". An empty list and a list with one
            // empty argument both give nothing between the brackets.
            text += (0 == i) ? "" : "|";
            text += Utf8(in_args[i]);
        }
        return text + in_close;
    }

    /// One replacer call: the kind and the arguments as they were passed.
    inline std::string Describe(Kadro::Support::ODBCEscaper::ESC_TYPE in_type,
                                std::vector<Kadro::Support::kadro_wstring> const& in_args)
    {
        return Describe(in_type, in_args, '[', ']');
    }

    /// Markers become @1, @2, ...; every other clause KIND(arg|arg...). Records each call.
    class RecordingReplacer : public Kadro::Support::ODBCEscaper::IReplacer
    {
    public:
        Kadro::Support::kadro_wstring operator()(Kadro::Support::ODBCEscaper::ESC_TYPE in_type,
                                                 std::vector<Kadro::Support::kadro_wstring>& io_args) override
        {
            // Recorded as text at the time of the call, so later changes to the arguments do not
            // show.
            m_calls.push_back(Describe(in_type, io_args));
            if (Kadro::Support::ODBCEscaper::PARAM == in_type)
            {
                // Incremented first, so numbering starts at @1.
                return Wide("@" + std::to_string(++m_markers));
            }
            return Wide(Describe(in_type, io_args, '(', ')'));
        }

        int m_markers = 0;
        std::vector<std::string> m_calls;
    };

    // An empty m_errorKey means that no ErrorException was caught; after one, m_output stays
    // empty.
    struct Outcome
    {
        std::string m_output;
        std::vector<std::string> m_calls;
        std::string m_errorKey;
        std::string m_errorState;
    };

    // Only ErrorException becomes part of the Outcome; other exceptions reach the caller.
    inline Outcome Rewrite(Kadro::Support::ODBCEscaper& io_escaper, std::string const& in_text)
    {
        RecordingReplacer replacer;
        Outcome outcome;
        try
        {
            outcome.m_output = Utf8(io_escaper.Apply(replacer, Wide(in_text)));
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            outcome.m_errorKey = Utf8(e.GetMessageKeyOrText());
            outcome.m_errorState = e.GetSQLState().c_str();
        }
        // Copied after the try block, so calls made before an error are kept too.
        outcome.m_calls = replacer.m_calls;
        return outcome;
    }
}

#endif
