/*
 * Small helpers for the sign-in code: they split and read setting texts, locate the default CA
 * file, and raise connection errors. ThrowIamError is the short way for UTF-8 messages and ends in
 * ThrowConnectionExceptionWithInfo.
 */
#include "DriverIamSupport/Core/IAMUtils.h"

#include "Core/IAMText.h"
#include "Support/DirectoryUtil.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/SQLState.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        using Support::kadro_wstring;

        // Tokenize advances position and sets it to -1 after the last piece. The body runs before
        // the test, so there is at least one piece, and null pieces are kept so the others hold
        // their index. "a, b" split at "," gives "a" and "b".
        std::vector<std::string> IAMUtils::TokenizeSetting(kadro_wstring const& in_text,
                                                           kadro_wstring const& in_delimiter)
        {
            std::vector<std::string> pieces;
            int position = 0;
            do
            {
                kadro_wstring piece = in_text.Tokenize(position, in_delimiter);
                if (!piece.IsNull())
                {
                    piece.Trim();
                }
                pieces.push_back(ToUtf8(piece));
            } while (-1 != position);
            return pieces;
        }

        // Accepts "true" in any case and "1", with blanks around them ignored: " TRUE " is true,
        // while "yes" and a null text are false.
        bool IAMUtils::ConvertWStringToBool(kadro_wstring const& in_text)
        {
            if (in_text.IsNull())
            {
                return false;
            }
            kadro_wstring text(in_text);
            text.Trim();
            text.ToLower();
            return text.IsEqual(kadro_wstring("true")) || text.IsEqual(kadro_wstring("1"));
        }

        bool IAMUtils::ConvertStringToBool(std::string const& in_text)
        {
            return ConvertWStringToBool(kadro_wstring(in_text));
        }

        kadro_wstring IAMUtils::GetDefaultCaFile()
        {
            kadro_wstring const& directory = Support::DirectoryUtil::GetDirectoryPath();
            if (directory.IsEmpty())
            {
                return kadro_wstring("");
            }
            // The name is appended without a separator, so the directory path has to end with one.
            return directory + kadro_wstring("cacerts.pem");
        }

        void IAMUtils::ThrowConnectionExceptionWithInfo(kadro_wstring const& in_message,
                                                        std::string const& in_messageKey)
        {
            // 08S01 is the ODBC state for a failed communication link.
            KDTHROW(Support::ErrorException(Support::SQLState("08S01"), IAM_MESSAGES_COMPONENT,
                                            kadro_wstring(in_messageKey), std::vector<kadro_wstring>{in_message}, -1,
                                            -1));
        }

        void ThrowIamError(std::string const& in_message)
        {
            IAMUtils::ThrowConnectionExceptionWithInfo(FromUtf8(in_message), IAM_CONNECTION_ERROR_KEY);
        }
    }
}
