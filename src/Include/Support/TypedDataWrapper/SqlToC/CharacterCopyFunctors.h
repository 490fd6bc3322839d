#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_CHARACTERCOPYFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_CHARACTERCOPYFUNCTORS_H

// Text of a character column into C CHAR or C WCHAR. When the column's encoding is the buffer's,
// the bytes are copied, cut at a whole code unit of N bytes and terminated; otherwise the text is
// transcoded through a stream converter that the functor keeps from call to call. Both report the
// length of the whole value in the buffer's encoding, also when it was cut (with 01004), and write
// nothing into a buffer below one terminator.

#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/IWStreamConverter.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlCTypeMetadata;
        class SqlTypeMetadata;

        /// The six character sources into C CHAR and C WCHAR: the pairs served by the functors of
        /// this header rather than by SqlToCFunctor.
        constexpr bool IsSqlToCCharacterCopyPair(TDWType in_source, TDWType in_target)
        {
            return (TDW_SQL_CHAR <= in_source) && (in_source <= TDW_SQL_WLONGVARCHAR) &&
                   ((TDW_C_CHAR == in_target) || (TDW_C_WCHAR == in_target));
        }

        /// N for the copy when the encodings are equal (1, 2 or 4 bytes a code unit); 0 when the
        /// text must be transcoded.
        int GetCharacterCopyUnit(EncodingType in_sourceEncoding, EncodingType in_targetEncoding);

        /// Copy of text between equal encodings of N bytes a code unit.
        template <int N>
        class CharToCharIdentEncCvtFunctor
        {
        public:
            static_assert((1 == N) || (2 == N) || (4 == N), "code units of 1, 2 or 4 bytes");

            /// The buffer's length in bytes; the length the caller passes in is not read.
            int64_t m_targetLength = 0;

            CharToCharIdentEncCvtFunctor() = default;
            explicit CharToCharIdentEncCvtFunctor(const SqlCTypeMetadata& in_target);

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& io_listener);
        };

        /// Text transcoded from the column's encoding into the buffer's.
        class CharToFromWCharCvtFunctor
        {
        public:
            EncodingType m_sourceEncoding = ENC_UTF_8;
            EncodingType m_targetEncoding = ENC_UTF_8;

            CharToFromWCharCvtFunctor() = default;
            CharToFromWCharCvtFunctor(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target);
            CharToFromWCharCvtFunctor(const CharToFromWCharCvtFunctor&) = delete;
            CharToFromWCharCvtFunctor& operator=(const CharToFromWCharCvtFunctor&) = delete;

            /// io_targetLength: the buffer length in bytes in, the whole value's length in bytes out.
            /// Invalid source text raises the stream converter's ErrorException.
            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& io_listener);

        private:
            /// Made on the first call and kept: the pair of encodings never changes.
            AutoPtr<IWStreamConverter> m_converter;
        };

        extern template class CharToCharIdentEncCvtFunctor<1>;
        extern template class CharToCharIdentEncCvtFunctor<2>;
        extern template class CharToCharIdentEncCvtFunctor<4>;
    }
}

#endif
