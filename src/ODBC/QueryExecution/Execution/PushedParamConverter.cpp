/*
 * Converts a parameter value that arrives in pieces from its C type to its SQL type and hands each
 * result to a ConversionTarget. SetNumParams sizes the per-parameter slots, then OnNewPushedParam
 * chooses one Kind for the parameter, PutData feeds it pieces under a three-state machine, and
 * CompleteValue makes it deliver or report what it still holds. A Kind writes into the single
 * SqlData of the active parameter's PushParamSource, so a target must be done with one chunk
 * before the next overwrites it. Consecutive rows of one parameter keep their Kind; C data, push
 * sources and stream converters are cached beyond that.
 */
#include "QueryExecution/Execution/PushedParamConverter.h"

#include "Connection/Connection.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Parameters/ParameterSets.h"
#include "QueryExecution/Parameters/PushParamSource.h"
#include "Statement/Statement.h"

#include "CInterface/ODBCExports.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IConnection.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/IWStreamConverter.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/Platform.h"
#include "Support/TextValidator.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Support/WideStreamConverterFactory.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace Kadro
{
    namespace ODBC
    {
        using Support::EncodingInfo;
        using Support::EncodingType;
        using Support::ErrorException;
        using Support::kadro_wstring;
        using Support::SqlData;

        namespace
        {
            // The check in AddConvertedBytes is a strict greater-than on a uint64_t, so no total
            // can go over this value and the check never fires.
            uint64_t const NO_BYTE_LIMIT = std::numeric_limits<uint64_t>::max();

            /// The process-wide largest piece handed to the data store at once.
            uint64_t MaxPushChunkSize()
            {
                // The setting is signed; zero or a negative number falls back to 65532 instead of
                // turning into a huge unsigned size. It is read again at each call, so a change
                // applies from the next piece on.
                int32_t const size = DAZ::DAZDriverSingleton::m_maxPushParamDataChunkSize;
                return (size > 0) ? static_cast<uint64_t>(size) : 65532;
            }

            // The parameter set and the parameter number become the message's arguments. The
            // function does not return, so callers need no code path after it.
            [[noreturn]] void ThrowParamError(Support::DiagState in_state, int in_component, char const* in_key,
                                              uint64_t in_parameterSet, uint16_t in_parameter)
            {
                KDRAISE(ErrorException, in_state, in_component, kadro_wstring(in_key),
                        static_cast<long long>(in_parameterSet), in_parameter);
            }
        }

        /// One conversion kind, set up for a parameter and reused for each of its rows.
        class PushedParamConverter::Kind
        {
        public:
            // The owner holds this object in m_kind and so outlives it; the context is read
            // through the owner at each use, which is how a new row number or discard flag reaches
            // a kind that stays.
            Kind(KindId in_id, PushedParamConverter& in_owner, uint64_t in_maxBytes) :
                m_id(in_id), m_owner(in_owner), m_maxBytes(in_maxBytes), m_convertedBytes(0)
            {
            }
            virtual ~Kind() {}

            KindId GetId() const { return m_id; }
            // Decides what follows the first piece: a streaming kind can take more, any other
            // closes the value at once. It also selects which error a piece sent after closing
            // gets.
            virtual bool IsStreaming() const { return true; }

            /// Back to ready for the next row of the same parameter.
            virtual void Restart()
            {
                // The byte limit applies to each row's value by itself, so the count must not run
                // on from the previous row.
                m_convertedBytes = 0;
                if (m_text)
                {
                    m_text->Reset();
                }
            }

            /// The value ended: whatever is still held is delivered.
            virtual void Complete(ConversionTarget&) {}

            // Takes one piece. The length may still be SQL_NTS or SQL_NULL_DATA here, but
            // SQL_DEFAULT_PARAM has been dealt with by the owner's PutData.
            virtual void PutData(void* in_data, int64_t in_length, ConversionTarget& io_target) = 0;

            /// The pieces of a text value are checked as they come (a character may span two pieces):
            /// text that is not text is refused with 22018 before it is converted or sent.
            void CheckTextOf(EncodingType in_encoding)
            {
                // For an encoding the validator does not check, m_text stays null, and CheckPiece
                // and CheckEnd then let everything pass.
                if (Support::TextValidator::Checks(in_encoding))
                {
                    m_text.reset(new Support::TextValidator(in_encoding));
                }
            }

        protected:
            typedef PushedParamConverter::Context Context;

            Context const& GetContext() const { return m_owner.m_context; }
            // This is the same object at each call for one parameter. Its null flag, length and
            // bytes carry over from the last chunk, so each kind sets what it needs before
            // delivering.
            SqlData& TargetData() const { return *m_owner.m_context.source->GetInputSqlData(); }

            void Deliver(ConversionTarget& io_target)
            {
                // With discard set, conversion and its checks still run and can still raise
                // errors; only the hand-over and the count are left out. The count goes up after
                // Process returns, so a delivery that throws is not counted.
                if (!GetContext().discard)
                {
                    io_target.Process(&TargetData());
                    ++m_owner.m_deliveries;
                }
            }

            /// True when the piece was a NULL value, which is then delivered and done; otherwise
            /// out_length is the piece's length in bytes.
            bool CheckAndCanonicalizeLengthIndicator(void* in_data, int64_t in_length, EncodingType in_encoding,
                                                     ConversionTarget& io_target, int64_t& out_length)
            {
                Context const& context = GetContext();
                // A null pointer with length 0 counts as NULL just as SQL_NULL_DATA does. A
                // non-null pointer with length 0 is an empty value and goes on.
                if ((SQL_NULL_DATA == in_length) || ((0 == in_length) && (nullptr == in_data)))
                {
                    TargetData().SetNull(true);
                    Deliver(io_target);
                    return true;
                }
                // A null pointer with any other length, SQL_NTS included, ends here. This has to
                // precede the terminator search below, which reads through the pointer.
                if (nullptr == in_data)
                {
                    ParamValueConverter::ThrowInvalidUseOfNullPointerException(
                        static_cast<int64_t>(context.parameterSet), context.parameterNumber);
                }
                // SQL_NTS is itself negative, so it is resolved before the test that refuses
                // negative lengths. The encoding is needed because the terminator is as wide as
                // one code unit.
                if (SQL_NTS == in_length)
                {
                    in_length = EncodingInfo::GetNullTerminatedStringLength(in_data, in_encoding);
                }
                else if (in_length < 0)
                {
                    ThrowParamError(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                                    "InvalidStrOrBuffLen", context.parameterSet, context.parameterNumber);
                }
                // The SqlData is reused from row to row, so a NULL in the row before would
                // otherwise make this value NULL too.
                TargetData().SetNull(false);
                out_length = in_length;
                return false;
            }

            // The length must already be canonical: a negative one would become an enormous size
            // in the cast. The callers therefore run CheckAndCanonicalizeLengthIndicator first.
            void CheckPiece(void const* in_data, int64_t in_length)
            {
                if (m_text && !m_text->Feed(in_data, static_cast<size_t>(in_length)))
                {
                    ThrowTextFault();
                }
            }

            // A piece that ends inside a character is no fault while more may follow. Only at the
            // end of the value does the missing rest become one, which is why this is separate
            // from CheckPiece.
            void CheckEnd()
            {
                if (m_text && !m_text->Finish())
                {
                    ThrowTextFault();
                }
            }

            void AddConvertedBytes(uint64_t in_bytes)
            {
                // The total spans all pieces of one value and counts target bytes. With a limit of
                // 10, pieces of 6 and 4 bytes pass (10 is not greater than 10), and one byte more
                // raises the truncation error.
                m_convertedBytes += in_bytes;
                if (m_convertedBytes > m_maxBytes)
                {
                    ThrowParamError(Support::DIAG_STR_RIGHT_TRUNC_ERR, Support::SUPPORT_ERROR, "StrRightTruncErr",
                                    GetContext().parameterSet, GetContext().parameterNumber);
                }
            }

            KindId const m_id;
            PushedParamConverter& m_owner;
            uint64_t const m_maxBytes;
            uint64_t m_convertedBytes;

        private:
            [[noreturn]] void ThrowTextFault() const
            {
                // Needs m_text to be set; both callers test it before coming here.
                Support::TextValidator::Throw(m_text->GetFault(), Support::SQLState(Support::DIAG_22018),
                                              static_cast<long long>(GetContext().parameterSet),
                                              GetContext().parameterNumber);
            }

            std::unique_ptr<Support::TextValidator> m_text;
        };

        /// Bytes that need no conversion, copied in chunks.
        class StreamingCopier : public PushedParamConverter::Kind
        {
        public:
            // The encoding serves only to find the end of an SQL_NTS string; the bytes themselves
            // are copied unchanged.
            StreamingCopier(PushedParamConverter& in_owner, uint64_t in_maxBytes, EncodingType in_ntsEncoding) :
                Kind(PushedParamConverter::KIND_STREAMING_COPIER, in_owner, in_maxBytes), m_ntsEncoding(in_ntsEncoding)
            {
            }

            void PutData(void* in_data, int64_t in_length, PushedParamConverter::ConversionTarget& io_target) override
            {
                int64_t length = 0;
                if (CheckAndCanonicalizeLengthIndicator(in_data, in_length, m_ntsEncoding, io_target, length))
                {
                    return;
                }
                // The whole piece is checked before its first chunk goes out, so a faulty piece
                // delivers nothing of itself. Earlier pieces of the value have been delivered by
                // then.
                CheckPiece(in_data, length);
                uint64_t const chunk = MaxPushChunkSize();
                unsigned char const* source = static_cast<unsigned char const*>(in_data);
                uint64_t remaining = static_cast<uint64_t>(length);
                // An empty piece still carries a value: the empty string.
                bool first = true;
                // With a chunk size of 65532, a piece of 150000 bytes goes out as 65532, 65532 and
                // 18936. A piece of 0 bytes makes exactly one pass, because first is true.
                while ((remaining > 0) || first)
                {
                    first = false;
                    uint64_t const piece = std::min(remaining, chunk);
                    SqlData& target = TargetData();
                    target.SetLength(static_cast<uint32_t>(piece));
                    if (piece > 0)
                    {
                        std::memcpy(target.GetBuffer(), source, piece);
                    }
                    Deliver(io_target);
                    // Counted after the delivery: the chunk that crosses the limit has already
                    // reached the target when the error is raised.
                    AddConvertedBytes(piece);
                    source += piece;
                    remaining -= piece;
                }
            }

            // PutData holds no bytes back, so the end of the value has nothing to deliver and only
            // settles whether the text stopped inside a character.
            void Complete(PushedParamConverter::ConversionTarget&) override { CheckEnd(); }

        private:
            EncodingType const m_ntsEncoding;
        };

        /// Character data into a binary value: two characters per byte, through the value converter.
        class StringToBinaryConverter : public PushedParamConverter::Kind
        {
        public:
            // The C data and the value converter are borrowed from the owner, which destroys its
            // kind before it gives the C data back to the pool.
            StringToBinaryConverter(PushedParamConverter& in_owner, uint64_t in_maxBytes, Support::SqlCData& in_cData,
                                    ParamValueConverter& in_valueConverter, EncodingType in_cEncoding) :
                Kind(PushedParamConverter::KIND_STRING_TO_BINARY, in_owner, in_maxBytes),
                m_cData(in_cData), m_valueConverter(in_valueConverter), m_cEncoding(in_cEncoding),
                m_sourceBytesPerBinaryByte(2 * EncodingInfo::GetNumBytesInCodeUnit(in_cEncoding))
            {
            }

            void PutData(void* in_data, int64_t in_length, PushedParamConverter::ConversionTarget& io_target) override
            {
                int64_t length = 0;
                if (CheckAndCanonicalizeLengthIndicator(in_data, in_length, m_cEncoding, io_target, length))
                {
                    return;
                }
                Context const& context = GetContext();
                uint64_t const unit = m_sourceBytesPerBinaryByte;
                uint64_t const total = static_cast<uint64_t>(length);
                // Rounded down to whole character pairs so that no chunk splits the two characters
                // of one byte. With UTF-16 text the unit is 4, so a piece of 10 bytes gives a step
                // of 8 and goes out as 8 and then 2.
                uint64_t step = std::min<uint64_t>(MaxPushChunkSize(), total) / unit * unit;
                // A step of zero would leave remaining unchanged and the loop would not end.
                if (0 == step)
                {
                    // A piece shorter than one byte's characters goes whole; the converter judges it.
                    step = std::max<uint64_t>(total, 1);
                }
                unsigned char* source = static_cast<unsigned char*>(in_data);
                uint64_t remaining = total;
                bool first = true;
                while ((remaining > 0) || first)
                {
                    first = false;
                    int64_t const piece = static_cast<int64_t>(std::min(remaining, step));
                    m_cData.SetDataPtr(source);
                    // The one length serves as both octet length and indicator; it is zero or more
                    // here, so it cannot be taken for a special indicator. The result lands in the
                    // source's SqlData, which Deliver then sends.
                    m_valueConverter.ConvertInputParamValue(&piece, &piece, m_cData,
                                                            static_cast<int64_t>(context.parameterSet),
                                                            context.parameterNumber, *context.source);
                    Deliver(io_target);
                    // Counts the binary bytes produced, not the characters read, because the limit
                    // is the length of the binary column.
                    AddConvertedBytes(TargetData().GetLength());
                    source += piece;
                    remaining -= static_cast<uint64_t>(piece);
                }
            }

        private:
            Support::SqlCData& m_cData;
            ParamValueConverter& m_valueConverter;
            EncodingType const m_cEncoding;
            // For example 2 for an encoding with one-byte code units and 4 for UTF-16.
            uint64_t const m_sourceBytesPerBinaryByte;
        };

        /// Text from one encoding into another through a stream converter. The converter keeps a
        /// character that a piece ends inside until the next piece completes it, so the target is
        /// delivered when it is full and once more when the value ends.
        class StreamingStringConverter : public PushedParamConverter::Kind
        {
        public:
            StreamingStringConverter(PushedParamConverter& in_owner, uint64_t in_maxBytes, EncodingType in_cEncoding,
                                     EncodingType in_sqlEncoding, Support::IWStreamConverter& in_converter) :
                Kind(PushedParamConverter::KIND_STREAMING_STRING, in_owner, in_maxBytes),
                m_cEncoding(in_cEncoding), m_sqlEncoding(in_sqlEncoding), m_converter(in_converter), m_targetSize(0),
                m_targetOpen(false)
            {
                // The converter comes from a cache keyed by encoding pair and may have served
                // another parameter before, so its state is cleared before first use.
                m_converter.ReInitialize();
            }

            void Restart() override
            {
                Kind::Restart();
                // Converted text still waiting here would be lost by the ReInitialize below, so it
                // is raised as an internal error. The test has to come before that call.
                if (m_converter.HasTargetDataLeft())
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("FlushFailed"));
                }
                m_converter.ReInitialize();
                // The next row starts with a fresh target. m_targetSize is kept, so a later row
                // may get a larger buffer than its own pieces call for.
                m_targetOpen = false;
            }

            void PutData(void* in_data, int64_t in_length, PushedParamConverter::ConversionTarget& io_target) override
            {
                int64_t length = 0;
                if (CheckAndCanonicalizeLengthIndicator(in_data, in_length, m_cEncoding, io_target, length))
                {
                    return;
                }
                uint64_t const chunk = MaxPushChunkSize();
                // The target is as large as the piece can become in the new encoding, but no
                // larger than one chunk, and at least MinTargetSize even if the chunk setting is
                // smaller.
                uint64_t const bound = EncodingInfo::GetMaxBytesAfterConversion(static_cast<uint64_t>(length) + 1,
                                                                                m_cEncoding, m_sqlEncoding);
                uint64_t const size = std::max<uint64_t>(std::min(chunk, bound), MinTargetSize());
                // While a target is open, the converter goes on using the size it was given; a
                // larger m_targetSize takes effect when OpenTarget next sets up a buffer.
                if (!m_targetOpen || (size > m_targetSize))
                {
                    // A larger piece may use a larger chunk; what the open target holds is kept.
                    m_targetSize = std::max(m_targetSize, size);
                }
                // Checked before the converter sees the piece, so faulty bytes are refused with
                // their own error instead of being converted.
                CheckPiece(in_data, length);
                m_converter.SetSource(static_cast<unsigned char const*>(in_data), length);
                while (m_converter.HasTargetDataLeft())
                {
                    OpenTarget();
                    // The argument false says that more source may follow. A negative result means
                    // the source ran out before the target was full, so the target stays open;
                    // otherwise the result is the number of bytes to flush.
                    int32_t const written = m_converter.Convert(false);
                    if (written < 0)
                    {
                        // The piece is used up; the target waits for the next piece or the end.
                        break;
                    }
                    Flush(static_cast<uint64_t>(written), io_target);
                }
            }

            void Complete(PushedParamConverter::ConversionTarget& io_target) override
            {
                // The end of the value: a character left incomplete is text that is not text.
                CheckEnd();
                // An open target has not been delivered yet, so it goes out even if the final
                // conversion writes nothing. Without an open target, only newly written bytes
                // cause a delivery, which avoids a stray empty chunk after the last full one.
                bool deliver = m_targetOpen;
                // With an empty source, only what the converter itself still holds can come out.
                m_converter.SetSource(nullptr, 0);
                do
                {
                    OpenTarget();
                    // A negative result counts as zero bytes; cast directly, it would become a
                    // huge unsigned length.
                    uint64_t const written = static_cast<uint64_t>(std::max(m_converter.Convert(true), 0));
                    if (deliver || (written > 0))
                    {
                        Flush(written, io_target);
                    }
                    // Closed even when nothing was flushed, so that another turn of the loop sets
                    // up a new target.
                    m_targetOpen = false;
                    deliver = false;
                } while (m_converter.HasTargetDataLeft());
            }

        private:
            // For an encoding with at most 4 bytes per character this gives 8. In a smaller buffer
            // a character might not fit, and the conversion could not move forward.
            uint64_t MinTargetSize() const
            {
                // Room for at least one whole character of the target encoding.
                return static_cast<uint64_t>(EncodingInfo::GetMaxBytesInCodePoint(m_sqlEncoding)) + 4;
            }

            void OpenTarget()
            {
                // An open target may hold text from earlier pieces; setting it up again would make
                // the converter write over it from the start.
                if (m_targetOpen)
                {
                    return;
                }
                SqlData& target = TargetData();
                // The length is the full capacity while the converter fills the buffer; Flush cuts
                // it down to the bytes really written.
                target.SetLength(static_cast<uint32_t>(m_targetSize));
                m_converter.SetTarget(static_cast<unsigned char*>(target.GetBuffer()),
                                      static_cast<int64_t>(m_targetSize));
                m_targetOpen = true;
            }

            void Flush(uint64_t in_written, PushedParamConverter::ConversionTarget& io_target)
            {
                m_targetOpen = false;
                // Counted before the delivery, so here a chunk that goes over the limit is not
                // sent. The length must also be corrected before Deliver, or the target would see
                // the whole capacity as text.
                AddConvertedBytes(in_written);
                SqlData& target = TargetData();
                target.SetNull(false);
                target.SetLength(static_cast<uint32_t>(in_written));
                Deliver(io_target);
            }

            EncodingType const m_cEncoding;
            EncodingType const m_sqlEncoding;
            // Borrowed from the owner's cache, which keeps it for later parameters with the same
            // pair of encodings.
            Support::IWStreamConverter& m_converter;
            // Only grows during the life of this object, through all pieces and rows.
            uint64_t m_targetSize;
            // True from the moment the converter gets a buffer until that buffer is flushed; it
            // may stay true from one PutData call to the next.
            bool m_targetOpen;
        };

        /// One whole value of a non-text SQL type, or (bounded) of a text type from a non-text C type.
        class WholeValueConverter : public PushedParamConverter::Kind
        {
        public:
            // The bounded flag chooses the reported kind and also switches on the length check in
            // PutData; unbounded, in_maxBytes is not consulted.
            WholeValueConverter(PushedParamConverter& in_owner, Support::SqlCData& in_cData,
                                ParamValueConverter& in_valueConverter, bool in_bounded, uint64_t in_maxBytes) :
                Kind(in_bounded ? PushedParamConverter::KIND_BOUNDED_WHOLE_VALUE
                                : PushedParamConverter::KIND_WHOLE_VALUE,
                     in_owner, in_maxBytes),
                m_cData(in_cData), m_valueConverter(in_valueConverter), m_bounded(in_bounded)
            {
            }

            bool IsStreaming() const override { return false; }

            void Restart() override
            {
                Kind::Restart();
                // A refusal that was never reported belongs to the row before and must not surface
                // for this one.
                m_deferred = nullptr;
            }

            /// A refused piece of text or bytes is reported when the value ends: an application that
            /// sends a second piece learns first that the type takes none (HY019).
            void Complete(PushedParamConverter::ConversionTarget&) override
            {
                if (m_deferred)
                {
                    // Cleared before the rethrow, so the same refusal is not raised twice.
                    std::exception_ptr const deferred = m_deferred;
                    m_deferred = nullptr;
                    std::rethrow_exception(deferred);
                }
            }

            void PutData(void* in_data, int64_t in_length, PushedParamConverter::ConversionTarget& io_target) override
            {
                Context const& context = GetContext();
                // Unlike the streaming kinds, this one does not resolve NULL, SQL_NTS or a null
                // pointer itself; pointer and indicator go to the value converter as they came.
                m_cData.SetDataPtr(static_cast<unsigned char*>(in_data));
                Support::SqlCTypeMetadata const* cMetadata = m_cData.GetMetadata();
                // Only character and binary C types can be sent in several pieces. For the others
                // a refusal can be raised at once, since no second piece is legitimate.
                bool const mayComeInPieces = cMetadata->IsAnyCharacterType() || cMetadata->IsBinaryType();
                try
                {
                    m_valueConverter.ConvertInputParamValue(&in_length, &in_length, m_cData,
                                                            static_cast<int64_t>(context.parameterSet),
                                                            context.parameterNumber, *context.source);
                    SqlData& target = TargetData();
                    // The limit is in bytes and inclusive: with a limit of 10, a length of 10
                    // passes and 12 is refused. A NULL has no length to test.
                    if (m_bounded && !target.IsNull() && (target.GetLength() > m_maxBytes))
                    {
                        ThrowParamError(Support::DIAG_STR_RIGHT_TRUNC_ERR, Support::SUPPORT_ERROR, "StrRightTruncErr",
                                        context.parameterSet, context.parameterNumber);
                    }
                    // The data store reads the value as it takes it (a date's text, say).
                    Deliver(io_target);
                }
                catch (ErrorException const&)
                {
                    // Errors raised during Deliver are inside the try as well and are deferred in
                    // the same way. Exceptions of types other than ErrorException pass straight
                    // through.
                    if (!mayComeInPieces)
                    {
                        throw;
                    }
                    // PutData now returns normally, so the owner closes the value; CompleteValue
                    // then raises this error through Complete.
                    m_deferred = std::current_exception();
                }
            }

        private:
            Support::SqlCData& m_cData;
            ParamValueConverter& m_valueConverter;
            bool const m_bounded;
            std::exception_ptr m_deferred;
        };

        PushedParamConverter::PushedParamConverter(Statement& in_statement, DAZ::IQueryExecutor& in_executor) :
            m_statement(in_statement), m_cDataPool(nullptr), m_typeInfo(nullptr), m_executor(in_executor),
            m_valueConverter(in_statement, &in_executor), m_state(STATE_READY), m_deliveries(0), m_valueCompleted(false)
        {
            DAZ::IConnection* connection = in_statement.GetParentConnection()->GetDAZConnection();
            m_cDataPool = connection->GetSqlCDataPool();
            m_typeInfo = connection->GetTypeConversionInfo();
            // A connection without a pool or conversion table of its own uses the process-wide
            // one, so both pointers are set from here on.
            if (nullptr == m_cDataPool)
            {
                m_cDataPool = Support::SqlCDataPool::s_poolInstance;
            }
            if (nullptr == m_typeInfo)
            {
                m_typeInfo = &Support::TypeConversionInfo::s_instance;
            }
        }

        PushedParamConverter::~PushedParamConverter()
        {
            // The kind may hold a reference to one of the C data objects, so it has to go before
            // they are returned to the pool.
            m_kind.reset();
            for (Support::AutoPtr<Support::SqlCData>& cData : m_cData)
            {
                if (!cData.IsNull() && (nullptr != m_cDataPool))
                {
                    m_cDataPool->Release(cData);
                }
            }
        }

        void PushedParamConverter::SetNumParams(uint16_t in_numParams)
        {
            // The active kind and the context point into the slots that are about to be resized,
            // so they must be dropped first. Slots that remain within the new count keep their
            // contents.
            Deactivate();
            m_cData.resize(in_numParams);
            m_pushSources.resize(in_numParams);
            m_valueConverter.Reset();
        }

        bool PushedParamConverter::IsActive() const
        {
            return nullptr != m_kind;
        }

        PushedParamConverter::KindId PushedParamConverter::GetActiveKind() const
        {
            return m_kind ? m_kind->GetId() : KIND_NONE;
        }

        void PushedParamConverter::Deactivate()
        {
            // Ends the active parameter only: C data, push sources and stream converters stay
            // cached for the next one.
            m_kind.reset();
            m_context = Context();
            m_state = STATE_READY;
            m_deliveries = 0;
            m_valueCompleted = false;
        }

        void PushedParamConverter::CompleteValue(ConversionTarget& io_target)
        {
            // A whole value was converted when it came; its kind may still hold a refusal.
            bool const whole = (STATE_CLOSED == m_state) && m_kind && !m_kind->IsStreaming();
            // In the ready state no value has come, and a closed streaming value was a NULL or a
            // default that is already dealt with, so neither is completed. A second call for the
            // same value does nothing.
            if (m_kind && ((STATE_RECEIVING == m_state) || whole) && !m_valueCompleted)
            {
                // Set before Complete runs, so that a completion that throws is not tried again.
                m_valueCompleted = true;
                m_kind->Complete(io_target);
            }
        }

        // Gives the limit in bytes that AddConvertedBytes or the bounded whole-value check
        // applies. Outside character types the declared length is already in bytes, and a length
        // of 0 means no limit.
        uint64_t PushedParamConverter::GetMaxBytesAfterConversionForPushedParam(PushParamSource& in_source)
        {
            Support::SqlTypeMetadata* metadata = in_source.GetMetadata();
            uint64_t const length = metadata->GetLengthOrIntervalPrecision();
            if (!metadata->IsAnyCharacterType())
            {
                return (0 == length) ? NO_BYTE_LIMIT : length;
            }
            uint64_t const unit = std::max<uint64_t>(1, EncodingInfo::GetNumBytesInCodeUnit(metadata->GetEncoding()));
            // Column lengths of text count characters: 100 of them with two-byte units give 200
            // bytes. Dividing the maximum by the unit tests for overflow without causing one.
            if ((0 != length) && (length <= NO_BYTE_LIMIT / unit))
            {
                return length * unit;
            }
            // Length 0 or an overflow gives the largest whole number of code units instead: with
            // two-byte units, the maximum minus 1, so the limit does not fall inside a unit.
            return (1 == unit) ? NO_BYTE_LIMIT : NO_BYTE_LIMIT - (NO_BYTE_LIMIT % unit);
        }

        Support::SqlCData* PushedParamConverter::CreateOrReuseCData(uint16_t in_parameter)
        {
            AppDescriptor* apd = m_statement.GetAPD();
            AppDescriptorRecord* record = apd->GetRecordIfAny(in_parameter);
            // The record exists because OnNewPushedParam calls PositionRecord first, and that
            // raises an error for an unbound parameter.
            KD_ASSERT(nullptr != record);
            // Parameter numbers start at 1, slots at 0. The slot's object is separate from the
            // descriptor's C data, so a kind can move its data pointer through a piece without
            // touching the application's binding.
            Support::AutoPtr<Support::SqlCData>& slot = m_cData[in_parameter - 1];
            Support::SqlCTypeMetadata const* bound = record->GetCData()->GetMetadata();
            // An object is reused only for the same C type; otherwise it goes back to the pool
            // before another is taken.
            if (slot.IsNull() || (slot->GetMetadata()->GetCType() != bound->GetCType()))
            {
                if (!slot.IsNull())
                {
                    m_cDataPool->Release(slot);
                }
                slot = m_cDataPool->Get(record->GetCType());
            }
            Support::SqlCTypeMetadata* metadata = slot->GetMetadata();
            // Copied on reuse too, because a new binding with the same C type can still differ in
            // precision, scale, length or encoding.
            metadata->SetLengthOrIntervalPrecision(bound->GetLengthOrIntervalPrecision());
            metadata->SetPrecision(bound->GetPrecision());
            metadata->SetScale(bound->GetScale());
            metadata->SetEncoding(bound->GetEncoding());
            metadata->SetOctetLength(bound->GetOctetLength());
            return slot.Get();
        }

        PushParamSource* PushedParamConverter::GetOrMakePushSource(uint16_t in_parameter)
        {
            // Made on first use and then kept, so later rows of this parameter write into the same
            // source and its SqlData.
            std::unique_ptr<PushParamSource>& slot = m_pushSources[in_parameter - 1];
            if (!slot)
            {
                ImplParamDescriptorRecord* record = m_statement.GetIPD()->GetRecordIfAny(in_parameter);
                if (nullptr == record)
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("DescRecNotFound"));
                }
                slot.reset(new PushParamSource(record));
            }
            return slot.get();
        }

        Support::IWStreamConverter* PushedParamConverter::GetStreamConverter(EncodingType in_source,
                                                                             EncodingType in_target)
        {
            // The key is ordered, so UTF-8 to UTF-16 and the reverse have separate converters.
            // Parameters with the same pair share one, which works because only one kind is active
            // at a time.
            std::unique_ptr<Support::IWStreamConverter>& slot =
                m_streamConverters[std::make_pair(in_source, in_target)];
            if (!slot)
            {
                Support::Platform* platform = Support::Platform::s_platform;
                KD_ASSERT(nullptr != platform);
                slot.reset(
                    platform->GetWStreamConverterFactory()->MakeNewWStreamConverter(in_source, in_target, false));
            }
            return slot.get();
        }

        void PushedParamConverter::OnNewPushedParam(PushedParamCoord const& in_coord, ParameterSets const& in_sets,
                                                    bool in_discard)
        {
            uint16_t const parameter = in_coord.ParameterNumber;
            // Holds only after SetNumParams has been called with a count that covers this
            // parameter; the slot lookups below rely on it.
            KD_ASSERT((0 < parameter) && (parameter <= m_pushSources.size()));

            // The types are not looked at again here: the kind chosen for the first row serves
            // each following one until another parameter comes or Deactivate or SetNumParams drops
            // it.
            if (m_kind && (m_context.parameterNumber == parameter))
            {
                // The next row of the same parameter: the kind stays and starts over.
                m_kind->Restart();
                m_state = STATE_READY;
                m_deliveries = 0;
                m_valueCompleted = false;
                m_context.parameterSet = in_coord.ParameterSet;
                m_context.discard = in_discard;
                // Called for its effect on the record, which must point at the new row; the result
                // is not needed because the kind is already chosen.
                PositionRecord(in_coord, in_sets);
                return;
            }

            Deactivate();
            try
            {
                PushParamSource* source = GetOrMakePushSource(parameter);
                m_context.source = source;
                m_context.parameterSet = in_coord.ParameterSet;
                m_context.parameterNumber = parameter;
                m_context.discard = in_discard;

                // Also proves that the parameter is bound, before its C type and metadata are
                // read.
                AppDescriptorRecord* record = PositionRecord(in_coord, in_sets);
                Support::SqlCTypeMetadata const* cMetadata = record->GetCData()->GetMetadata();
                Support::SqlTypeMetadata* sqlMetadata = source->GetMetadata();
                int16_t const cType = record->GetCType();
                // Refused before any data is taken, so the branches below only choose among
                // supported conversions.
                if (!m_typeInfo->CanConvertCToSql(cType, sqlMetadata->GetSqlType()))
                {
                    ThrowParamError(Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, Support::ODBC_ERROR,
                                    "DataConvNotSupported", in_coord.ParameterSet, parameter);
                }

                bool const sqlIsText = sqlMetadata->IsAnyCharacterType();
                bool const sqlIsBinary = sqlMetadata->IsBinaryType();
                // SQL_C_DEFAULT counts as text when the SQL type is text, so such a parameter
                // streams instead of being converted as a whole value.
                bool const textSource = cMetadata->IsAnyCharacterType() || ((SQL_C_DEFAULT == cType) && sqlIsText);
                EncodingType const cEncoding = cMetadata->GetEncoding();
                EncodingType const sqlEncoding = sqlMetadata->GetEncoding();

                // Binary C data goes unchanged into binary and text columns alike, with no text
                // check. The column's byte length is the limit, and an SQL_NTS length ends at a
                // single zero byte.
                if ((SQL_C_BINARY == cType) && (sqlIsBinary || sqlIsText))
                {
                    m_kind.reset(new StreamingCopier(*this, GetMaxBytesAfterConversionForPushedParam(*source),
                                                     Support::ENC_US_ASCII));
                }
                else if (textSource && sqlIsText &&
                         ((cEncoding == sqlEncoding) ||
                          ((Support::ENC_US_ASCII == cEncoding) && EncodingInfo::IsAsciiCompatible(sqlEncoding))))
                {
                    // Text in pieces is taken as the whole value is: the column size describes the
                    // parameter (DBD::ODBC gives what SQLDescribeParam said, 8190 for text) and is
                    // no limit; the server refuses what does not fit its column.
                    EncodingType const nts =
                        ((SQL_C_DEFAULT == cType) && sqlIsBinary) ? Support::ENC_US_ASCII : sqlEncoding;
                    // No conversion is needed when both encodings agree, or when ASCII goes into
                    // an encoding that contains it, such as UTF-8: the letter A is the byte 0x41
                    // in both.
                    m_kind.reset(new StreamingCopier(*this, NO_BYTE_LIMIT, nts));
                    // A plain copy would not notice malformed text by itself, so the check has to
                    // be asked for, in the encoding the application sends.
                    m_kind->CheckTextOf(cEncoding);
                }
                else if (textSource && sqlIsBinary)
                {
                    // The limit counts bytes after conversion: a binary column of length 4 takes 8
                    // characters.
                    m_kind.reset(new StringToBinaryConverter(*this, GetMaxBytesAfterConversionForPushedParam(*source),
                                                             *CreateOrReuseCData(parameter), m_valueConverter,
                                                             cEncoding));
                }
                else if (textSource && sqlIsText)
                {
                    // No limit either, as above.
                    m_kind.reset(new StreamingStringConverter(*this, NO_BYTE_LIMIT, cEncoding, sqlEncoding,
                                                              *GetStreamConverter(cEncoding, sqlEncoding)));
                    m_kind->CheckTextOf(cEncoding);
                }
                else if (!sqlIsText && !sqlIsBinary)
                {
                    // Numbers, dates and the like need their whole value at once. The value
                    // converter judges whether it fits, so no byte limit is set.
                    m_kind.reset(new WholeValueConverter(*this, *CreateOrReuseCData(parameter), m_valueConverter, false,
                                                         NO_BYTE_LIMIT));
                }
                else
                {
                    // What remains is mainly a non-text C type going into a text or binary column.
                    // An integer 12345 written as one-byte text takes 5 bytes and is refused by a
                    // column of length 4.
                    m_kind.reset(new WholeValueConverter(*this, *CreateOrReuseCData(parameter), m_valueConverter, true,
                                                         GetMaxBytesAfterConversionForPushedParam(*source)));
                }
                m_state = STATE_READY;
            }
            catch (...)
            {
                // The context may be filled in while no kind exists yet; resetting it keeps a
                // failed parameter from looking half active.
                Deactivate();
                throw;
            }
        }

        // Moves the application's record to the row of this parameter set. Bind type and bind
        // offset are read at each call, so changed values apply from the next row on.
        AppDescriptorRecord* PushedParamConverter::PositionRecord(PushedParamCoord const& in_coord,
                                                                  ParameterSets const& in_sets)
        {
            AppDescriptor* apd = m_statement.GetAPD();
            AppDescriptorRecord* record = apd->GetRecordIfAny(in_coord.ParameterNumber);
            if (nullptr == record)
            {
                KDRAISE(ErrorException, Support::DIAG_WRONG_COUNT_FIELD, Support::ODBC_ERROR,
                        kadro_wstring("DescRecNotSeq"));
            }
            // The executor's parameter sets and the application's rows are numbered separately, so
            // the set number is mapped first. The mapped row starts at 1.
            int64_t const row =
                in_sets.MapDAZIParameterSetToApplicationParameterSet(static_cast<int64_t>(in_coord.ParameterSet));
            KD_ASSERT(row > 0);
            record->SetOffset(apd->GetHeader().GetBindType(), apd->GetBindOffsetValue(), static_cast<uint64_t>(row));
            return record;
        }

        void PushedParamConverter::PutData(void* in_data, int64_t in_lengthOrIndicator, ConversionTarget& io_target)
        {
            // Data can only follow an OnNewPushedParam that succeeded; after a failure or a
            // Deactivate there is no kind to take it.
            if (!m_kind)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("NoDataAtExecParameter"));
            }
            bool const streaming = m_kind->IsStreaming();
            switch (m_state)
            {
            case STATE_READY:
                // A default is passed on as a null pointer, which sets it apart from a NULL value,
                // delivered as an SqlData with its null flag set. It closes the value, since no
                // piece can be joined to it.
                if (SQL_DEFAULT_PARAM == in_lengthOrIndicator)
                {
                    if (!m_context.discard)
                    {
                        io_target.Process(nullptr);
                        ++m_deliveries;
                    }
                    m_state = STATE_CLOSED;
                    return;
                }
                // The state changes only after this returns, so a first piece that throws leaves
                // the value ready, as if none had come.
                m_kind->PutData(in_data, in_lengthOrIndicator, io_target);
                if (streaming)
                {
                    // SQL_NULL_DATA is a complete value and closes it; any other first piece
                    // leaves it open for more.
                    m_state = (SQL_NULL_DATA == in_lengthOrIndicator) ? STATE_CLOSED : STATE_RECEIVING;
                }
                else
                {
                    m_state = STATE_CLOSED;
                }
                return;
            case STATE_RECEIVING:
                // A value that has begun cannot turn into NULL or a default. A null pointer is
                // refused here even with length 0, which as a first piece would have meant NULL.
                if ((SQL_NULL_DATA == in_lengthOrIndicator) || (SQL_DEFAULT_PARAM == in_lengthOrIndicator) ||
                    (nullptr == in_data))
                {
                    ThrowParamError(Support::DIAG_NULL_CONCAT, Support::ODBC_ERROR,
                                    "SendConcatDataForDefaultOrNullParam", m_context.parameterSet,
                                    m_context.parameterNumber);
                }
                m_kind->PutData(in_data, in_lengthOrIndicator, io_target);
                return;
            case STATE_CLOSED:
                // A streaming value is closed only by NULL or a default, so anything more would be
                // joined to one of those.
                if (streaming)
                {
                    ThrowParamError(Support::DIAG_NULL_CONCAT, Support::ODBC_ERROR,
                                    "SendConcatDataForDefaultOrNullParam", m_context.parameterSet,
                                    m_context.parameterNumber);
                }
                // For a whole-value kind the second piece is itself the error. It is raised ahead
                // of a refusal the kind may still hold, which only CompleteValue brings out.
                ThrowParamError(Support::DIAG_NON_CHAR_NON_BINARY_SENT_IN_PIECES, Support::ODBC_ERROR,
                                "SendNonCharBinaryConcatData", m_context.parameterSet, m_context.parameterNumber);
            }
        }
    }
}
