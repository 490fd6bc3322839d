#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace Support
    {
        CToSqlDiffEncodingFunctor::CToSqlDiffEncodingFunctor(const SqlCTypeMetadata& in_source,
                                                             const SqlTypeMetadata& in_target) :
            m_limit(static_cast<int64_t>(in_target.GetLengthOrIntervalPrecision()) *
                    EncodingInfo::GetMaxBytesInCodePoint(in_target.GetEncoding())),
            m_sourceEncoding(in_source.GetEncoding()), m_targetEncoding(in_target.GetEncoding())
        {
            RefreshCapacity(static_cast<int64_t>(in_source.GetOctetLength()));
        }

        void CToSqlDiffEncodingFunctor::RefreshCapacity(int64_t in_sourceLength)
        {
            const uint64_t length = (in_sourceLength < 0) ? 0 : static_cast<uint64_t>(in_sourceLength);
            uint64_t bound = EncodingInfo::GetMaxBytesAfterConversion(length, m_sourceEncoding, m_targetEncoding);
            // No encoding takes more than four bytes per code unit of another: an unbounded answer
            // must not size a buffer.
            const uint64_t sane = length * 4 + 4;
            if (bound > sane)
            {
                bound = sane;
            }
            m_capacity =
                (0 != m_limit && static_cast<uint64_t>(m_limit) < bound) ? m_limit : static_cast<int64_t>(bound);
        }

        void CToSqlDiffEncodingFunctor::operator()(const void* in_source, int64_t in_sourceLength, void* io_target,
                                                   int64_t& io_targetLength, IConversionListener& in_listener)
        {
            io_targetLength = m_capacity;
            int64_t written = 0;
            int64_t total = 0;
            StringTypesConversion::ConvertCharHelper(in_source, in_sourceLength, m_sourceEncoding, io_target,
                                                     m_capacity, m_targetEncoding, written, &total, false, true,
                                                     m_converter, in_listener);
            io_targetLength = total;
        }

        AutoPtr<ICToSqlConverter> CToSqlIdentCharCvtBuilder(const SqlCTypeMetadata& in_source,
                                                            const SqlTypeMetadata& in_target)
        {
            if (in_source.GetEncoding() == in_target.GetEncoding())
            {
                switch (EncodingInfo::GetNumBytesInCodeUnit(in_target.GetEncoding()))
                {
                case 1:
                    return AutoPtr<ICToSqlConverter>(
                        new KdnCToSqlConverter<CToSqlIdentEncodingFunctor<1>>(in_source, in_target));
                case 2:
                    return AutoPtr<ICToSqlConverter>(
                        new KdnCToSqlConverter<CToSqlIdentEncodingFunctor<2>>(in_source, in_target));
                default:
                    return AutoPtr<ICToSqlConverter>(
                        new KdnCToSqlConverter<CToSqlIdentEncodingFunctor<4>>(in_source, in_target));
                }
            }
            return AutoPtr<ICToSqlConverter>(new KdnCToSqlConverter<CToSqlDiffEncodingFunctor>(in_source, in_target));
        }
    }
}
