/*
 * The helpers work on single bytes of UTF-8 text and keep no state, so they can be called in any
 * order. The character tests decide where a word begins and ends, and the word and trimming
 * helpers are built on them. HasRowResult is the exception to plain text work: it walks a result
 * list and moves that list's current position.
 */
#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYEXECUTORDETAIL_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYEXECUTORDETAIL_H

// What the query executor's files share: its names for the log and the text helpers of
// the statement and the procedure-call parsers.

#include "Core/ZEVClient.h"
#include "DAZ/DAZResultTypes.h"
#include "DataEngine/ZEVResultSet.h"
#include "Support/EncodingType.h"
#include "Support/ErrorException.h"
#include "Support/kadro_wstring.h"

#include <sqlext.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace QueryExecutorDetail
        {
            constexpr char NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            constexpr char CLASS_NAME[] = "ZEVQueryExecutor";
            // Bounds the array size that is tried as a multi-row insert and, divided by the
            // parameters of one row, the rows of each statement: with 3 parameters a statement
            // takes 32767 / 3 = 10922 rows.
            constexpr uint64_t MAX_MULTI_ROW_SETS = 32767;
            constexpr char LOOKUP_SAVEPOINT[] = "zev_catalog_lookup";
            /// What a type the description table lacks is described as: varchar.
            constexpr Oid VARCHAR_TYPE = 1043;
            /// Domains over domains are followed this deep; a deeper chain is described as VARCHAR.
            constexpr int MAX_DOMAIN_DEPTH = 16;

            inline bool IsCharacterType(int16_t in_type)
            {
                return (SQL_CHAR == in_type) || (SQL_VARCHAR == in_type) || (SQL_LONGVARCHAR == in_type) ||
                       (SQL_WCHAR == in_type) || (SQL_WVARCHAR == in_type) || (SQL_WLONGVARCHAR == in_type);
            }

            inline bool IsSpace(char in_c)
            {
                return (' ' == in_c) || ('\t' == in_c) || ('\n' == in_c) || ('\r' == in_c);
            }

            // Bytes from 0x80 up count, so a UTF-8 letter of several bytes never ends a word
            // halfway.
            inline bool IsIdentifierByte(char in_c)
            {
                // std::isalnum is undefined for a negative char, hence the unsigned copy.
                unsigned char const c = static_cast<unsigned char>(in_c);
                return (0 != std::isalnum(c)) || ('_' == c) || ('$' == c) || (c >= 0x80);
            }

            /// Whether the text holds in_word (lower case) at in_at, as a whole word, in any case.
            inline bool WordAt(std::string const& in_text, std::size_t in_at, char const* in_word)
            {
                std::size_t const length = std::strlen(in_word);
                // in_at must not lie past the end, as the unsigned difference would wrap. A word
                // that ends the text is no match either: "call" alone has 4 bytes left, and 4 <= 4
                // gives false. This also keeps the read of the byte after the word in range.
                if (in_text.size() - in_at <= length)
                {
                    return false;
                }
                for (std::size_t i = 0; i < length; ++i)
                {
                    if (in_word[i] != std::tolower(static_cast<unsigned char>(in_text[in_at + i])))
                    {
                        return false;
                    }
                }
                // The byte after the word decides: "call p" matches "call", "callable" and
                // "call_1" do not.
                return !IsIdentifierByte(in_text[in_at + length]);
            }

            inline std::string Lower(std::string in_text)
            {
                for (char& c : in_text)
                {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                return in_text;
            }

            inline std::string Utf8(Support::kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(Support::ENC_UTF_8);
            }

            inline std::string Trim(std::string const& in_text)
            {
                std::size_t first = 0;
                std::size_t last = in_text.size();
                while ((first < last) && IsSpace(in_text[first]))
                {
                    ++first;
                }
                while ((last > first) && IsSpace(in_text[last - 1]))
                {
                    --last;
                }
                return in_text.substr(first, last - first);
            }

            // Tells whether at least one result holds rows. The list is left at its first result
            // whatever the answer, so a caller must not be halfway through reading it.
            inline bool HasRowResult(ZEVResults& io_results)
            {
                io_results.Reset();
                bool found = false;
                for (bool more = (nullptr != io_results.GetCurrentResult()); more && !found; more = io_results.Next())
                {
                    try
                    {
                        found = (DAZ::RESULT_SET == io_results.GetCurrentResult()->GetResultType());
                    }
                    catch (Support::ErrorException const&)
                    {
                        // An error result of a later statement holds no rows.
                    }
                }
                // The loop steps once more even after a match, so the position has to be set back
                // before the results are read.
                io_results.Reset();
                return found;
            }
        }
    }
}

#endif
