/*
 * Delivers character and binary column values into an application buffer, whole or in parts over
 * several calls, for the targets SQL_C_CHAR, SQL_C_WCHAR and SQL_C_BINARY. The converter owns the
 * source adaptor and one strategy, chosen from the SQL type, the C type and the encodings: a plain
 * byte copy, a transcoding stream, or raw bytes and hexadecimal digits. The strategy is chosen
 * first; then Convert is called until it returns false, and Reset goes before the next value.
 * Between calls the strategy remembers in m_sourceOffset how far it has read, so a later Convert
 * resumes there. A true result means that the value did not fit, and the length reported is then
 * the whole remaining length or SQL_NO_TOTAL.
 */
#include "QueryExecution/OutputDataMultipartConverter.h"

#include "CInterface/ODBCExports.h"
#include "Exceptions/DataWarningOrError.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/EncodingInfo.h"
#include "Support/IWStreamConverter.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/WideStreamConverterFactory.h"

#include <algorithm>
#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;
        using Support::SqlData;

        // The adaptor must not be null. Its column is read through m_adaptor because in_adaptor is
        // empty after the move, so m_adaptor has to be declared before m_column.
        OutputDataConverter::OutputDataConverter(std::unique_ptr<OutputDataSourceAdaptor> in_adaptor,
                                                 Support::IWarningListener* in_diagManager) :
            m_adaptor(std::move(in_adaptor)),
            m_diagManager(in_diagManager), m_row(0), m_column(m_adaptor->GetColumn())
        {
        }

        OutputDataConverter::~OutputDataConverter() {}

        // A NULL value can be reported only through the indicator; without one the conversion ends
        // with 22002, carrying the row and column of the cell.
        void OutputDataConverter::SetTargetNull(int64_t* io_indicator)
        {
            if (nullptr == io_indicator)
            {
                KDTHROW(DataWarningOrError(true, Support::DIAG_22002, kadro_wstring("NullIndPtrNotSupplied"),
                                           static_cast<int64_t>(m_row), m_column));
            }
            *io_indicator = SQL_NULL_DATA;
        }

        OutputDataMultipartConverter::OutputDataMultipartConverter(std::unique_ptr<OutputDataSourceAdaptor> in_adaptor,
                                                                   Support::IWarningListener* in_diagManager,
                                                                   bool in_exactLength, bool in_countByTranscoding) :
            OutputDataConverter(std::move(in_adaptor), in_diagManager),
            m_isExactLength(in_exactLength), m_countByTranscoding(in_countByTranscoding)
        {
        }

        OutputDataMultipartConverter::~OutputDataMultipartConverter() {}

        // Accepts only values whose bytes can go out unchanged. On false m_strategy is left as it
        // was, so the caller needs another way to convert before calling Convert.
        bool OutputDataMultipartConverter::InitializeCopyStrategy(int16_t in_cType, OutputEncodings const& in_encodings)
        {
            if (!CanCopy(m_adaptor.get(), in_cType, in_encodings))
            {
                return false;
            }
            m_strategy =
                CreateNewOutputDataCopyStrategy(this, m_adaptor.get(), in_cType, m_isExactLength, in_encodings);
            return true;
        }

        // Tries the strategies in a fixed order: binary first, since either side being binary
        // rules out any text encoding, then the plain copy, then transcoding. False means that the
        // pair is not handled here, for example a numeric source, or text fetched as an integer.
        bool OutputDataMultipartConverter::InitializeStrategy(int16_t in_cType, OutputEncodings const& in_encodings)
        {
            Support::SqlTypeMetadata* source = m_adaptor->GetMetadata();
            if (nullptr == source)
            {
                return false;
            }
            const bool isText = source->IsCharacterType() || source->IsWideCharacterType();
            const bool isBinary = source->IsBinaryType();
            if (!isText && !isBinary)
            {
                return false;
            }
            if ((SQL_C_BINARY == in_cType) || isBinary)
            {
                // Character data fetched as binary is delivered as its raw bytes.
                if ((SQL_C_BINARY != in_cType) && (SQL_C_CHAR != in_cType) && (SQL_C_WCHAR != in_cType))
                {
                    return false;
                }
                // The exact length is passed on as it is: the rest is measured by multiplying its
                // byte count, so m_countByTranscoding does not matter here.
                m_strategy = std::make_unique<OutputDataAnsiBinaryStrategy>(this, m_adaptor.get(), in_cType,
                                                                            m_isExactLength, in_encodings.wideEncoding);
                return true;
            }
            if (CanCopy(m_adaptor.get(), in_cType, in_encodings))
            {
                m_strategy =
                    CreateNewOutputDataCopyStrategy(this, m_adaptor.get(), in_cType, m_isExactLength, in_encodings);
                return true;
            }
            if ((SQL_C_CHAR != in_cType) && (SQL_C_WCHAR != in_cType))
            {
                return false;
            }
            const Support::EncodingType target =
                (SQL_C_CHAR == in_cType) ? in_encodings.appCharEncoding : in_encodings.wideEncoding;
            // Measuring a transcoded rest means converting it, so an exact length needs both
            // flags. With m_countByTranscoding off, a truncated value reports SQL_NO_TOTAL.
            m_strategy = std::make_unique<OutputDataWStreamStrategy>(this, m_adaptor.get(), in_cType,
                                                                     m_isExactLength && m_countByTranscoding, target,
                                                                     in_encodings.chunkSize, in_encodings.lengthBound);
            return true;
        }

        // The former strategy is destroyed, and with it the position inside a value delivered in
        // part.
        void OutputDataMultipartConverter::SetStrategy(std::unique_ptr<OutputDataMultipartStrategy> in_strategy)
        {
            m_strategy = std::move(in_strategy);
        }

        void OutputDataMultipartConverter::Reset()
        {
            // The flag still holds the end of the previous value. The stream strategy asks it
            // before its first retrieval, and a stale false would make it finish at once with an
            // empty result.
            m_adaptor->SetHasMoreData(true);
            if (m_strategy)
            {
                m_strategy->Reset();
            }
        }

        // True when part of the value is left for another call. The target is set anew each time,
        // because a caller may pass a different buffer for each part. A strategy must have been
        // chosen before.
        bool OutputDataMultipartConverter::Convert(Support::SqlCData* in_target, int64_t* out_length,
                                                   int64_t* out_indicator)
        {
            KD_ASSERT(m_strategy);
            m_strategy->SetTarget(in_target);
            return m_strategy->Convert(out_length, out_indicator);
        }

        // Keeps plain pointers back to the converter and its adaptor, and owns neither. Both must
        // outlive the strategy, which holds when the converter itself owns it.
        OutputDataMultipartStrategy::OutputDataMultipartStrategy(OutputDataMultipartConverter* in_converter,
                                                                 OutputDataSourceAdaptor* in_adaptor, int16_t in_cType,
                                                                 bool in_exactLength) :
            m_converter(in_converter),
            m_adaptor(in_adaptor), m_target(nullptr), m_cType(in_cType), m_sourceOffset(0), m_hasMoreData(true),
            m_needsReInitialize(true), m_isExactLength(in_exactLength)
        {
        }

        OutputDataMultipartStrategy::~OutputDataMultipartStrategy() {}

        // Clears the shared position here and the derived class's own state through
        // ChildReInitialize. Skipping the second half would carry held-back bytes of one value
        // into the next.
        void OutputDataMultipartStrategy::Reset()
        {
            m_sourceOffset = 0;
            m_hasMoreData = true;
            if (m_needsReInitialize)
            {
                ChildReInitialize();
            }
        }

        // Reads at m_sourceOffset but does not advance it: the caller does, by the number of bytes
        // it takes. A null return means that the value is NULL and has already been reported.
        SqlData* OutputDataMultipartStrategy::NextSourcePiece(int64_t in_size, int64_t* out_indicator)
        {
            SqlData* piece = m_adaptor->GetData(static_cast<int64_t>(m_sourceOffset), in_size);
            if (!piece->IsNull())
            {
                return piece;
            }
            // A value is NULL as a whole or not at all, so a NULL after bytes were read can only
            // be a broken source.
            if (0 != m_sourceOffset)
            {
                KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
            }
            // The state is settled before SetTargetNull, which throws when there is no indicator.
            m_hasMoreData = false;
            m_target->SetNull(true);
            m_converter->SetTargetNull(out_indicator);
            return nullptr;
        }

        int64_t OutputDataMultipartStrategy::GetTargetBufferLength() const
        {
            // A missing buffer has no room at all, whatever length came with it.
            if ((nullptr == m_target) || (nullptr == m_target->GetDataPtr()))
            {
                return 0;
            }
            // The length is unsigned in the metadata and signed in the arithmetic here; the
            // assertion keeps the cast from turning a huge length negative.
            const uint64_t length = m_target->GetMetadata()->GetLengthOrIntervalPrecision();
            KD_ASSERT(length <= static_cast<uint64_t>(INT64_MAX));
            return static_cast<int64_t>(length);
        }

        // A part that writes nothing although there was room would repeat forever, as the caller
        // keeps asking with the same buffer. A buffer without room for data is let through, since
        // it may only probe the length, and so is a strategy that reports exact lengths.
        void OutputDataMultipartStrategy::CheckPartProgress(int64_t in_written, bool in_roomForData) const
        {
            if (!m_isExactLength && in_roomForData && (0 == in_written))
            {
                KDTHROW(CharacterExceedsBufferError(
                    GetTargetBufferLength(), static_cast<int64_t>(m_converter->GetRow()), m_converter->GetColumn()));
            }
        }

        // A null buffer stays null and does not become a small address made of the offset alone.
        // GetTargetBufferLength returns 0 in the same cases, so testing the length is enough
        // before writing.
        unsigned char* OutputDataMultipartStrategy::GetTargetBuffer() const
        {
            if ((nullptr == m_target) || (nullptr == m_target->GetDataPtr()))
            {
                return nullptr;
            }
            return m_target->GetDataPtr() + m_target->GetOffset();
        }

        // N is the size of the target's code unit in bytes. m_leftover counts the bytes at the end
        // of the adaptor's current piece that were read but not yet delivered; m_sourceOffset
        // already lies behind them.
        template <int8_t N>
        OutputDataCopyStrategy<N>::OutputDataCopyStrategy(OutputDataMultipartConverter* in_converter,
                                                          OutputDataSourceAdaptor* in_adaptor, int16_t in_cType,
                                                          bool in_exactLength) :
            OutputDataMultipartStrategy(in_converter, in_adaptor, in_cType, in_exactLength),
            m_leftover(0), m_sourceHasMore(true)
        {
        }

        template <int8_t N>
        void OutputDataCopyStrategy<N>::ChildReInitialize()
        {
            m_leftover = 0;
            m_sourceHasMore = true;
        }

        // Measures in_copied plus what is still undelivered. Take 25 bytes and room for 10: the
        // first request delivers 16, so 10 are copied, 6 are left over and the offset is 16. The
        // rest from 16 on is 9 bytes, and 10 + 6 + 9 gives 25. The offset then goes back to 10.
        template <int8_t N>
        int64_t OutputDataCopyStrategy<N>::RemainingLength(int64_t in_copied)
        {
            int64_t total = in_copied + m_leftover;
            if (m_sourceHasMore)
            {
                // A size of -1 asks for everything from the offset on. When the source is already
                // at its end this is skipped, and the leftover bytes stay in the adaptor for the
                // next call.
                SqlData* rest = m_adaptor->GetData(static_cast<int64_t>(m_sourceOffset), -1);
                if (rest->IsNull())
                {
                    KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
                }
                total += rest->GetLength();
                // The rest replaced the bytes held back: they are retrieved again next time.
                m_sourceOffset -= m_leftover;
                m_leftover = 0;
            }
            return total;
        }

        // Fills the buffer first from the bytes held back by the last call, then from new pieces,
        // and ends it with a terminator of N zero bytes. The held-back bytes live in the adaptor's
        // data, so nothing else may retrieve from the adaptor between two calls.
        template <int8_t N>
        bool OutputDataCopyStrategy<N>::Convert(int64_t* out_length, int64_t* out_indicator)
        {
            int64_t capacity = GetTargetBufferLength();
            // Only whole code units are written: with N = 2 a buffer of 7 bytes counts as 6, which
            // leaves 4 for data and 2 for the terminator.
            capacity -= capacity % N;
            unsigned char* const target = GetTargetBuffer();

            // No room for data, at most for the terminator. The value is still looked at, so that
            // NULL and the remaining length can be reported.
            if (capacity <= N)
            {
                // Needed only while nothing has been read; later calls already know whether the
                // source goes on. RemainingLength may move the offset back to 0, and then the
                // value is asked for again.
                if (0 == m_sourceOffset)
                {
                    SqlData* value = m_adaptor->GetData(0, 0);
                    m_sourceHasMore = m_adaptor->HasMoreData();
                    if (value->IsNull())
                    {
                        m_hasMoreData = false;
                        m_target->SetNull(true);
                        m_converter->SetTargetNull(out_indicator);
                        return false;
                    }
                    // A source may deliver bytes although none were asked for. They are kept as
                    // leftover and counted in the offset, or the next call would read them twice.
                    if (value->GetLength() > 0)
                    {
                        m_leftover = value->GetLength();
                        m_sourceOffset = value->GetLength();
                    }
                }
                m_hasMoreData = (m_leftover > 0) || m_sourceHasMore;
                // Below one code unit not even the terminator fits: nothing is written.
                if (capacity == N)
                {
                    std::memset(target, 0, N);
                }
                if (nullptr != out_indicator)
                {
                    *out_indicator = 0;
                }
                if (nullptr != out_length)
                {
                    *out_length = !m_hasMoreData ? 0 : (m_isExactLength ? RemainingLength(0) : SQL_NO_TOTAL);
                }
                // False only when nothing is left and the terminator was written. An empty value
                // with a buffer of length 0 therefore returns true, because its terminator did not
                // fit.
                return !((capacity == N) && !m_hasMoreData);
            }

            int64_t space = capacity - N;
            int64_t copied = 0;
            m_hasMoreData = (m_leftover > 0) || m_sourceHasMore;
            if (m_leftover > 0)
            {
                SqlData* value = m_adaptor->GetSqlData();
                const int64_t count = std::min<int64_t>(space, m_leftover);
                KD_ASSERT(count <= space);
                // The leftover is the tail of the last piece: with a piece of 16 bytes and 6 left
                // over, copying starts at byte 10.
                std::memcpy(target, static_cast<unsigned char*>(value->GetBuffer()) + value->GetLength() - m_leftover,
                            static_cast<size_t>(count));
                copied += count;
                space -= count;
                m_leftover -= static_cast<uint32_t>(count);
                m_hasMoreData = (m_leftover > 0) || m_sourceHasMore;
            }
            while ((space > 0) && m_sourceHasMore)
            {
                // Asks for at least 16 bytes, so that a tiny buffer does not cost one retrieval
                // for every few bytes; the surplus becomes the leftover.
                const int64_t request = std::max<int64_t>(space, 16);
                SqlData* value = NextSourcePiece(request, out_indicator);
                if (nullptr == value)
                {
                    m_sourceHasMore = false;
                    return false;
                }
                const int64_t delivered = value->GetLength();
                m_sourceOffset += static_cast<uint64_t>(delivered);
                m_sourceHasMore = m_adaptor->HasMoreData();
                // An empty piece that claims more to come would keep this loop running without
                // progress.
                if ((0 == delivered) && m_sourceHasMore)
                {
                    KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
                }
                const int64_t count = std::min(delivered, space);
                if (delivered > space)
                {
                    m_leftover = static_cast<uint32_t>(delivered - space);
                }
                if (count > 0)
                {
                    std::memcpy(target + copied, value->GetBuffer(), static_cast<size_t>(count));
                }
                copied += count;
                space -= count;
                m_hasMoreData = m_sourceHasMore || (m_leftover > 0);
            }
            // The terminator fits because space started N bytes below the capacity, so copied
            // never exceeds capacity - N.
            std::memset(target + copied, 0, N);
            if (nullptr != out_indicator)
            {
                *out_indicator = 0;
            }
            // RemainingLength may replace the adaptor's data, so it runs only after the bytes of
            // this part are copied. For a last part the length is that of the part, not of the
            // whole value.
            if (nullptr != out_length)
            {
                *out_length = !m_hasMoreData ? copied : (m_isExactLength ? RemainingLength(copied) : SQL_NO_TOTAL);
            }
            return m_hasMoreData;
        }

        // The chunk size is raised to at least 16, since a setting of 0 would ask the source for
        // nothing. The platform object must exist by now, as it supplies the stream converter.
        OutputDataWStreamStrategy::OutputDataWStreamStrategy(OutputDataMultipartConverter* in_converter,
                                                             OutputDataSourceAdaptor* in_adaptor, int16_t in_cType,
                                                             bool in_exactLength, Support::EncodingType in_target,
                                                             int64_t in_chunkSize, int64_t in_lengthBound) :
            OutputDataMultipartStrategy(in_converter, in_adaptor, in_cType, in_exactLength),
            m_chunkSize(std::max<int64_t>(16, in_chunkSize)), m_lengthBound(in_lengthBound),
            m_sourceEncoding(in_adaptor->GetMetadata()->GetEncoding()), m_targetEncoding(in_target),
            m_unit(Support::EncodingInfo::GetNumBytesInCodeUnit(in_target))
        {
            Support::Platform* platform = Support::Platform::s_platform;
            KD_ASSERT(nullptr != platform);
            const bool terminate = (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType);
            m_stream.reset(platform->GetWStreamConverterFactory()->MakeNewWStreamConverter(
                m_sourceEncoding, m_targetEncoding, terminate));
            // The unit divides the capacity in Convert, so it must not be 0.
            if (0 == m_unit)
            {
                m_unit = 1;
            }
        }

        OutputDataWStreamStrategy::~OutputDataWStreamStrategy() {}

        // Without this the stream would still hold unconverted input of the value before.
        void OutputDataWStreamStrategy::ChildReInitialize()
        {
            m_stream->ReInitialize();
        }

        // Hands the stream its next input. Called only when the stream has used up the former
        // piece, as the next retrieval may replace it. The offset counts source bytes, whatever
        // the target encoding makes of them.
        bool OutputDataWStreamStrategy::NextPiece(int64_t* out_indicator)
        {
            SqlData* piece = NextSourcePiece(m_chunkSize, out_indicator);
            if (nullptr == piece)
            {
                return false;
            }
            const int64_t delivered = piece->GetLength();
            // An empty piece is accepted only at the end of the value, where it stands for an
            // empty value or a source that learns late that it is finished.
            if ((0 == delivered) && m_adaptor->HasMoreData())
            {
                KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
            }
            m_sourceOffset += static_cast<uint64_t>(delivered);
            m_stream->SetSource(static_cast<unsigned char const*>(piece->GetBuffer()), delivered);
            return true;
        }

        // Feeds pieces to the stream until the buffer is full or the source ends. What the stream
        // has not converted stays in it, so the next call goes on from there before it retrieves
        // anything.
        bool OutputDataWStreamStrategy::Convert(int64_t* out_length, int64_t* out_indicator)
        {
            int64_t capacity = GetTargetBufferLength();
            capacity -= capacity % m_unit;
            unsigned char* target = GetTargetBuffer();
            // The stream converter needs a buffer even when it may write nothing into it.
            unsigned char none = 0;
            if (nullptr == target)
            {
                target = &none;
                capacity = 0;
            }
            // What a refused part puts back: the indicator and the room of one code unit, where the
            // converter writes the terminator.
            int64_t const indicatorBefore = (nullptr != out_indicator) ? *out_indicator : 0;
            unsigned char unitBefore[4] = {};
            // The capacity is a multiple of the unit by now, so this is either 0 or one whole
            // unit, and unitBefore has room for the largest, 4 bytes.
            size_t const unitBytes = static_cast<size_t>(std::min<int64_t>(capacity, m_unit));
            std::memcpy(unitBefore, target, unitBytes);
            if (nullptr != out_indicator)
            {
                *out_indicator = 0;
            }
            m_stream->SetTarget(target, capacity);

            int32_t written = -1;
            for (;;)
            {
                if (m_stream->HasTargetDataLeft())
                {
                    // -1 means that the input ran out before the buffer was full, so another piece
                    // is needed; any other result is the number of bytes in a full buffer.
                    written = m_stream->Convert(false);
                    if (-1 != written)
                    {
                        break;
                    }
                    continue;
                }
                if (!m_adaptor->HasMoreData())
                {
                    // Nothing is left to read: true tells the stream that the input is complete.
                    // The count covers everything written since SetTarget, over several pieces if
                    // need be.
                    written = m_stream->Convert(true);
                    m_hasMoreData = false;
                    if (nullptr != out_length)
                    {
                        *out_length = written;
                    }
                    return false;
                }
                // The value is NULL. NextSourcePiece has overwritten the 0 stored in the indicator
                // above.
                if (!NextPiece(out_indicator))
                {
                    return false;
                }
            }
            // The buffer became full exactly when the value ended, so this is a complete value and
            // not a truncation.
            if (!m_adaptor->HasMoreData() && !m_stream->HasTargetDataLeft())
            {
                m_hasMoreData = false;
                if (nullptr != out_length)
                {
                    *out_length = written;
                }
                return false;
            }
            // A part of 8-bit text never ends inside a character: with less room than the next one
            // takes, nothing was written (a wide part fills its room, split at a code unit). A bound
            // column instead reports the whole length below.
            try
            {
                // An example in UTF-8: a buffer of 3 bytes has room for 2 beside the terminator,
                // and the euro sign takes 3. Nothing is written, and the call is refused instead
                // of returning an empty part again and again.
                CheckPartProgress(written, capacity > m_unit);
            }
            catch (...)
            {
                std::memcpy(target, unitBefore, unitBytes);
                if (nullptr != out_indicator)
                {
                    *out_indicator = indicatorBefore;
                }
                throw;
            }
            m_hasMoreData = true;
            if (nullptr != out_length)
            {
                *out_length = m_isExactLength ? CalculateLengthToEnd(written) : SQL_NO_TOTAL;
            }
            return true;
        }

        // Adds the converted length of the rest to in_written. The application's buffer is no
        // longer the stream's target here, so it keeps the part just delivered.
        int64_t OutputDataWStreamStrategy::CalculateLengthToEnd(int64_t in_written)
        {
            // The rest is converted into scratch space and counted: the stream is used up, so only
            // a value delivered in one part is measured so.
            unsigned char scratch[1024];
            int64_t total = in_written;
            int64_t extra = 0;
            m_stream->SetTarget(scratch, sizeof(scratch));
            for (;;)
            {
                if (m_stream->HasTargetDataLeft())
                {
                    const int32_t count = m_stream->Convert(false);
                    if (-1 != count)
                    {
                        // The scratch space is full: counted, and used again.
                        total += count;
                        m_stream->SetTarget(scratch, sizeof(scratch));
                        continue;
                    }
                }
                // This piece is used up.
                if (!m_adaptor->HasMoreData())
                {
                    return total + m_stream->Convert(true);
                }
                // The bound counts source bytes retrieved here and is tested before each
                // retrieval, so it may be passed by up to one piece. With a bound of 1000 and
                // pieces of 400, extra goes 400, 800, 1200, and only then is the count given up. A
                // value ending at 1200 is still measured, since its end is tested first.
                if (extra >= m_lengthBound)
                {
                    // Counted this far, the rest is still unknown: a partial count would be wrong.
                    return SQL_NO_TOTAL;
                }
                // The pieces are addressed through extra, and m_sourceOffset stays where the
                // delivered part left it.
                SqlData* piece = m_adaptor->GetData(static_cast<int64_t>(m_sourceOffset) + extra, m_chunkSize);
                if (piece->IsNull() || ((0 == piece->GetLength()) && m_adaptor->HasMoreData()))
                {
                    KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
                }
                extra += piece->GetLength();
                m_stream->SetSource(static_cast<unsigned char const*>(piece->GetBuffer()), piece->GetLength());
            }
        }

        // m_unit stays 0 for a binary target, which means raw bytes without a terminator. For text
        // it is the size of one digit, 1 byte for SQL_C_CHAR and 2 or 4 for SQL_C_WCHAR; other
        // sizes are refused.
        OutputDataAnsiBinaryStrategy::OutputDataAnsiBinaryStrategy(OutputDataMultipartConverter* in_converter,
                                                                   OutputDataSourceAdaptor* in_adaptor,
                                                                   int16_t in_cType, bool in_exactLength,
                                                                   Support::EncodingType in_wideEncoding) :
            OutputDataMultipartStrategy(in_converter, in_adaptor, in_cType, in_exactLength),
            m_convertedLength(0), m_unit(0),
            m_bigEndian((Support::ENC_UTF_16BE == in_wideEncoding) || (Support::ENC_UTF_32BE == in_wideEncoding))
        {
            if (SQL_C_CHAR == in_cType)
            {
                m_unit = 1;
            }
            else if (SQL_C_WCHAR == in_cType)
            {
                m_unit = Support::EncodingInfo::GetNumBytesInCodeUnit(in_wideEncoding);
                if ((2 != m_unit) && (4 != m_unit))
                {
                    std::vector<Support::LocalizableString> parameters(
                        1, Support::LocalizableString(Support::NumberConverter::ConvertUInt32ToWString(m_unit)));
                    KDTHROW(ODBCInternalException(Support::LocalizableDiagnostic(
                        Support::ODBC_ERROR, kadro_wstring("UnsupportedCodeUnitSize"), parameters)));
                }
            }
        }

        void OutputDataAnsiBinaryStrategy::ChildReInitialize()
        {
            m_convertedLength = 0;
        }

        // Returns the bytes written, which are in_count for raw bytes and 2 * m_unit * in_count
        // for digits. The caller must have made sure that they fit.
        int64_t OutputDataAnsiBinaryStrategy::WritePiece(unsigned char const* in_source, int64_t in_count,
                                                         unsigned char* in_out) const
        {
            if (0 == m_unit)
            {
                std::memcpy(in_out, in_source, static_cast<size_t>(in_count));
                return in_count;
            }
            static const char DIGITS[] = "0123456789ABCDEF";
            unsigned char* out = in_out;
            for (int64_t i = 0; i < in_count; ++i)
            {
                for (int half = 0; half < 2; ++half)
                {
                    // The high half of the byte comes first, so 0xA3 becomes "A3".
                    const unsigned char digit =
                        static_cast<unsigned char>(DIGITS[(0 == half) ? (in_source[i] >> 4) : (in_source[i] & 0x0F)]);
                    std::memset(out, 0, m_unit);
                    // The digit goes into the low-order byte of its unit, which is the last one in
                    // big-endian order: "A" in UTF-16BE is 00 41. With a unit of 1 both orders
                    // give index 0.
                    out[m_bigEndian ? (m_unit - 1) : 0] = digit;
                    out += m_unit;
                }
            }
            return out - in_out;
        }

        // No conversion is needed, since each source byte has a fixed size in the target. For 10
        // bytes fetched as SQL_C_CHAR into a buffer of 10, 4 are delivered as 8 digits; the other
        // 6 give 12 more, 20 in all.
        int64_t OutputDataAnsiBinaryStrategy::RemainingLength(int64_t in_written)
        {
            SqlData* rest = m_adaptor->GetData(static_cast<int64_t>(m_sourceOffset), -1);
            if (rest->IsNull())
            {
                KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
            }
            const int64_t perByte = (0 == m_unit) ? 1 : 2 * m_unit;
            return in_written + rest->GetLength() * perByte;
        }

        bool OutputDataAnsiBinaryStrategy::Convert(int64_t* out_length, int64_t* out_indicator)
        {
            const int64_t bufferLength = GetTargetBufferLength();
            unsigned char* const target = GetTargetBuffer();
            // Source bytes that fit whole, with room for the terminator of a text target.
            int64_t capacity = bufferLength;
            if (0 != m_unit)
            {
                // A buffer of 10 with a unit of 1 holds (10 - 1) / 2 = 4 source bytes, that is 8
                // digits and the terminator, and one byte stays unused. A wide buffer of 20 with a
                // unit of 2 also holds (20 - 2) / 4 = 4.
                capacity = (bufferLength > m_unit) ? (bufferLength - m_unit) / (2 * m_unit) : 0;
            }

            int64_t written = 0;
            int64_t consumed = 0;
            bool first = true;
            // Runs once even when the capacity is 0, because only a retrieval shows whether the
            // value is NULL or has anything left.
            do
            {
                SqlData* piece = NextSourcePiece(capacity - consumed, out_indicator);
                if (nullptr == piece)
                {
                    return false;
                }
                const int64_t delivered = piece->GetLength();
                m_hasMoreData = m_adaptor->HasMoreData();
                if ((0 == delivered) && m_hasMoreData && !first)
                {
                    KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
                }
                first = false;
                // A source that delivers more than it was asked for keeps the excess for the next call.
                const int64_t count = std::min(delivered, capacity - consumed);
                if (count < delivered)
                {
                    m_hasMoreData = true;
                }
                if (count > 0)
                {
                    written +=
                        WritePiece(static_cast<unsigned char const*>(piece->GetBuffer()), count, target + written);
                }
                consumed += count;
                // Advances by the bytes used, not by those delivered, so a surplus is retrieved
                // again by the next call. The copy strategy instead keeps its surplus as leftover.
                m_sourceOffset += static_cast<uint64_t>(count);
                // Nothing came although more is to follow, as when the capacity is 0. The part
                // ends here instead of asking again.
                if ((0 == delivered) && m_hasMoreData)
                {
                    break;
                }
            } while (m_hasMoreData && (consumed < capacity));

            // Below the terminator's room a text target holds nothing, and even an empty value is truncated.
            if ((0 != m_unit) && (bufferLength < m_unit))
            {
                m_hasMoreData = true;
            }
            if (m_hasMoreData)
            {
                // A byte's digits are never split: room below them is no room for data. Refused
                // before anything is written.
                CheckPartProgress(written, bufferLength > m_unit);
            }
            // A null buffer has length 0 and fails this test, so the terminator is never written
            // through it.
            if ((0 != m_unit) && (bufferLength >= m_unit))
            {
                std::memset(target + written, 0, m_unit);
            }
            m_convertedLength = written;
            m_target->SetConvertedLength(written);
            if (nullptr != out_indicator)
            {
                *out_indicator = 0;
            }
            if (nullptr != out_length)
            {
                *out_length = !m_hasMoreData ? written : (m_isExactLength ? RemainingLength(written) : SQL_NO_TOTAL);
            }
            return m_hasMoreData;
        }

        // The member templates are defined in this source file, so other files can link only
        // against the unit sizes instantiated here.
        template class OutputDataCopyStrategy<1>;
        template class OutputDataCopyStrategy<2>;
        template class OutputDataCopyStrategy<4>;

        // True when the source bytes are already valid in the target encoding. US-ASCII text
        // qualifies for a target such as UTF-8, where those characters have the same single bytes.
        bool CanCopy(OutputDataSourceAdaptor* in_adaptor, int16_t in_cType, OutputEncodings const& in_encodings)
        {
            Support::SqlTypeMetadata* source = in_adaptor->GetMetadata();
            if ((nullptr == source) || !(source->IsCharacterType() || source->IsWideCharacterType()))
            {
                return false;
            }
            Support::EncodingType target;
            if (SQL_C_WCHAR == in_cType)
            {
                target = in_encodings.wideEncoding;
            }
            else if (SQL_C_CHAR == in_cType)
            {
                target = in_encodings.appCharEncoding;
            }
            else
            {
                return false;
            }
            const Support::EncodingType sourceEncoding = source->GetEncoding();
            return (sourceEncoding == target) ||
                   ((Support::ENC_US_ASCII == sourceEncoding) && Support::EncodingInfo::IsAsciiCompatible(target));
        }

        // Picks the code unit size at run time and maps it to a template instance. Anything but
        // SQL_C_WCHAR counts as one byte per unit; a wide encoding with another size than 1, 2 or
        // 4 is an error, as no terminator could be formed for it.
        std::unique_ptr<OutputDataMultipartStrategy>
        CreateNewOutputDataCopyStrategy(OutputDataMultipartConverter* in_converter, OutputDataSourceAdaptor* in_adaptor,
                                        int16_t in_cType, bool in_exactLength, OutputEncodings const& in_encodings)
        {
            const uint8_t unit =
                (SQL_C_WCHAR == in_cType) ? Support::EncodingInfo::GetNumBytesInCodeUnit(in_encodings.wideEncoding) : 1;
            switch (unit)
            {
            case 1:
                return std::make_unique<OutputDataCopyStrategy<1>>(in_converter, in_adaptor, in_cType, in_exactLength);
            case 2:
                return std::make_unique<OutputDataCopyStrategy<2>>(in_converter, in_adaptor, in_cType, in_exactLength);
            case 4:
                return std::make_unique<OutputDataCopyStrategy<4>>(in_converter, in_adaptor, in_cType, in_exactLength);
            default:
            {
                std::vector<Support::LocalizableString> parameters(
                    1, Support::LocalizableString(Support::NumberConverter::ConvertUInt32ToWString(unit)));
                KDTHROW(ODBCInternalException(Support::LocalizableDiagnostic(
                    Support::ODBC_ERROR, kadro_wstring("UnsupportedCodeUnitSize"), parameters)));
            }
            }
        }
    }
}
