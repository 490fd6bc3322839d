#ifndef KADRO_SUPPORT_VARIANT_H
#define KADRO_SUPPORT_VARIANT_H

#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// The value of a setting (connection string, DSN entry, ini key, browse-connect
        /// candidate, catalog argument): always held as text, with a tag recording how it was
        /// made. Typed getters parse the text when asked.
        class Variant
        {
        public:
            enum ValueType : int32_t
            {
                TYPE_WSTRING = 0,
                TYPE_STRING = 1,
                TYPE_UINT16 = 2,
                TYPE_INT16 = 5,
                TYPE_NULL = 8,
                TYPE_BOOL = 9
            };

            /// The null value.
            Variant();
            Variant(Variant const& in_other);
            Variant(kadro_wstring const& in_value);
            /// Narrow text in the application's ANSI encoding.
            Variant(std::string const& in_value);
            Variant(wchar_t const* in_value);
            Variant(uint16_t in_value);
            Variant(int16_t in_value);
            Variant(bool in_value);
            // A narrow literal would otherwise silently become a bool.
            Variant(char const* in_value) = delete;

            ValueType GetValueType() const { return m_type; }

            kadro_wstring const& GetWStringValue() const { return m_value; }
            /// The text as UTF-8.
            std::string GetStringValue() const;

            bool GetBoolValue() const;

            // Strict decimal parsing of the text; failures raise the number-conversion errors.
            uint16_t GetUInt16Value() const;
            int16_t GetInt16Value() const;
            int32_t GetInt32Value() const;
            uint64_t GetUIntNativeValue() const;

            Variant& operator=(Variant const& in_other);
            Variant& operator=(kadro_wstring const& in_value);

            /// Compares the texts only: the tags play no part.
            bool operator!=(Variant const& in_other) const;

        private:
            kadro_wstring m_value;
            ValueType m_type;
        };
    }
}

#endif
