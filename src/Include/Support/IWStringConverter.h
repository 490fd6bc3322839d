#ifndef KADRO_SUPPORT_IWSTRINGCONVERTER_H
#define KADRO_SUPPORT_IWSTRINGCONVERTER_H

#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Conversion between byte text in any encoding and kadro_wstring. Lengths at the byte
        /// side are byte counts; -3 means NUL-terminated (the NUL being one code unit).
        class IWStringConverter
        {
        public:
            virtual ~IWStringConverter() {}

            /// A null buffer gives the null string; length 0 the empty string.
            virtual void ConvertToWString(unsigned char const* in_buffer, int in_length, EncodingType in_encoding,
                                          kadro_wstring& out_string) = 0;

            virtual int GetUpperBoundLengthAsEncoding(kadro_wstring const& in_string, EncodingType in_encoding) = 0;

            /// A byte count at least as large as the encoded length.
            virtual int GetUpperBoundLengthAsEncoding(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                                      EncodingType in_encoding) = 0;

            virtual int GetLengthAsEncoding(kadro_wstring const& in_string, EncodingType in_encoding) = 0;

            /// The exact encoded length in bytes.
            virtual int GetLengthAsEncoding(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                            EncodingType in_encoding) = 0;

            virtual int ConvertFromWString(kadro_wstring const& in_string, unsigned char* in_buffer,
                                           int in_bufferLength, EncodingType in_encoding, bool& out_truncated) = 0;

            /// Encodes into the buffer. On truncation the UTF-16LE copy returns the bytes copied and
            /// the ICU path the bytes the whole text needs.
            virtual int ConvertFromWString(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                           unsigned char* in_buffer, int in_bufferLength, EncodingType in_encoding,
                                           bool& out_truncated) = 0;

            virtual int64_t GetNulTerminatedStringLength(void const* in_buffer, EncodingType in_encoding) = 0;

            /// Widens single-byte text, one code unit per byte, without conversion.
            virtual bool ConvertFromASCIIString(char const* in_ascii, int in_length, void* out_buffer,
                                                int in_bufferLength, EncodingType in_encoding, bool in_addNul) = 0;

            /// Narrows code units to single bytes; false when a unit did not fit in one byte or
            /// there was no room for the terminator.
            virtual bool ConvertToASCIIString(void const* in_buffer, int in_lengthInBytes, EncodingType in_encoding,
                                              char* out_ascii, int in_asciiBufferLength) = 0;
        };
    }
}

#endif
