/*
 * Copies a value byte for byte into a C buffer when no change of representation is needed,
 * reporting the full length even if the buffer is too small.
 */
#include "Support/TypedDataWrapper/SqlToC/VariableTypesConversion.h"

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            void VariableTypesConversion::ConvertSqlToCIdent(const void* in_source, int64_t& io_sourceLength,
                                                             void* io_target, int64_t& io_targetLength,
                                                             IConversionListener& io_listener)
            {
                // The target length comes in as capacity and goes out as the value's length, so it
                // must be read before it is overwritten.
                const int64_t capacity = NonNegative(io_targetLength);
                const int64_t length = Capacity(io_sourceLength);
                io_targetLength = length;
                // Without a target the call only reports the length.
                if (nullptr == io_target)
                {
                    return;
                }
                // For 10 bytes into a buffer of 4, the first 4 are copied, 10 is reported and a
                // truncation is posted.
                if (length > capacity)
                {
                    std::memcpy(io_target, in_source, static_cast<size_t>(capacity));
                    PostStringTruncation(io_listener);
                    return;
                }
                std::memcpy(io_target, in_source, static_cast<size_t>(length));
                // A negative source length marks a value that continues beyond these bytes.
                if ((io_sourceLength < 0) && (0 != length))
                {
                    PostStringTruncation(io_listener);
                }
            }
        }
    }
}
