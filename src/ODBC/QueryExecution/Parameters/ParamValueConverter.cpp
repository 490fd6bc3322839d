// One input parameter value from the application's C buffer into its source's SQL value: the
// ODBC length and indicator words, the source length, the room the SQL value needs, and the
// parameter's C-to-SQL converter.

#include "QueryExecution/Parameters/ParamValueConverter.h"

#include "Connection/Connection.h"
#include "DAZ/IConnection.h"
#include "DAZ/IQueryExecutor.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Parameters/DataParamSource.h"
#include "Statement/Statement.h"
#include "Support/AutoPtr.h"
#include "Support/ConversionUtilities.h"
#include "Support/DiagState.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/TextValidator.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Utilities/ApplicationLength.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Kadro
{
    namespace ODBC
    {
        using Support::ErrorException;
        using Support::kadro_wstring;

        // The listener, factories and type information are borrowed from the statement and its
        // connection, so both must outlive this object; only the converters are owned. in_executor
        // may be null, and then the column size always limits.
        ParamValueConverter::ParamValueConverter(Statement& in_statement, DAZ::IQueryExecutor* in_executor) :
            m_listener(&in_statement.GetDiagManager()),
            m_factory(in_statement.GetParentConnection()->GetDAZConnection()->GetSqlConverterFactory()),
            m_dataFactory(in_statement.GetParentConnection()->GetDAZConnection()->GetSqlDataFactory()),
            m_typeInfo(in_statement.GetParentConnection()->GetDAZConnection()->GetTypeConversionInfo()),
            m_executor(in_executor)
        {
        }

        // Takes a non-const reference because it empties its source: the converters change owner,
        // while the borrowed pointers are shared by both objects.
        ParamValueConverter::ParamValueConverter(ParamValueConverter& in_other) :
            m_converters(std::move(in_other.m_converters)), m_listener(in_other.m_listener),
            m_factory(in_other.m_factory), m_dataFactory(in_other.m_dataFactory), m_typeInfo(in_other.m_typeInfo),
            m_executor(in_other.m_executor)
        {
            // The vector holds raw owning pointers. If the source kept them, both destructors
            // would delete the same converters.
            in_other.m_converters.clear();
        }

        ParamValueConverter::~ParamValueConverter()
        {
            for (Support::ICToSqlConverter* converter : m_converters)
            {
                delete converter;
            }
        }

        // Keeps the slots and empties them, so GetConverter builds anew on the next use. This is
        // needed when a binding changes, because GetConverter looks only for a null slot and does
        // not compare types.
        void ParamValueConverter::Reset()
        {
            for (Support::ICToSqlConverter*& converter : m_converters)
            {
                delete converter;
                converter = nullptr;
            }
        }

        Support::ICToSqlConverter* ParamValueConverter::GetConverter(uint16_t in_paramNum, Support::SqlCData& in_cData,
                                                                     Support::SqlData& in_sqlData)
        {
            // Slots are created on demand and start as null. Asking for parameter 3 when one slot
            // exists grows the vector to three and leaves the second slot empty until that
            // parameter is used.
            if (m_converters.size() < in_paramNum)
            {
                m_converters.resize(in_paramNum, nullptr);
            }
            // Parameter numbers start at 1, so parameter 3 uses index 2, and a number of 0 is not
            // allowed. The slot is a reference, so assigning to it below stores the converter in
            // the vector.
            Support::ICToSqlConverter*& slot = m_converters[static_cast<size_t>(in_paramNum) - 1];
            if (nullptr == slot)
            {
                Support::SqlCTypeMetadata const* const cMeta = in_cData.GetMetadata();
                // SQL_C_DEFAULT counts as text here. That matters only when the SQL type is a
                // character type, since LimitsByColumnSize tests for that as well, and the ODBC
                // default C type for those is text.
                bool const textSource = cMeta->IsAnyCharacterType() || (SQL_C_DEFAULT == cMeta->GetCType());
                if (LimitsByColumnSize(in_paramNum, textSource, *in_sqlData.GetMetadata()))
                {
                    slot = m_factory->CreateNewCToSqlConverter(in_cData, in_sqlData, m_listener).Detach();
                }
                else
                {
                    // A converter takes the column's capacity from the value it is made for: made
                    // for one of no length, it holds the text to none. The parameter's own
                    // metadata (the application's binding) stays as it is.
                    Support::AutoPtr<Support::SqlTypeMetadata> open = in_sqlData.GetMetadata()->Clone();
                    open->SetLengthOrIntervalPrecision(0);
                    Support::AutoPtr<Support::SqlData> shape(m_dataFactory->CreateNewSqlData(open.Get()));
                    slot = m_factory->CreateNewCToSqlConverter(in_cData, *shape, m_listener).Detach();
                }
            }
            return slot;
        }

        // True unless all the conditions for lifting the limit hold: there is an executor, both
        // sides are text, and the executor says the column size does not limit this parameter. The
        // null test must stay first, since the last operand calls through the pointer.
        bool ParamValueConverter::LimitsByColumnSize(uint16_t in_paramNum, bool in_textSource,
                                                     Support::SqlTypeMetadata const& in_sqlMeta) const
        {
            // Text into text only: a number or a date written as text keeps the room it is bound
            // with, and bytes their column size.
            return (nullptr == m_executor) || !in_textSource || !in_sqlMeta.IsAnyCharacterType() ||
                   m_executor->LimitsByColumnSize(in_paramNum);
        }

        void ParamValueConverter::ThrowInvalidUseOfNullPointerException(int64_t in_paramSet, uint16_t in_paramNum)
        {
            KDTHROW(ErrorException(Support::DIAG_INVALID_NULL_PTR, Support::ODBC_ERROR,
                                   kadro_wstring("InvalidNullPointerInputParamConv"), in_paramSet, in_paramNum));
        }

        // Returns a byte count or SQL_NTS, which the caller must still resolve. With data present,
        // a missing length word means SQL_NTS, as does an explicit one.
        int64_t ParamValueConverter::GetLengthOfSourceData(void const* in_data, int64_t const* in_octetLength,
                                                           int64_t in_paramSet, uint16_t in_paramNum)
        {
            if ((nullptr != in_octetLength) && (SQL_NTS != ReadApplicationLength(in_octetLength)))
            {
                int64_t const length = ReadApplicationLength(in_octetLength);
                // A length of 0 is accepted even without data, while a positive one needs a
                // buffer. Other negative values, for example -7, fall through to the error, as
                // does SQL_NTS without data.
                if ((0 == length) || ((0 < length) && (nullptr != in_data)))
                {
                    return length;
                }
            }
            else if (nullptr != in_data)
            {
                return SQL_NTS;
            }
            KDTHROW(ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                                   kadro_wstring("InvalidStrOrBuffLen"), in_paramSet, in_paramNum));
        }

        namespace
        {
            bool IsTextCType(int16_t in_cType)
            {
                return (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType);
            }

            uint64_t MaxBytesAfterConversion(int64_t in_length, Support::EncodingType in_from,
                                             Support::EncodingType in_to)
            {
                return Support::EncodingInfo::GetMaxBytesAfterConversion(static_cast<uint64_t>(in_length), in_from,
                                                                         in_to);
            }

            /// Two hexadecimal digits make one byte.
            uint64_t HexBytes(int64_t in_length, Support::EncodingType in_cEncoding)
            {
                // In a two-byte encoding, 8 bytes are 4 digits and so 2 bytes: 8 / (2 * 2). The
                // division rounds down, so an unpaired digit adds no room.
                return static_cast<uint64_t>(in_length) /
                       (2 * static_cast<uint64_t>(Support::EncodingInfo::GetNumBytesInCodeUnit(in_cEncoding)));
            }
        }

        void ParamValueConverter::CheckText(unsigned char const* in_text, int64_t in_byteLength,
                                            Support::EncodingType in_encoding, int64_t in_paramSet,
                                            uint16_t in_paramNum)
        {
            // The length is in bytes, not characters, and must already be resolved: SQL_NTS is
            // negative and would turn into a huge size_t in this cast.
            Support::TextFault const fault =
                Support::TextValidator::Check(in_text, static_cast<size_t>(in_byteLength), in_encoding);
            if (Support::TextFault::NONE != fault.kind)
            {
                Support::TextValidator::Throw(fault, Support::SQLState(Support::DIAG_22018), in_paramSet, in_paramNum);
            }
        }

        // Returns false only for a data-at-execution parameter, whose value is still to come. True
        // means the source is settled, be it with a converted value, a NULL or the default marker.
        // Errors are thrown with the parameter set and number.
        bool ParamValueConverter::ConvertInputParamValue(int64_t const* in_octetLength, int64_t const* in_indicator,
                                                         Support::SqlCData& io_cData, int64_t in_paramSet,
                                                         uint16_t in_paramNum, DataParamSource& io_source)
        {
            Support::SqlData& sqlData = *io_source.GetSqlData();
            Support::SqlTypeMetadata* sqlMeta = sqlData.GetMetadata();
            Support::SqlCTypeMetadata* cMeta = io_cData.GetMetadata();
            unsigned char* const dataPtr = io_cData.GetDataPtr();

            bool isDefault = false;
            bool isDataAtExec = false;
            if (nullptr != in_octetLength)
            {
                int64_t const octetLength = ReadApplicationLength(in_octetLength);
                isDefault = (SQL_DEFAULT_PARAM == octetLength);
                // ODBC encodes a data-at-execution length n as -100 - n, so 50 arrives as -150.
                // Everything at or below the offset therefore counts, next to the plain
                // SQL_DATA_AT_EXEC value.
                isDataAtExec = (SQL_DATA_AT_EXEC == octetLength) || (octetLength <= SQL_LEN_DATA_AT_EXEC_OFFSET);
            }

            bool convertAsNull = false;
            if (nullptr != in_indicator)
            {
                // NULL takes precedence: once it is set here, the default and data-at-execution
                // flags worked out above are no longer looked at.
                if (SQL_NULL_DATA == ReadApplicationLength(in_indicator))
                {
                    convertAsNull = true;
                }
                else if (nullptr != dataPtr)
                {
                    io_cData.SetNull(false);
                }
                else
                {
                    // With an indicator but no buffer the parameter is sent as NULL, unless the
                    // length word says the value is the default or comes later; both of those are
                    // valid without a buffer.
                    convertAsNull = !isDefault && !isDataAtExec;
                    io_cData.SetNull(convertAsNull);
                }
            }
            else
            {
                // Without an indicator the application has no way to say NULL, so a missing buffer
                // ends in the null pointer error below, unless the parameter is a default or
                // data-at-execution one.
                io_cData.SetNull(false);
            }

            if (!convertAsNull)
            {
                // Both early returns must precede the use of the buffer: a default has no data,
                // and for data at execution the pointer is a token chosen by the application, not
                // an address to read.
                if (isDefault)
                {
                    io_source.SetInputDefault(true);
                    return true;
                }
                if (isDataAtExec)
                {
                    return false;
                }
                if (nullptr == dataPtr)
                {
                    ThrowInvalidUseOfNullPointerException(in_paramSet, in_paramNum);
                }

                unsigned char const* const address = dataPtr + io_cData.GetOffset();
                int16_t cType = cMeta->GetCType();
                // Despite the name this covers binary types too. It marks the SQL types whose
                // value needs its room worked out further down.
                bool const sqlIsText = sqlMeta->IsAnyCharacterType() || sqlMeta->IsBinaryType();
                bool fixedFromSql = false;
                int64_t sourceLength = 0;
                if (cMeta->IsAnyCharacterType() || cMeta->IsBinaryType())
                {
                    sourceLength = GetLengthOfSourceData(address, in_octetLength, in_paramSet, in_paramNum);
                }
                else if (SQL_C_DEFAULT == cType)
                {
                    // SQL_C_DEFAULT takes its real C type from the SQL type. Only the local cType
                    // is replaced; cMeta goes on reporting SQL_C_DEFAULT, so later tests on cType
                    // and on cMeta can differ.
                    int16_t const defaultCType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
                        Support::TypeConversionInfo::GetCDefaultType(sqlMeta->GetTDWType()));
                    if (sqlIsText || IsTextCType(defaultCType))
                    {
                        sourceLength = GetLengthOfSourceData(address, in_octetLength, in_paramSet, in_paramNum);
                        cType = defaultCType;
                    }
                    else
                    {
                        // The buffer is laid out like the SQL type itself, so the SQL value
                        // supplies the length, and the null-terminator, text check and capacity
                        // steps below are skipped.
                        fixedFromSql = true;
                        sourceLength = sqlData.GetLength();
                        if (sqlMeta->IsIntervalType())
                        {
                            // Only fields the application left at their defaults are filled in
                            // from the SQL type; explicit descriptor settings are kept. Scale has
                            // no test of its own and follows the precision.
                            if (cMeta->IsLengthOrIntervalPrecisionDefault())
                            {
                                cMeta->SetLengthOrIntervalPrecision(sqlMeta->GetLengthOrIntervalPrecision());
                            }
                            if (cMeta->IsPrecisionDefault())
                            {
                                cMeta->SetPrecision(sqlMeta->GetPrecision());
                                cMeta->SetScale(sqlMeta->GetScale());
                            }
                        }
                        io_cData.SetLength(sourceLength);
                    }
                }
                else
                {
                    // A fixed-size C type has its size from its type, so the length word is not
                    // used as a length here.
                    sourceLength = static_cast<int64_t>(cMeta->GetOctetLength());
                }

                if (!fixedFromSql)
                {
                    // The marker has to become a real byte count before SetLength, the text check
                    // and the capacity arithmetic, none of which could use a negative number.
                    if (SQL_NTS == sourceLength)
                    {
                        if (IsTextCType(cType))
                        {
                            sourceLength =
                                Support::EncodingInfo::GetNullTerminatedStringLength(address, cMeta->GetEncoding());
                        }
                        else if (SQL_C_BINARY == cType)
                        {
                            // For binary data the first zero byte ends the value, so a buffer with
                            // zeros inside needs an explicit length.
                            sourceLength = static_cast<int64_t>(std::strlen(reinterpret_cast<char const*>(address)));
                        }
                        else
                        {
                            KDTHROW(ODBCInternalException(kadro_wstring("DataConvError")));
                        }
                    }
                    io_cData.SetLength(sourceLength);
                    // Checked before the SQL value is sized or converted, so malformed text stops
                    // here with 22018 and the parameter's position.
                    if (IsTextCType(cType))
                    {
                        CheckText(address, sourceLength, cMeta->GetEncoding(), in_paramSet, in_paramNum);
                    }

                    if (sqlIsText)
                    {
                        // A column size the server judges for itself limits nothing here.
                        uint64_t const columnSize = LimitsByColumnSize(in_paramNum, IsTextCType(cType), *sqlMeta)
                                                        ? sqlMeta->GetLengthOrIntervalPrecision()
                                                        : 0;
                        Support::EncodingType const cEncoding = cMeta->GetEncoding();
                        Support::EncodingType const sqlEncoding = sqlMeta->GetEncoding();
                        bool const toBinary = sqlMeta->IsBinaryType();
                        uint64_t capacity = 0;
                        // With no limiting column size, the source decides the room: binary data
                        // needs as many bytes as it has.
                        if ((0 == columnSize) && cMeta->IsBinaryType())
                        {
                            capacity = static_cast<uint64_t>(sourceLength);
                        }
                        else if ((0 == columnSize) && cMeta->IsAnyCharacterType())
                        {
                            // Text bound for a binary column is read as hex digits, two to a byte.
                            // Text for a text column gets the upper bound for the change of
                            // encoding, since the exact size is not known before converting.
                            capacity = toBinary ? HexBytes(sourceLength, cEncoding)
                                                : MaxBytesAfterConversion(sourceLength, cEncoding, sqlEncoding);
                        }
                        else
                        {
                            uint64_t room = columnSize;
                            // The column size counts code units for wide types, so 10 in a
                            // two-byte encoding becomes 20 bytes. For other types it is already
                            // used as bytes.
                            if (sqlMeta->IsWideCharacterType())
                            {
                                room *= Support::EncodingInfo::GetNumBytesInCodeUnit(sqlEncoding);
                            }
                            // The smaller of the two bounds is enough: with room for 10 bytes, six
                            // single-byte hex digits need only 3, while thirty would need 15 and
                            // are held to 10.
                            if (IsTextCType(cType))
                            {
                                capacity =
                                    toBinary
                                        ? std::min(room, HexBytes(sourceLength, cEncoding))
                                        : std::min(room, MaxBytesAfterConversion(sourceLength, cEncoding, sqlEncoding));
                            }
                            else if (SQL_C_BINARY == cType)
                            {
                                capacity = std::min(room, static_cast<uint64_t>(sourceLength));
                            }
                            else
                            {
                                // A number or date written as text has a source size that says
                                // nothing about the length of its text, so it gets the full column
                                // room.
                                capacity = room;
                            }
                        }
                        // The SQL value's length has 32 bits. Cast unchecked, a capacity of
                        // 4294967297 would become 1, far too small for the data, so it is treated
                        // as a failed allocation.
                        if (capacity > UINT32_MAX)
                        {
                            KD_TRACE(1, "destCapacity=%zu", static_cast<size_t>(capacity));
                            KDRAISE(std::bad_alloc);
                        }
                        sqlData.SetLength(static_cast<uint32_t>(capacity));
                    }
                }
            }
            else
            {
                // The length is zeroed so that none from an earlier value remains. NULL still goes
                // through the converter below; this method does not mark the SQL value itself.
                io_cData.SetNull(true);
                io_cData.SetLength(0);
            }

            // Fetched only now because a new converter is made from these two values, whose
            // lengths and interval fields were settled above.
            Support::ICToSqlConverter* converter = GetConverter(in_paramNum, io_cData, sqlData);
            Support::AutoPtr<Support::ConversionResult> result = converter->Convert(io_cData, sqlData);
            // No result means there is nothing to report. Otherwise Detach gives up ownership, and
            // CheckConversionResult gets the result along with the listener and the parameter's
            // position.
            if (result.Get())
            {
                Support::ConversionUtilities::CheckConversionResult(m_listener, result.Detach(),
                                                                    static_cast<short>(in_paramNum), in_paramSet);
            }
            return true;
        }
    }
}
