/*
 * Helpers that decide how much room a C target offers, whether and where a converter may write,
 * and what to post when the data is held back. A null target address has several causes, so lack
 * of room is asked for separately before a truncation is posted.
 */
#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"

#include "Support/EncodingInfo.h"

namespace Kadro
{
    namespace Support
    {
        namespace SqlToCFrame
        {
            int64_t TargetLengthOf(const SqlCTypeMetadata& in_target)
            {
                const uint64_t length =
                    in_target.IsFixedLength() ? in_target.GetFixedOctetLength() : in_target.GetOctetLength();
                return SqlToC::ToSigned(length);
            }

            void* TargetAddress(SqlCData& io_target, int64_t in_room, int64_t in_unit)
            {
                unsigned char* base = io_target.GetDataPtr();
                if (!io_target.IsWriteWanted() || (nullptr == base) || (in_room < in_unit))
                {
                    // An offset alone is no address.
                    return nullptr;
                }
                return base + io_target.GetOffset();
            }

            // Picks out the one case of a null address where the caller did supply a buffer and
            // want data, but not even one unit fits.
            bool IsWithheldForRoom(const SqlCData& in_target, int64_t in_room, int64_t in_unit)
            {
                return in_target.IsWriteWanted() && (nullptr != in_target.GetDataPtr()) && (in_room < in_unit);
            }

            void PostWithheld(SingleRowConversionListener& io_listener, bool in_isText, int64_t in_length)
            {
                // An error already held outranks the truncation; a held warning does not stop it.
                const ConversionResult* held = io_listener.Peek();
                if ((nullptr != held) && !SingleRowConversionListener::IsWarning(*held))
                {
                    return;
                }
                // Text always needs room for its terminator; bytes only when there are some.
                if (in_isText || (0 != in_length))
                {
                    io_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
                }
            }

            int64_t CodeUnitOf(EncodingType in_encoding)
            {
                const uint8_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
                // The result is 1, 2 or 4 whatever the encoding reports, so it can serve as a
                // divisor or select a copy width.
                return ((1 == unit) || (2 == unit)) ? unit : 4;
            }
        }
    }
}
