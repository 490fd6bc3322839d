#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWEXACTNUMERICTYPE_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWEXACTNUMERICTYPE_H

// One exact decimal number: coefficient x 10^exponent with a sign, up to 134 digits. Not
// normalised: 1.50 and 1.5 are held apart but compare, key and hash alike.

#include "Support/TypedDataWrapper/LargeInteger.h"

#include <cstddef>
#include <cstdint>
#include <sqltypes.h>

namespace Kadro
{
    namespace Support
    {
        class TDWExactNumericType
        {
        public:
            /// Most significant digits a value may hold.
            static const int MAX_DIGITS = 134;
            /// Room ToCharArrayInScientific and ToCharKey need.
            static const size_t SCIENTIFIC_BUFFER_SIZE = 160;
            static const size_t KEY_BUFFER_SIZE = 144;

            TDWExactNumericType();
            TDWExactNumericType(uint64_t in_value, int32_t in_scale, int16_t in_sign);
            TDWExactNumericType(uint32_t in_value, int32_t in_scale, int16_t in_sign);
            TDWExactNumericType(uint16_t in_value, int32_t in_scale, int16_t in_sign);
            TDWExactNumericType(uint8_t in_value, int32_t in_scale, int16_t in_sign);
            TDWExactNumericType(int16_t in_value, int32_t in_scale);
            TDWExactNumericType(int8_t in_value, int32_t in_scale);
            explicit TDWExactNumericType(int8_t in_value);
            explicit TDWExactNumericType(uint8_t in_value);
            explicit TDWExactNumericType(int16_t in_value);
            explicit TDWExactNumericType(uint16_t in_value);
            explicit TDWExactNumericType(int32_t in_value);
            explicit TDWExactNumericType(uint32_t in_value);
            explicit TDWExactNumericType(int64_t in_value);
            explicit TDWExactNumericType(uint64_t in_value);
            explicit TDWExactNumericType(float in_value);
            explicit TDWExactNumericType(double in_value);
            TDWExactNumericType(const SQL_NUMERIC_STRUCT& in_numeric, int16_t in_scale);
            /// Copies the value; the copy's invalid mark is always clear.
            TDWExactNumericType(const TDWExactNumericType& in_other);
            /// Parses the text; without throwing a failure only sets the invalid mark.
            TDWExactNumericType(const char* in_text, size_t in_length, bool in_throwOnError);

            TDWExactNumericType& operator=(int8_t in_value);
            TDWExactNumericType& operator=(uint8_t in_value);
            TDWExactNumericType& operator=(int16_t in_value);
            TDWExactNumericType& operator=(uint16_t in_value);
            TDWExactNumericType& operator=(int32_t in_value);
            TDWExactNumericType& operator=(uint32_t in_value);
            TDWExactNumericType& operator=(int64_t in_value);
            TDWExactNumericType& operator=(uint64_t in_value);
            TDWExactNumericType& operator=(float in_value);
            TDWExactNumericType& operator=(double in_value);
            /// Copies all four fields, the invalid mark included.
            TDWExactNumericType& operator=(const TDWExactNumericType& in_other);

            /// From a little-endian unsigned byte string of 0 to 55 bytes.
            void Set(const unsigned char* in_bytes, int16_t in_length, bool in_positive, int16_t in_scale,
                     bool in_throwOnError);
            void Set(const char* in_text, size_t in_length, bool in_throwOnError);
            /// Parses decimal text of exactly in_length bytes; throws on failure.
            void FromString(const char* in_text, size_t in_length);
            void FromSingle(float in_value);
            void FromDouble(double in_value);

            bool IsZero() const { return m_coefficient.IsZero(); }
            bool IsPositive() const { return 1 == m_sign || m_coefficient.IsZero(); }
            bool IsValid() const { return !m_isInvalid; }
            int16_t GetScale() const { return static_cast<int16_t>(-m_exponent); }
            int16_t GetPrecision() const;
            bool HasFraction() const;
            int Compare(const TDWExactNumericType& in_other) const;
            bool operator==(int32_t in_value) const;
            bool operator>=(int32_t in_value) const;
            bool operator<(int32_t in_value) const;

            /// Throws KD_ERR_TDW_NUMERIC_ARITHMETIC when the result needs more than 134 digits.
            TDWExactNumericType operator+(const TDWExactNumericType& in_other) const;

            /// Truncating scale change; returns true when non-zero digits were dropped.
            bool SetScale(int16_t in_scale, bool& out_overflow);
            bool SetScale(int16_t in_scale);
            /// Scale change rounding half away from zero.
            void Round(int16_t in_scale);
            void Adjust(uint16_t in_precision, int16_t in_scale, bool* out_truncated);

            /// New NUL-terminated text; the caller frees it with delete[].
            char* ToCharArray(size_t& out_length, bool in_leadingZero) const;
            /// Digits and an "e" exponent into a buffer of at least 160 characters; returns the length.
            size_t ToCharArrayInScientific(char* out_buffer) const;
            /// Scale-free key text into a buffer of at least 144 characters; returns the length.
            size_t ToCharKey(char* out_buffer) const;
            uint32_t Hash(uint32_t in_seed) const;

            /// Checks a value held in a raw buffer; the first pointer is ignored.
            static void Validate(const void* in_unused, const void* in_data, uint32_t in_length);

            // Extraction: never throws; losses are reported through the flags.
            int8_t GetInt8(bool& out_overflow) const;
            int16_t GetInt16(bool& out_overflow) const;
            int32_t GetInt32(bool& out_overflow) const;
            int64_t GetInt64(bool& out_overflow) const;
            uint8_t GetUInt8(bool& out_overflow) const;
            uint16_t GetUInt16(bool& out_overflow) const;
            uint32_t GetUInt32(bool& out_overflow) const;
            uint64_t GetUInt64(bool& out_overflow) const;
            double GetDouble(bool& out_overflow) const;
            float GetSingle(bool& out_overflow) const;
            uint32_t GetFraction(bool& out_truncated, bool& out_overflow, uint16_t in_digits) const;
            void ToSqlNumericStruct(SQL_NUMERIC_STRUCT& out_numeric, int16_t in_precision, int16_t in_scale,
                                    bool& out_overflow, bool& out_truncated) const;

            // Raw parts, for converters and tests.
            int32_t GetExponent() const { return m_exponent; }
            const LargeInteger& GetCoefficient() const { return m_coefficient; }
            int8_t GetSign() const { return m_sign; }

        private:
            void SetFromUnsigned(uint64_t in_magnitude, bool in_negative, int32_t in_exponent);
            void SetFromBinary(uint64_t in_significand, int16_t in_powerOfTwo, bool in_negative, int in_maxDigits);
            void ParseText(const char* in_text, size_t in_length);
            template <typename T>
            T GetSigned(bool& out_overflow) const;
            template <typename T>
            T GetUnsigned(bool& out_overflow) const;

            int32_t m_exponent;
            LargeInteger m_coefficient;
            int8_t m_sign;
            bool m_isInvalid;
        };
    }
}

#endif
