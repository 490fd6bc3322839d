#ifndef KADRO_SUPPORT_ODBCSTRINGCONVERTER_H
#define KADRO_SUPPORT_ODBCSTRINGCONVERTER_H

#include "Support/CriticalSection.h"
#include "Support/IODBCStringConverter.h"
#include "Support/IWStringConverter.h"

#include <cstdint>

struct UConverter;

namespace Kadro
{
    namespace Support
    {
        /// The process's converter at the ODBC boundary. The SQLWCHAR encoding is
        /// kadro_wstring::s_driverManagerEncoding at construction. Decoding goes through the
        /// given wide string converter (the platform's), which must outlive this object; the
        /// writer and the length query share one ICU converter under a lock.
        class ODBCStringConverter : public IODBCStringConverter
        {
        public:
            explicit ODBCStringConverter(IWStringConverter& in_wideConverter);
            ~ODBCStringConverter() override;

            ODBCStringConverter(ODBCStringConverter const&) = delete;
            ODBCStringConverter& operator=(ODBCStringConverter const&) = delete;

            int ConvertWStringToSQLWCHARString(kadro_wstring const& in_string, unsigned char* in_buffer,
                                               int in_bufferLength, bool in_isLengthInBytes,
                                               bool& out_truncated) override;
            int GetLengthAsSQLWCHARString(kadro_wstring const& in_string, bool in_isLengthInBytes) override;
            /// The string's own code units (UTF-16LE without surrogates) are looked at once for both.
            int WriteSQLWCHARStringAndMeasure(kadro_wstring const& in_string, unsigned char* in_buffer,
                                              int in_bufferLength, bool in_isLengthInBytes,
                                              bool& out_truncated) override;
            void ConvertSQLWCHARCharsToWString(unsigned char const* in_chars, int in_length, bool in_isLengthInBytes,
                                               kadro_wstring& out_string) override;
            void ConvertSQLCHARCharsToWString(unsigned char const* in_chars, EncodingType in_encoding, int in_length,
                                              bool in_isLengthInBytes, kadro_wstring& out_string) override;
            using IODBCStringConverter::ConvertSQLCHARCharsToWString;
            int64_t GetSQLCHARToSQLWCHARMaxBufferLength(unsigned char const* in_chars, int in_length,
                                                        bool in_isLengthInBytes, bool in_addNul) override;

            /// in_length bytes of in_encoding text written as NUL-terminated SQLWCHAR text without a
            /// string between, when the text is plain ASCII of an ASCII-based encoding or valid
            /// UTF-8 of UTF-8, the driver manager's encoding is UTF-16 or UTF-32 and it all fits.
            /// False (nothing promised of the buffer) otherwise: the general road then decides.
            bool ConvertSQLCHARToSQLWCHARDirect(unsigned char const* in_chars, int in_length, EncodingType in_encoding,
                                                unsigned char* out_buffer, int in_bufferLength, bool in_isLengthInBytes,
                                                int& out_length) const;

            /// Byte length of a NUL-terminated SQLWCHAR string.
            int GetSQLWCHARStringLength(unsigned char const* in_chars);

            EncodingType GetEncoding() const { return m_encoding; }

        private:
            /// Resets the shared converter when an earlier call may have left state in it.
            void FlushConverter();
            /// ConvertWStringToSQLWCHARString, told whether the string is its own code units.
            int Write(kadro_wstring const& in_string, unsigned char* in_buffer, int in_bufferLength,
                      bool in_isLengthInBytes, bool in_isOwnCodeUnits, bool& out_truncated);

            EncodingType m_encoding;
            uint8_t m_codeUnitSize;
            uint8_t m_maxCodeUnitsInCodePoint;
            uint8_t m_maxBytesInCodePoint;
            UConverter* m_converter;
            CriticalSection m_lock;
            bool m_isDirty;
            IWStringConverter& m_wideConverter;
        };

        /// Readers of integers passed in an SQLPOINTER argument; higher bits are dropped.
        class VoidPtrConverter
        {
        public:
            static int32_t GetInt32FromVoidPtr(void* in_pointer);
            static uint32_t GetUInt32FromVoidPtr(void* in_pointer);
            static int16_t GetInt16FromVoidPtr(void* in_pointer);
            static uint16_t GetUInt16FromVoidPtr(void* in_pointer);
            static void* GetHandleFromVoidPtr(void* in_pointer);

        private:
            VoidPtrConverter() = delete;
        };
    }
}

#endif
