/*
 * Converts between bytes and hex digits, and delivers character data into a SqlData in the
 * encoding its metadata names, whole or in pieces. OutputConvertedStringData chooses the route: a
 * plain copy when the encodings match, one conversion when the full value is wanted and small
 * enough, otherwise a stream conversion that discards everything before the offset. Offsets and
 * size limits count bytes of the converted output, not of the source. No position is kept between
 * calls, so a caller reading in pieces advances the offset by the length it received and calls
 * again while the result is true.
 */
#include "DAZ/DAZTypeUtilities.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZResultTypes.h"
#include "Support/EncodingInfo.h"
#include "Support/IWStreamConverter.h"
#include "Support/KadroThrow.h"
#include "Support/Platform.h"
#include "Support/TypeConverter.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/WideStreamConverterFactory.h"
#include "Support/WideStringConverter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The most bytes one piece carries. A SqlData holds 32-bit lengths and the converters
            /// count in 32-bit signed sizes; a longer rest is delivered in further pieces.
            constexpr uint64_t MAX_PIECE = 0x7FFFFFF0;

            /// Work buffer of a piece whose start must first be skipped.
            constexpr uint64_t SKIP_BUFFER_SIZE = 32768;

            /// Room to convert one straddling character into, terminator included.
            constexpr size_t SCRATCH_SIZE = 8;

            /// The most bytes one code point takes in any encoding.
            constexpr uint64_t MAX_BYTES_IN_CODEPOINT = 4;

            /// a x b, or the largest value when the product does not fit.
            uint64_t SaturatingProduct(uint64_t in_a, uint64_t in_b)
            {
                // Dividing first detects the overflow without causing it: for 2^63 x 4 the
                // quotient is 2^62 - 1, which is smaller than 2^63, so the result saturates. The
                // zero test guards the division.
                if ((0 != in_b) && (in_a > std::numeric_limits<uint64_t>::max() / in_b))
                {
                    return std::numeric_limits<uint64_t>::max();
                }
                return in_a * in_b;
            }

            /// Sets the value's length to the piece and copies it in.
            void CopyInto(SqlData* io_data, unsigned char const* in_piece, uint64_t in_size)
            {
                KD_ASSERT(in_size <= MAX_PIECE);
                io_data->SetLength(static_cast<uint32_t>(in_size));
                // The length is read back rather than assumed, so a value that did not take the
                // full size aborts before the copy could run past its buffer.
                uint64_t const destSize = io_data->GetLength();
                if (!(in_size <= destSize))
                {
                    KD_ABORT("Assertion Failed: %s", "in_sizeToCopy <= in_destSize");
                }
                // An empty piece still sets the length to 0 above, but must not reach memcpy,
                // whose pointers have to be valid even for zero bytes.
                if (0 != in_size)
                {
                    std::memcpy(io_data->GetBuffer(), in_piece, static_cast<size_t>(in_size));
                }
            }

            [[noreturn]] void ThrowInvalidHexCharacter(char in_digit)
            {
                // One byte, one character, whatever the byte is.
                unsigned char const byte = static_cast<unsigned char>(in_digit);
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("DAZHexToBinaryConversionInvalidCharacterError"),
                                     std::vector<kadro_wstring>{kadro_wstring(&byte, 1, ENC_LATIN1)}));
            }

            bool OutputSameEncoding(unsigned char const* in_data, uint64_t in_length, uint64_t in_unit,
                                    SqlData* io_data, uint64_t in_offset, int64_t in_maxSize)
            {
                // An offset equal to the length is allowed: the rest is then 0, and the call gives
                // an empty piece and false.
                if (!(in_offset <= in_length))
                {
                    KD_ABORT("Assertion Failed: %s", "in_offset <= static_cast<kadro_signed_native>(in_length)");
                }
                uint64_t const rest = in_length - in_offset;
                uint64_t wanted = ((RETRIEVE_ALL_DATA == in_maxSize) || (static_cast<uint64_t>(in_maxSize) >= rest))
                                      ? rest
                                      : static_cast<uint64_t>(in_maxSize);
                // The final piece is copied as it is, without rounding to a code unit; the result
                // is false because nothing remains after it.
                if (wanted == rest && rest <= MAX_PIECE)
                {
                    CopyInto(io_data, in_data + in_offset, rest);
                    return false;
                }
                // A piece ends on a code-unit boundary counted from the start of the value.
                wanted = std::min(wanted, MAX_PIECE);
                // Example with 2-byte units, 10 source bytes and a limit of 5: at offset 0, (0 +
                // 5) % 2 is 1, so 4 bytes go out and the result is true. Offset 4 again gives 4
                // bytes, and at offset 8 the remaining 2 fit, so the branch above returns false.
                uint64_t const piece = wanted - ((in_offset + wanted) % in_unit);
                CopyInto(io_data, in_data + in_offset, piece);
                return true;
            }

            /// The whole value in one conversion straight into the value's buffer.
            void OutputWhole(unsigned char const* in_data, uint64_t in_length, EncodingType in_encoding,
                             EncodingType in_target, SqlData* io_data)
            {
                WideStringConverter* converter = Platform::s_platform->GetWStringConverter();
                kadro_wstring text;
                void const* utf16 = in_data;
                unsigned int codeUnits = static_cast<unsigned int>(in_length / 2);
                // Conversion to the target starts from UTF-16, so such a source is used in place;
                // any other encoding goes through text, which must outlive the pointer taken from
                // it. The int cast relies on the caller having checked in_length.
                if (ENC_UTF_16LE != in_encoding)
                {
                    converter->ConvertToWString(in_data, static_cast<int>(in_length), in_encoding, text);
                    utf16 = text.GetConstBuffer();
                    codeUnits = static_cast<unsigned int>(text.GetLength());
                }
                // The exact size is known only after converting, so the value is first given room
                // for the worst case and then cut to the bytes written. The second SetLength
                // relies on the converted bytes staying in place.
                int const upperBound = converter->GetUpperBoundLengthAsEncoding(utf16, codeUnits, in_target);
                KD_ASSERT(0 <= upperBound);
                io_data->SetLength(static_cast<uint32_t>(upperBound));
                bool conversionTruncated = false;
                int const written =
                    converter->ConvertFromWString(utf16, codeUnits, static_cast<unsigned char*>(io_data->GetBuffer()),
                                                  upperBound, in_target, conversionTruncated);
                KD_ASSERT(!conversionTruncated);
                KD_ASSERT((0 <= written) && (written <= upperBound));
                io_data->SetLength(static_cast<uint32_t>(written));
            }

            /// Produces and drops the first in_toSkip bytes of the converted value. Bytes of a
            /// character that straddles the skip point are carried to the start of io_buffer;
            /// returns how many, never more than in_wanted (out_cut tells that some were left).
            uint64_t Skip(IWStreamConverter& io_converter, uint64_t in_toSkip, uint64_t in_unit,
                          std::vector<unsigned char>& io_buffer, uint64_t in_wanted, bool& out_cut)
            {
                out_cut = false;
                uint64_t toSkip = in_toSkip;
                while ((0 < toSkip) && io_converter.HasTargetDataLeft())
                {
                    // One extra code unit is offered for the terminator, so the text itself cannot
                    // pass the skip point. With 10 bytes to skip and 2-byte units the target is 12
                    // bytes, or the whole buffer if that is smaller.
                    uint64_t const target = std::min<uint64_t>(io_buffer.size(), toSkip + in_unit);
                    io_converter.SetTarget(io_buffer.data(), static_cast<int64_t>(target));
                    int32_t const produced = io_converter.Convert(true);
                    KD_ASSERT(0 <= produced);
                    if (!(static_cast<uint64_t>(produced) <= toSkip))
                    {
                        KD_ABORT("Assertion Failed: %s", "skipped <= toSkip");
                    }
                    // Progress was made, but perhaps not all of it, since the buffer may be
                    // smaller than the distance left; the loop goes round again.
                    if (0 < produced)
                    {
                        toSkip -= static_cast<uint64_t>(produced);
                        continue;
                    }
                    // The skip point lies inside the next character. Offer exactly one more byte
                    // of room at a time, so that precisely that character comes out.
                    if (!(toSkip < MAX_BYTES_IN_CODEPOINT))
                    {
                        KD_ABORT("Assertion Failed: %s", "toSkip < ENCODINGINFO_MAX_BYTES_IN_CODEPOINT");
                    }
                    unsigned char scratch[SCRATCH_SIZE] = {};
                    uint64_t charLen = 0;
                    // Room for toSkip bytes has just proved too small, so the search starts one
                    // above. The largest target, 4 bytes of character plus a 4-byte terminator,
                    // exactly fills scratch.
                    for (uint64_t room = toSkip + 1; (0 == charLen) && (room <= MAX_BYTES_IN_CODEPOINT); ++room)
                    {
                        io_converter.SetTarget(scratch, static_cast<int64_t>(room + in_unit));
                        int32_t const converted = io_converter.Convert(true);
                        KD_ASSERT(0 <= converted);
                        charLen = static_cast<uint64_t>(converted);
                    }
                    // This also catches a character that never came out: charLen is then 0, while
                    // toSkip is at least 1 inside the loop.
                    if (!((charLen >= toSkip) && (charLen <= MAX_BYTES_IN_CODEPOINT)))
                    {
                        KD_ABORT("Assertion Failed: %s",
                                 "(charLen >= toSkip) && (charLen <= ENCODINGINFO_MAX_BYTES_IN_CODEPOINT)");
                    }
                    // A piece never holds more than asked, even of one character's rest.
                    uint64_t const carried = std::min(charLen - toSkip, in_wanted);
                    // Example: 2 bytes to skip before a 3-byte UTF-8 character. Room for 3 yields
                    // charLen 3, and scratch[2] becomes the first byte of the piece. With
                    // in_wanted 0 nothing is carried and out_cut is set.
                    out_cut = carried < charLen - toSkip;
                    std::memcpy(io_buffer.data(), scratch + toSkip, static_cast<size_t>(carried));
                    return carried;
                }
                // Either the skip ended exactly between two characters or the source ran out
                // before the offset was reached; in both cases nothing is carried.
                return 0;
            }

            bool OutputConvertedPiece(unsigned char const* in_data, uint64_t in_length, EncodingType in_encoding,
                                      EncodingType in_target, uint64_t in_bound, SqlData* io_data, uint64_t in_offset,
                                      int64_t in_maxSize)
            {
                uint64_t const unit = EncodingInfo::GetNumBytesInCodeUnit(in_target);
                // A new converter starts at the beginning of the source on each call, so the work
                // grows with the offset when a long value is read in small pieces.
                std::unique_ptr<IWStreamConverter> converter(
                    Platform::s_platform->GetWStreamConverterFactory()->MakeNewWStreamConverter(in_encoding, in_target,
                                                                                                true));
                converter->SetSource(in_data, static_cast<int64_t>(in_length));

                // in_bound is a worst case, so an offset may pass this test and still lie behind
                // the real end. Skip then uses up the source, and the result is an empty piece and
                // false.
                if (!(in_offset <= in_bound))
                {
                    KD_ABORT("Assertion Failed: %s", "in_offset <= lengthUpperBound");
                }
                uint64_t wanted = in_bound - in_offset;
                if ((RETRIEVE_ALL_DATA != in_maxSize) && (static_cast<uint64_t>(in_maxSize) < wanted))
                {
                    wanted = static_cast<uint64_t>(in_maxSize);
                }
                wanted = std::min(wanted, MAX_PIECE);

                // The converter ends each target with a terminator of one code unit that is not
                // part of the piece.
                std::vector<unsigned char> buffer(static_cast<size_t>(wanted + unit));
                uint64_t carried = 0;
                bool cut = false;
                if (0 != in_offset)
                {
                    // The buffer also serves as the skip target. A limit of 10 bytes would
                    // otherwise skip about 10 bytes a round, and a limit of 0 would leave no room
                    // for a character, which Skip treats as a fault.
                    if (buffer.size() < SKIP_BUFFER_SIZE)
                    {
                        buffer.resize(SKIP_BUFFER_SIZE);
                    }
                    carried = Skip(*converter, in_offset, unit, buffer, wanted, cut);
                }

                uint64_t produced = 0;
                // After a cut the piece is already full and the converter has moved past the split
                // character, so converting on would leave a gap in the output. The next call finds
                // the rest by its offset: for a 4-byte character at offset 1 with limit 2, bytes 1
                // and 2 go out now and byte 3 at offset 3.
                if (!cut && converter->HasTargetDataLeft())
                {
                    // The carried bytes use up part of the piece: with wanted 10, unit 1 and 1
                    // carried, the target is 10 bytes, 9 of them for text, so the total stays
                    // within 10.
                    converter->SetTarget(buffer.data() + carried, static_cast<int64_t>(wanted + unit - carried));
                    int32_t const converted = converter->Convert(true);
                    KD_ASSERT(0 <= converted);
                    produced = static_cast<uint64_t>(converted);
                }
                CopyInto(io_data, buffer.data(), carried + produced);
                // A cut has to be reported separately, because the converter may have no data left
                // although part of its last character was not delivered.
                return cut || converter->HasTargetDataLeft();
            }
        }

        void DAZTypeUtilities::BinaryToHexString(unsigned char const* in_buffer, uint64_t in_count, char* out_buffer)
        {
            // Null pointers abort before the count is considered, so they are refused even for
            // zero bytes.
            if (nullptr == in_buffer)
            {
                KD_ABORT("in_buffer");
            }
            if (nullptr == out_buffer)
            {
                KD_ABORT("out_buffer");
            }
            TypeConverter::ConvertToHexString(in_buffer, in_count, out_buffer, false);
        }

        void DAZTypeUtilities::HexStringToBinary(char const* in_hexString, uint64_t in_count, unsigned char* out_buffer)
        {
            if (nullptr == in_hexString)
            {
                KD_ABORT("in_hexString");
            }
            if (nullptr == out_buffer)
            {
                KD_ABORT("out_buffer");
            }
            // in_count counts digits, two to a byte, so 4 digits such as 0AFF give 2 bytes. An odd
            // count is refused before out_buffer is touched.
            if (0 != (in_count % 2))
            {
                KDTHROW(DAZException(kadro_wstring("DAZHexToBinaryConversionOddLengthError")));
            }
            // The result says only whether the conversion worked, so on failure the text is
            // scanned again to find the character for the message.
            if (!FromBinaryHex(in_hexString, static_cast<size_t>(in_count), out_buffer, false))
            {
                // Every character before the first that is no hex digit was read.
                char const* bad =
                    std::find_if(in_hexString, in_hexString + in_count,
                                 [](char in_c) { return !std::isxdigit(static_cast<unsigned char>(in_c)); });
                ThrowInvalidHexCharacter(*bad);
            }
        }

        bool DAZTypeUtilities::OutputConvertedStringData(unsigned char const* in_data, uint64_t in_length,
                                                         EncodingType in_encoding, SqlData* io_data, int64_t in_offset,
                                                         int64_t in_maxSize)
        {
            // Both values are checked while still signed; cast to unsigned, a negative one would
            // turn into a huge size.
            KD_ASSERT(0 <= in_offset);
            KD_ASSERT((RETRIEVE_ALL_DATA == in_maxSize) || (0 <= in_maxSize));
            KD_ASSERT(nullptr != io_data);
            KD_ASSERT(io_data->GetMetadata()->GetBufferOwnership() == TDW_BUFFER_OWNED);
            KD_ASSERT(io_data->GetMetadata()->IsAnyCharacterType());

            // Missing data becomes SQL NULL whatever the offset, which differs from an empty
            // string: that one is not null and has length 0.
            if (nullptr == in_data)
            {
                io_data->SetNull(true);
                return false;
            }
            io_data->SetNull(false);

            uint64_t const offset = static_cast<uint64_t>(in_offset);
            EncodingType const target = io_data->GetMetadata()->GetEncoding();
            if (in_encoding == target)
            {
                return OutputSameEncoding(in_data, in_length, EncodingInfo::GetNumBytesInCodeUnit(in_encoding), io_data,
                                          offset, in_maxSize);
            }

            // The most bytes the converted value can take, in 64 bits.
            uint64_t const bound =
                SaturatingProduct(SaturatingProduct(in_length / EncodingInfo::GetNumBytesInCodeUnit(in_encoding),
                                                    EncodingInfo::GetNumBytesInCodeUnit(target)),
                                  EncodingInfo::GetMaxCodeUnitsInCodePoint(target));
            // The bound assumes that each source unit becomes the longest character of the target:
            // 100 bytes of UTF-16 are 50 units, at most 50 x 1 x 4 = 200 bytes of UTF-8. A limit
            // of 150 therefore takes the piecewise route even if the real text is shorter.
            bool const wantsAll = (RETRIEVE_ALL_DATA == in_maxSize) || (static_cast<uint64_t>(in_maxSize) >= bound);
            // OutputWhole passes the source length as an int and the bound as a 32-bit length, so
            // both must fit before it may be used.
            bool const fitsOneStep =
                (in_length <= static_cast<uint64_t>(std::numeric_limits<int>::max())) && (bound <= MAX_PIECE);
            if ((0 == offset) && wantsAll && fitsOneStep)
            {
                OutputWhole(in_data, in_length, in_encoding, target, io_data);
                return false;
            }
            return OutputConvertedPiece(in_data, in_length, in_encoding, target, bound, io_data, offset, in_maxSize);
        }

        bool DAZTypeUtilities::OutputWVarCharStringData(kadro_wstring const* in_string, SqlData* io_data,
                                                        int64_t in_offset, int64_t in_maxSize)
        {
            KD_ASSERT(nullptr != io_data);
            // A null pointer and a string that is itself null are treated alike; an empty string
            // goes on to the conversion.
            if ((nullptr == in_string) || in_string->IsNull())
            {
                io_data->SetNull(true);
                return false;
            }
            return OutputConvertedStringData(reinterpret_cast<unsigned char const*>(in_string->GetConstBuffer()),
                                             static_cast<uint64_t>(in_string->GetLengthInBytes()), ENC_UTF_16LE,
                                             io_data, in_offset, in_maxSize);
        }

        bool DAZTypeUtilities::OutputWVarCharStringData(kadro_wstring const& in_string, SqlData* io_data,
                                                        int64_t in_offset, int64_t in_maxSize)
        {
            return OutputWVarCharStringData(&in_string, io_data, in_offset, in_maxSize);
        }
    }
}
