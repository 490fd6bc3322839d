/*
 * Works out an encoding's code-unit width and widens ASCII text into a caller's buffer, checking
 * the size before the platform's string converter is called.
 */
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"

#include <climits>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            uint8_t CodeUnitBytes(EncodingType in_encoding)
            {
                return EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            }

            bool WidenText(const char* in_text, size_t in_count, void* out_target, int64_t in_capacity,
                           EncodingType in_encoding, bool in_terminate)
            {
                const uint64_t unit = CodeUnitBytes(in_encoding);
                // With a terminator, 3 characters in 2-byte units need (3 + 1) * 2 = 8 bytes.
                const uint64_t needed = (in_count + (in_terminate ? 1u : 0u)) * unit;
                // A failed check leaves the target untouched. The negative test must precede the
                // cast, which would turn -1 into a huge capacity; the INT_MAX limit keeps the int
                // casts below exact.
                if ((nullptr == out_target) || (in_capacity < 0) || (needed > static_cast<uint64_t>(in_capacity)) ||
                    (needed > static_cast<uint64_t>(INT_MAX)))
                {
                    return false;
                }
                KD_ASSERT(nullptr != Platform::s_platform);
                return Platform::s_platform->GetWStringConverter()->ConvertFromASCIIString(
                    in_text, static_cast<int>(in_count), out_target, static_cast<int>(needed), in_encoding,
                    in_terminate);
            }
        }
    }
}
