#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWGUID_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWGUID_H

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// A SQL GUID value; the first 16 bytes are laid out as an ODBC SQLGUID.
        class TDWGuid
        {
        public:
            TDWGuid();
            /// Length by strlen; a null text counts as length 0.
            TDWGuid(const char* in_text, bool in_throwOnError);
            TDWGuid(const char* in_text, size_t in_length, bool in_throwOnError);

            /// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", optionally in braces, with outer blanks.
            void Set(const char* in_text, size_t in_length, bool in_throwOnError);

            /// Writes 36 upper-case characters, then a NUL when asked.
            void ToCharArray(char* out_buffer, bool in_terminate) const;

            TDWGuid& operator=(const TDWGuid& in_other) = default;
            TDWGuid(const TDWGuid& in_other) = default;
            bool operator==(const TDWGuid& in_other) const;
            bool operator!=(const TDWGuid& in_other) const { return !(*this == in_other); }

            bool IsSet() const { return m_isSet; }
            uint32_t GetData1() const { return m_data1; }
            uint16_t GetData2() const { return m_data2; }
            uint16_t GetData3() const { return m_data3; }
            const unsigned char* GetData4() const { return m_data4; }

            /// Hash of the 16 GUID bytes of a stored value (the set flag does not take part).
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);

        private:
            uint32_t m_data1;
            uint16_t m_data2;
            uint16_t m_data3;
            unsigned char m_data4[8];
            bool m_isSet;
        };

        /// in_length hex digits (even) to in_length / 2 bytes; false at the first non-hex digit,
        /// with the bytes before it written. With in_reverse the last pair fills the first byte.
        bool FromBinaryHex(const char* in_text, size_t in_length, unsigned char* out_bytes, bool in_reverse);

        /// Two upper-case hex digits per byte; no terminator.
        void ToBinaryHex(const unsigned char* in_bytes, size_t in_length, char* out_text, bool in_reverse);
    }
}

#endif
