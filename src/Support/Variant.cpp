/*
 * Holds one value as text plus a tag for the type it came from. Constructors turn numbers and
 * booleans into text, and the getters parse that text again on each call, so a value stored as one
 * type can be read as another. Among the getters only the boolean one looks at the tag.
 */
#include "Support/Variant.h"

#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            bool IsFalseWord(kadro_wstring const& in_text)
            {
                // "off" and "disable" read false as well: a setting switched off in words must
                // not come out switched on.
                static char const* const s_falseWords[] = {"false", "no", "off", "disable", "0"};
                for (char const* word : s_falseWords)
                {
                    if (in_text.IsEqual(kadro_wstring(word), false))
                    {
                        return true;
                    }
                }
                return false;
            }
        }

        Variant::Variant() : m_value(), m_type(TYPE_NULL) {}

        Variant::Variant(Variant const& in_other) : m_value(in_other.m_value), m_type(in_other.m_type) {}

        Variant::Variant(kadro_wstring const& in_value) : m_value(in_value), m_type(TYPE_WSTRING) {}

        Variant::Variant(std::string const& in_value) : m_value(in_value), m_type(TYPE_STRING) {}

        Variant::Variant(wchar_t const* in_value) : m_value(in_value), m_type(TYPE_WSTRING) {}

        Variant::Variant(uint16_t in_value) :
            m_value(NumberConverter::ConvertUInt16ToWString(in_value)), m_type(TYPE_UINT16)
        {
        }

        Variant::Variant(int16_t in_value) :
            m_value(NumberConverter::ConvertInt16ToWString(in_value)), m_type(TYPE_INT16)
        {
        }

        // GetBoolValue reads this back by its first character, so false has to be stored as "0".
        Variant::Variant(bool in_value) : m_value(in_value ? "1" : "0"), m_type(TYPE_BOOL) {}

        std::string Variant::GetStringValue() const
        {
            return m_value.GetAsAnsiString(ENC_UTF_8);
        }

        bool Variant::GetBoolValue() const
        {
            if (TYPE_NULL == m_type)
            {
                return false;
            }
            // Must come before the CodeUnitAt(0) calls below, which need a first character.
            if (m_value.IsEmpty())
            {
                return false;
            }
            if ((TYPE_WSTRING == m_type) || (TYPE_STRING == m_type))
            {
                if (IsFalseWord(m_value))
                {
                    return false;
                }
                // A longer word outside the false list counts as true, so "nothing" is true
                // although it starts with 'n'; only a single character is judged by the test
                // below.
                if (m_value.GetLength() > 1)
                {
                    return true;
                }
                char16_t const c = m_value.CodeUnitAt(0);
                return !((u'0' == c) || (u'F' == c) || (u'f' == c) || (u'N' == c) || (u'n' == c));
            }
            // The text came from a number or a boolean here, where only zero starts with '0': "10"
            // and "-5" are both true.
            return u'0' != m_value.CodeUnitAt(0);
        }

        uint16_t Variant::GetUInt16Value() const
        {
            return NumberConverter::ConvertWStringToUInt16(m_value, true);
        }

        int16_t Variant::GetInt16Value() const
        {
            return NumberConverter::ConvertWStringToInt16(m_value, true);
        }

        int32_t Variant::GetInt32Value() const
        {
            return NumberConverter::ConvertWStringToInt32(m_value, true);
        }

        uint64_t Variant::GetUIntNativeValue() const
        {
            return NumberConverter::ConvertWStringToUIntNative(m_value, true);
        }

        Variant& Variant::operator=(Variant const& in_other)
        {
            if (this != &in_other)
            {
                m_value = in_other.m_value;
                m_type = in_other.m_type;
            }
            return *this;
        }

        Variant& Variant::operator=(kadro_wstring const& in_value)
        {
            m_value = in_value;
            m_type = TYPE_WSTRING;
            return *this;
        }

        // Compares the text alone, so a Variant made from true and one made from the string "1"
        // are equal although their tags differ.
        bool Variant::operator!=(Variant const& in_other) const
        {
            return m_value != in_other.m_value;
        }
    }
}
