/*
 * Turns the server's DateStyle setting into a form and an order, from either its text or a
 * one-byte code, and gives the pair back as readable text. Both readers accept whatever they are
 * given: what they don't recognise falls back to a fixed or default value instead of raising an
 * error.
 */
#include "DataEngine/ZEVDateStyle.h"

#include <cstring>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            /// Compares a word of the report with a name, in any letter case.
            bool ReportWordIs(char const* in_word, size_t in_length, char const* in_name)
            {
                // The word is a slice of the report with no terminator of its own, so its length
                // decides first. Only the word is folded, so in_name must be lower case.
                size_t const length = std::strlen(in_name);
                if (in_length != length)
                {
                    return false;
                }
                for (size_t i = 0; i < length; ++i)
                {
                    char const c = in_word[i];
                    char const lower = ((c >= 'A') && (c <= 'Z')) ? static_cast<char>(c - 'A' + 'a') : c;
                    if (lower != in_name[i])
                    {
                        return false;
                    }
                }
                return true;
            }
        }

        ZEVDateStyle ZEVDateStyle::FromReport(char const* in_reported)
        {
            ZEVDateStyle style;
            // Null or empty text leaves the style as default-constructed.
            if ((nullptr == in_reported) || ('\0' == *in_reported))
            {
                return style;
            }
            // "<form>, <order>", as the server shows the setting; each word alone is read too.
            char const* word = in_reported;
            // The first word that is not an order settles the form, even as OTHER; later ones are
            // ignored. For "SQL, DMY", "SQL" sets the form and "DMY" the order. An order that is
            // repeated takes its last value, and one that is absent keeps the default.
            bool formRead = false;
            while ('\0' != *word)
            {
                while ((' ' == *word) || (',' == *word))
                {
                    ++word;
                }
                size_t length = 0;
                while (('\0' != word[length]) && (' ' != word[length]) && (',' != word[length]))
                {
                    ++length;
                }
                // Reached when separators end the text, as in "DMY, ". Without this stop the empty
                // word would be taken for an unknown form and set OTHER.
                if (0 == length)
                {
                    break;
                }
                if (ReportWordIs(word, length, "dmy"))
                {
                    style.m_order = DMY;
                }
                else if (ReportWordIs(word, length, "mdy"))
                {
                    style.m_order = MDY;
                }
                else if (ReportWordIs(word, length, "ymd"))
                {
                    style.m_order = YMD;
                }
                else if (!formRead)
                {
                    formRead = true;
                    style.m_form = ReportWordIs(word, length, "iso")        ? ISO
                                   : ReportWordIs(word, length, "sql")      ? SQL
                                   : ReportWordIs(word, length, "postgres") ? POSTGRES
                                   : ReportWordIs(word, length, "german")   ? GERMAN
                                                                            : OTHER;
                }
                word += length;
            }
            return style;
        }

        // The low four bits hold the form and the high four the order, so 0x12 gives form 2 and
        // order 1. Values past the last enumerator become OTHER and MDY, which also keeps Name()
        // within its tables.
        ZEVDateStyle ZEVDateStyle::FromCode(uint8_t in_code)
        {
            ZEVDateStyle style;
            uint8_t const form = in_code & 0x0F;
            uint8_t const order = static_cast<uint8_t>(in_code >> 4);
            style.m_form = (form <= OTHER) ? static_cast<Form>(form) : OTHER;
            style.m_order = (order <= YMD) ? static_cast<Order>(order) : MDY;
            return style;
        }

        std::string ZEVDateStyle::Name() const
        {
            // Both tables are indexed by the enumerators' values, so a change to either
            // enumeration must be matched here in the same order.
            static char const* const FORMS[] = {"ISO", "SQL", "Postgres", "German", "another style"};
            static char const* const ORDERS[] = {"MDY", "DMY", "YMD"};
            return std::string(FORMS[m_form]) + ", " + ORDERS[m_order];
        }
    }
}
