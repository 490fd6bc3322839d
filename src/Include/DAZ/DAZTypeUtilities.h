#ifndef KADRO_DAZ_DAZTYPEUTILITIES_H
#define KADRO_DAZ_DAZTYPEUTILITIES_H

// Hex text for binary values, and string values delivered piece by piece into a SqlData in the
// SqlData's own encoding. Stateless: the caller carries the offset from piece to piece.

#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlData;
    }

    namespace DAZ
    {
        class DAZTypeUtilities
        {
        public:
            /// Two upper-case hex digits per byte, high nibble first, into exactly 2 x in_count
            /// characters (no terminator). Null pointers stop the process.
            static void BinaryToHexString(unsigned char const* in_buffer, uint64_t in_count, char* out_buffer);

            /// in_count hex digits (either case) into in_count / 2 bytes. An odd count throws
            /// DAZException "DAZHexToBinaryConversionOddLengthError" before writing; a character that
            /// is no hex digit throws "DAZHexToBinaryConversionInvalidCharacterError" with the
            /// character, the bytes before its pair written. Null pointers stop the process.
            static void HexStringToBinary(char const* in_hexString, uint64_t in_count, unsigned char* out_buffer);

            /// Delivers the bytes of a string value, in in_encoding, into io_data (an owned
            /// character SqlData) in io_data's encoding: from byte in_offset of the converted value,
            /// at most in_maxSize bytes (RETRIEVE_ALL_DATA: the whole rest). A null in_data marks
            /// io_data NULL. Answers whether more of the value remains after this piece. A piece
            /// holds whole characters, except that one starting inside a character begins with the
            /// rest of it. Negative offsets and sizes, an offset past the value's bound and a
            /// SqlData that is not an owned character value are broken callers and stop the process.
            static bool OutputConvertedStringData(unsigned char const* in_data, uint64_t in_length,
                                                  Support::EncodingType in_encoding, Support::SqlData* io_data,
                                                  int64_t in_offset, int64_t in_maxSize);

            /// The same for a wide string; a null pointer or a null string marks io_data NULL.
            static bool OutputWVarCharStringData(Support::kadro_wstring const* in_string, Support::SqlData* io_data,
                                                 int64_t in_offset, int64_t in_maxSize);
            static bool OutputWVarCharStringData(Support::kadro_wstring const& in_string, Support::SqlData* io_data,
                                                 int64_t in_offset, int64_t in_maxSize);

        private:
            DAZTypeUtilities() = delete;
        };
    }
}

#endif
