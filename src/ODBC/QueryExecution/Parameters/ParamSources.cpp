// The parameter sources: the data store's view of the IPD records while it describes the
// parameters, while it executes, and while it receives data-at-execution values.

#include "QueryExecution/Parameters/AutoPopulateParamSource.h"
#include "QueryExecution/Parameters/DataParamSource.h"
#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "QueryExecution/Parameters/ImplParamSource.h"
#include "QueryExecution/Parameters/PushParamSource.h"

#include "DAZ/CallbackException.h"
#include "DAZ/IConnection.h"
#include "Descriptor/DescriptorRecord.h"
#include "Support/AttributeData.h"
#include "Support/DiagState.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <typeinfo>

namespace Kadro
{
    namespace ODBC
    {
        using DAZ::BadStateException;
        using DAZ::CallbackException;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // Checks the range before the cast, so that a large length is reported and not
            // wrapped: 4294967295 passes, 4294967296 throws. The caller hands in its own name and
            // __LINE__, so the error points at the getter and not at this helper.
            uint32_t NarrowToUInt32(uint64_t in_value, char const* in_function, int in_line)
            {
                if (in_value > UINT32_MAX)
                {
                    Support::Impl::ThrowNumberCastException(
                        in_function, in_line, std::to_string(in_value).c_str(), typeid(unsigned long long).name(),
                        typeid(unsigned int).name(), __FILE__, "due to being outside the bound of the new type.");
                }
                return static_cast<uint32_t>(in_value);
            }

            /// Whatever the record raised, passed on as a callback error with its diagnostic and
            /// cell, so that the data store sees HY000.
            [[noreturn]] void RethrowAsCallback()
            {
                // This reads the exception in flight, so it may be called only from inside a catch
                // block. Being noreturn, it lets the catch blocks of value-returning getters end
                // without a return.
                ErrorException const error = ErrorException::GetCurrentExceptionAsErrorException(Support::ODBC_ERROR);
                KDRAISE(CallbackException, error.GetDiagnostic(), error.GetRowNumber(), error.GetColumnNumber());
            }

            // T must have the width of the field it reads, because only its address and size are
            // handed to GetField: int16_t for SQL_DESC_NULLABLE, int32_t for
            // SQL_DESC_CASE_SENSITIVE.
            template <class T>
            T ReadField(ImplParamDescriptorRecord const& in_record, int16_t in_fieldId)
            {
                T value = 0;
                in_record.GetField(nullptr, in_fieldId, &value, sizeof(T), nullptr, false);
                return value;
            }

            // The ODBC value as the record holds it, for comparison with the SQL_PARAM_ constants.
            // It is neither range-checked nor mapped, and errors from the record pass through
            // untranslated; GetParameterType is the variant that does all three.
            int16_t RawParameterType(ImplParamDescriptorRecord const& in_record)
            {
                return ReadField<int16_t>(in_record, SQL_DESC_PARAMETER_TYPE);
            }

            // Every attribute setter of DataParamSource ends here, and the execute and push
            // sources inherit them. The value in m_data is created from the record's metadata, so
            // a type or length changed at this stage would no longer match it.
            [[noreturn]] void RefuseDuringPushData()
            {
                KDTHROW(BadStateException(Support::ODBC_ERROR, kadro_wstring("CannotSetParmSrcAttrDuringPushData"), -1,
                                          -1));
            }

            // While parameters are being described there is no SqlData behind the source, so
            // requests for a value, its NULL state or its default state have nothing to answer
            // from.
            [[noreturn]] void RefuseDuringPopulate()
            {
                KDTHROW(
                    BadStateException(Support::ODBC_ERROR, kadro_wstring("CannotQueryParmSrcDuringPopulate"), -1, -1));
            }
        }

        // ImplParamSource

        ImplParamSource::ImplParamSource(ImplParamDescriptorRecord* in_record, bool in_useCopy) :
            m_record(in_record), m_ownedCopy(nullptr), m_bindingChanged(in_record->HasBindingChanged())
        {
            // m_bindingChanged was read from the caller's record in the initializer list, so
            // clearing a record's flag later does not alter what this source reports. With a copy,
            // m_record is redirected, and the getters below read the copy from then on.
            if (in_useCopy)
            {
                m_ownedCopy = new ImplParamDescriptorRecord(*in_record);
                m_record = m_ownedCopy;
                // Only the copy's flag is touched. The flag on the caller's record stays as it
                // was, and ExecuteParamSource's constructor decides whether to clear that one.
                if (SQL_PARAM_INPUT_OUTPUT != RawParameterType(*m_ownedCopy))
                {
                    m_ownedCopy->SetBindingChanged(false);
                }
            }
        }

        ImplParamSource::~ImplParamSource()
        {
            // Null when the source works directly on the caller's record, which is borrowed and
            // not deleted here; deleting null does nothing.
            delete m_ownedCopy;
        }

        int32_t ImplParamSource::GetIntervalPrecision() const
        {
            // Length and interval precision share one metadata field, so GetLength reads the same
            // number but checks it against another limit: 3000000000 throws here, above
            // 2147483647, yet passes GetLength.
            uint64_t const value = m_record->GetMetadata()->GetLengthOrIntervalPrecision();
            if (value > static_cast<uint64_t>(INT32_MAX))
            {
                Support::Impl::ThrowNumberCastException("GetIntervalPrecision", __LINE__, std::to_string(value).c_str(),
                                                        typeid(unsigned long long).name(), typeid(int).name(), __FILE__,
                                                        "due to being outside the bound of the new type.");
            }
            return static_cast<int32_t>(value);
        }

        uint32_t ImplParamSource::GetLength() const
        {
            return NarrowToUInt32(m_record->GetMetadata()->GetLengthOrIntervalPrecision(), "GetLength", __LINE__);
        }

        uint32_t ImplParamSource::GetOctetLength() const
        {
            Support::SqlTypeMetadata const* metadata = m_record->GetMetadata();
            // The column length is range-checked for every type, even those that take their octet
            // length from the metadata further down. Holding the result in 64 bits is what lets
            // the wide case multiply without wrapping.
            uint64_t const length =
                NarrowToUInt32(metadata->GetLengthOrIntervalPrecision(), "GetOctetLength", __LINE__);
            // Wide text takes two bytes for each unit of length: 100 gives 200. A length of
            // 3000000000 passes the first check, but its double, 6000000000, throws.
            if (metadata->IsWideCharacterType())
            {
                // Doubled in 64 bits: a wrapped 32-bit length would understate the buffer.
                return NarrowToUInt32(length * 2, "GetOctetLength", __LINE__);
            }
            // For these types the column length is itself taken as the byte count, and the octet
            // length stored in the metadata is not consulted.
            if (metadata->IsCharacterType() || metadata->IsBinaryType())
            {
                return static_cast<uint32_t>(length);
            }
            // For the remaining types the column length is no byte count, so the metadata's own
            // octet length is used, under the same 32-bit check.
            return NarrowToUInt32(metadata->GetOctetLength(), "GetOctetLength", __LINE__);
        }

        kadro_wstring ImplParamSource::GetName() const
        {
            return m_record->GetName();
        }

        int32_t ImplParamSource::GetNumPrecRadix() const
        {
            return m_record->GetMetadata()->GetNumPrecRadix();
        }

        int16_t ImplParamSource::GetPrecision() const
        {
            return m_record->GetMetadata()->GetPrecision();
        }

        int16_t ImplParamSource::GetScale() const
        {
            return m_record->GetMetadata()->GetScale();
        }

        Support::EncodingType ImplParamSource::GetEncoding() const
        {
            return m_record->GetMetadata()->GetEncoding();
        }

        int16_t ImplParamSource::GetSqlType() const
        {
            return m_record->GetMetadata()->GetSqlType();
        }

        int16_t ImplParamSource::GetDataSourceType() const
        {
            return m_record->GetMetadata()->GetDataSourceType();
        }

        bool ImplParamSource::IsUnsigned() const
        {
            return m_record->GetMetadata()->IsUnsigned();
        }

        Support::SqlTypeMetadata* ImplParamSource::GetMetadata() const
        {
            return m_record->GetMetadata();
        }

        uint16_t ImplParamSource::GetParameterNumber() const
        {
            return m_record->GetRecordNumber();
        }

        bool ImplParamSource::HasBindingChanged() const
        {
            // The answer is the one captured at construction or at the last
            // ExecuteParamSource::Restart. It is not the record's live flag, which sources clear
            // once they have taken it.
            return m_bindingChanged;
        }

        DAZ::DAZParameterType ImplParamSource::GetParameterType() const
        {
            // The switch sits inside the try as well, so an unknown type and a failed field read
            // leave by the same route, through RethrowAsCallback.
            try
            {
                int16_t const value = RawParameterType(*m_record);
                switch (value)
                {
                case SQL_PARAM_INPUT:
                    return DAZ::DAZ_PARAM_INPUT;
                case SQL_PARAM_INPUT_OUTPUT:
                    return DAZ::DAZ_PARAM_INPUT_OUTPUT;
                // DAZ_PARAM_RETURN_VALUE is not among the results: SetParameterType stores it as
                // SQL_PARAM_OUTPUT, so a return value reads back as a plain output parameter.
                case SQL_PARAM_OUTPUT:
                    return DAZ::DAZ_PARAM_OUTPUT;
                default:
                    KDTHROW(CallbackException(Support::ODBC_ERROR, kadro_wstring("InvalidParameterType"), -1, -1));
                }
            }
            catch (...)
            {
                RethrowAsCallback();
            }
        }

        DAZ::DAZNullable ImplParamSource::IsNullable() const
        {
            try
            {
                int16_t const value = ReadField<int16_t>(*m_record, SQL_DESC_NULLABLE);
                switch (value)
                {
                case SQL_NO_NULLS:
                    return DAZ::DAZ_NO_NULLS;
                case SQL_NULLABLE:
                    return DAZ::DAZ_NULLABLE;
                case SQL_NULLABLE_UNKNOWN:
                    return DAZ::DAZ_NULLABLE_UNKNOWN;
                // Stricter than SetNullable, which turns any value it does not know into
                // SQL_NULLABLE_UNKNOWN; a stored value outside the three constants is an error
                // here.
                default:
                    KDTHROW(CallbackException(Support::ODBC_ERROR, kadro_wstring("DescFieldNotRecg"), -1, -1));
                }
            }
            catch (...)
            {
                RethrowAsCallback();
            }
        }

        bool ImplParamSource::IsCaseSensitive() const
        {
            try
            {
                int32_t const value = ReadField<int32_t>(*m_record, SQL_DESC_CASE_SENSITIVE);
                // The field is a 32-bit integer used as a boolean. A stray value such as 2 raises
                // an error and is not taken for true.
                if ((0 != value) && (1 != value))
                {
                    KDTHROW(CallbackException(Support::ODBC_ERROR, kadro_wstring("DescFieldNotRecg"), -1, -1));
                }
                return 1 == value;
            }
            catch (...)
            {
                RethrowAsCallback();
            }
        }

        bool ImplParamSource::IsUnnamed() const
        {
            try
            {
                int16_t const value = ReadField<int16_t>(*m_record, SQL_DESC_UNNAMED);
                // The ODBC constants run against intuition: SQL_NAMED is 0 and SQL_UNNAMED is 1. A
                // parameter that has a name therefore yields false, and any third value is
                // refused.
                if ((SQL_NAMED != value) && (SQL_UNNAMED != value))
                {
                    KDTHROW(CallbackException(Support::ODBC_ERROR, kadro_wstring("DescFieldNotRecg"), -1, -1));
                }
                return SQL_UNNAMED == value;
            }
            catch (...)
            {
                RethrowAsCallback();
            }
        }

        // AutoPopulateParamSource

        namespace
        {
            // The length indicator follows from the size of T: four bytes are announced as
            // SQL_IS_INTEGER, anything else as SQL_IS_SMALLINT, so T must be a 32-bit or 16-bit
            // integer. Callers spell T out because a conditional such as the one in SetUnsigned
            // has type int, and deduction would then announce a 16-bit field as a 32-bit one.
            template <class T>
            void WriteField(ImplParamDescriptorRecord& in_record, int16_t in_fieldId, T in_value)
            {
                try
                {
                    in_record.SetField(in_fieldId, &in_value, (4 == sizeof(T)) ? SQL_IS_INTEGER : SQL_IS_SMALLINT);
                }
                catch (...)
                {
                    RethrowAsCallback();
                }
            }
        }

        // Works on the caller's record and not on a copy, so what the data store sets through this
        // source is what later sources made from the same record will see.
        AutoPopulateParamSource::AutoPopulateParamSource(ImplParamDescriptorRecord* in_record) :
            ImplParamSource(in_record, false)
        {
            // The base constructor has already saved the flag, so clearing it marks the change as
            // taken while HasBindingChanged on this source still reports it.
            in_record->SetBindingChanged(false);
            // The data store writes the record's metadata directly.
            in_record->ForgetBindShape();
        }

        AutoPopulateParamSource::~AutoPopulateParamSource() {}

        void AutoPopulateParamSource::SetCaseSensitive(bool in_caseSensitive)
        {
            WriteField<int32_t>(*m_record, SQL_DESC_CASE_SENSITIVE, in_caseSensitive ? 1 : 0);
        }

        void AutoPopulateParamSource::SetIntervalPrecision(int32_t in_precision)
        {
            // This is the field SetLength writes too, so if both are called for one parameter, the
            // later call wins.
            m_record->GetMetadata()->SetLengthOrIntervalPrecision(static_cast<uint64_t>(in_precision));
        }

        void AutoPopulateParamSource::SetLength(uint32_t in_length)
        {
            // The type tests and the encoding below are read at the moment of the call, so the SQL
            // type and the encoding have to be set before the length for the octet length to come
            // out right.
            Support::SqlTypeMetadata* metadata = m_record->GetMetadata();
            metadata->SetLengthOrIntervalPrecision(in_length);
            if (metadata->IsBinaryType())
            {
                metadata->SetOctetLength(in_length);
            }
            else if (metadata->IsAnyCharacterType())
            {
                // Bytes are code units times the size of a unit: length 50 in a two-byte encoding
                // gives 100. The cast comes before the multiplication, so 3000000000 times 2 does
                // not wrap at 32 bits. A type that is neither binary nor text keeps the octet
                // length it had.
                metadata->SetOctetLength(static_cast<uint64_t>(in_length) *
                                         Support::EncodingInfo::GetNumBytesInCodeUnit(metadata->GetEncoding()));
            }
        }

        void AutoPopulateParamSource::SetName(kadro_wstring const& in_name)
        {
            m_record->SetName(in_name);
        }

        void AutoPopulateParamSource::SetParameterType(DAZ::DAZParameterType in_type)
        {
            int16_t value = 0;
            switch (in_type)
            {
            case DAZ::DAZ_PARAM_INPUT:
                value = SQL_PARAM_INPUT;
                break;
            case DAZ::DAZ_PARAM_INPUT_OUTPUT:
                value = SQL_PARAM_INPUT_OUTPUT;
                break;
            case DAZ::DAZ_PARAM_OUTPUT:
            case DAZ::DAZ_PARAM_RETURN_VALUE:
                // A return value is written back like an output parameter.
                value = SQL_PARAM_OUTPUT;
                break;
            // Thrown outside any try block: the exception is already the callback kind, so it
            // needs no translation. Nothing has been written to the record at this point.
            default:
                KDTHROW(CallbackException(Support::ODBC_ERROR, kadro_wstring("InvalidParameterType"), -1, -1));
            }
            WriteField<int16_t>(*m_record, SQL_DESC_PARAMETER_TYPE, value);
        }

        void AutoPopulateParamSource::SetPrecision(int16_t in_precision)
        {
            // Precision, scale and encoding go straight to the metadata and bypass WriteField, so
            // an error raised there would reach the data store without being turned into a
            // CallbackException.
            m_record->GetMetadata()->SetPrecision(in_precision);
        }

        void AutoPopulateParamSource::SetScale(int16_t in_scale)
        {
            m_record->GetMetadata()->SetScale(in_scale);
        }

        void AutoPopulateParamSource::SetEncoding(Support::EncodingType in_encoding)
        {
            m_record->GetMetadata()->SetEncoding(in_encoding);
        }

        void AutoPopulateParamSource::SetNullable(DAZ::DAZNullable in_nullable)
        {
            // Starting from unknown means that a value other than the two tested below is stored
            // as SQL_NULLABLE_UNKNOWN and raises no error.
            int16_t value = SQL_NULLABLE_UNKNOWN;
            if (DAZ::DAZ_NO_NULLS == in_nullable)
            {
                value = SQL_NO_NULLS;
            }
            else if (DAZ::DAZ_NULLABLE == in_nullable)
            {
                value = SQL_NULLABLE;
            }
            WriteField<int16_t>(*m_record, SQL_DESC_NULLABLE, value);
        }

        void AutoPopulateParamSource::SetSQLType(int16_t in_sqlType)
        {
            // Unlike precision and scale, the type is set through the record's SetField and not
            // directly on the metadata, so the record itself gets to handle the change of type.
            WriteField<int16_t>(*m_record, SQL_DESC_CONCISE_TYPE, in_sqlType);
        }

        void AutoPopulateParamSource::SetUnnamed(bool in_unnamed)
        {
            WriteField<int16_t>(*m_record, SQL_DESC_UNNAMED, in_unnamed ? SQL_UNNAMED : SQL_NAMED);
        }

        void AutoPopulateParamSource::SetUnsigned(bool in_unsigned)
        {
            WriteField<int16_t>(*m_record, SQL_DESC_UNSIGNED, in_unsigned ? SQL_TRUE : SQL_FALSE);
        }

        Support::SqlData* AutoPopulateParamSource::GetSqlDataForOutput()
        {
            RefuseDuringPopulate();
        }

        bool AutoPopulateParamSource::IsPushedValue() const
        {
            KDTHROW(BadStateException(Support::ODBC_ERROR, kadro_wstring("PushValueStatusUnknown"), -1, -1));
        }

        bool AutoPopulateParamSource::IsNull() const
        {
            RefuseDuringPopulate();
        }

        bool AutoPopulateParamSource::IsInputDefaultValue() const
        {
            RefuseDuringPopulate();
        }

        void const* AutoPopulateParamSource::GetInputData(uint32_t&)
        {
            RefuseDuringPopulate();
        }

        Support::SqlData* AutoPopulateParamSource::GetInputSqlData()
        {
            RefuseDuringPopulate();
        }

        Support::AttributeData* AutoPopulateParamSource::GetCustomField(int16_t) const
        {
            KDRAISE(BadStateException, Support::ODBC_ERROR, kadro_wstring("CannotQueryParmSrcDuringPopulate"), -1, -1);
        }

        void AutoPopulateParamSource::SetCustomField(int16_t in_fieldId,
                                                     Support::AutoPtr<Support::AttributeData> in_value)
        {
            try
            {
                // The value arrives by value and is moved on, so the caller has given up ownership
                // at the call, even when the record refuses the field and the error comes back as
                // a callback exception.
                m_record->SetCustomField(in_fieldId, std::move(in_value));
            }
            catch (...)
            {
                RethrowAsCallback();
            }
        }

        // DataParamSource

        DataParamSource::DataParamSource(ImplParamDescriptorRecord* in_record, bool in_useCopy) :
            ImplParamSource(in_record, in_useCopy),
            m_data(m_record->GetConnection().GetSqlDataFactory()->CreateNewSqlData(m_record->GetMetadata())),
            m_isInputDefault(false)
        {
        }

        // m_data is destroyed before the base destructor deletes the owned copy, if there is one.
        // The value was made from that copy's metadata, so it must not outlive it.
        DataParamSource::~DataParamSource() {}

        void DataParamSource::SetCaseSensitive(bool)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetIntervalPrecision(int32_t)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetLength(uint32_t)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetName(kadro_wstring const&)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetParameterType(DAZ::DAZParameterType)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetPrecision(int16_t)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetScale(int16_t)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetEncoding(Support::EncodingType)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetNullable(DAZ::DAZNullable)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetSQLType(int16_t)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetUnnamed(bool)
        {
            RefuseDuringPushData();
        }

        void DataParamSource::SetUnsigned(bool)
        {
            RefuseDuringPushData();
        }

        bool DataParamSource::IsNull() const
        {
            return m_data->IsNull();
        }

        bool DataParamSource::IsInputDefaultValue() const
        {
            // Set when the application passed SQL_DEFAULT_PARAM. No conversion runs in that case,
            // so m_data holds no input from the application.
            return m_isInputDefault;
        }

        // ExecuteParamSource

        ExecuteParamSource::ExecuteParamSource(ImplParamDescriptorRecord* in_record, bool in_isInput, bool in_useCopy) :
            DataParamSource(in_record, in_useCopy), m_shape(ShapeOf(*in_record)), m_isInput(in_isInput),
            m_isPushed(false), m_outputRequested(false)
        {
            // An output the data store never writes therefore reads as NULL. ResetForInput turns
            // this off for a source that is about to take an input value.
            m_data->SetNull(true);
            // Without a copy, m_record is the caller's record, and its flag is taken and cleared
            // in one step. With a copy, the base constructor has already captured the flag, and
            // only the one on the caller's record is left to settle.
            if (!in_useCopy)
            {
                TakeBindingChanged();
                return;
            }
            // The same rule as in TakeBindingChanged, applied to in_record because m_record is the
            // copy here. For an input/output parameter the input source reads true and leaves it,
            // then the output source reads true and clears it.
            if (!(in_isInput && (SQL_PARAM_INPUT_OUTPUT == m_shape.ParameterType)))
            {
                in_record->SetBindingChanged(false);
            }
        }

        ExecuteParamSource::~ExecuteParamSource() {}

        // Decides, through FitsRecord, whether a value can be reused. A field added to Shape has
        // to be compared here as well, or a source would be kept for a record that differs in that
        // field.
        bool ExecuteParamSource::Shape::operator==(Shape const& in_other) const
        {
            return (TDWType == in_other.TDWType) && (SqlType == in_other.SqlType) &&
                   (ParameterType == in_other.ParameterType) && (Precision == in_other.Precision) &&
                   (Scale == in_other.Scale) && (DataSourceType == in_other.DataSourceType) &&
                   (UserDataType == in_other.UserDataType) && (Length == in_other.Length) &&
                   (IsUnsigned == in_other.IsUnsigned);
        }

        ExecuteParamSource::Shape ExecuteParamSource::ShapeOf(ImplParamDescriptorRecord& in_record)
        {
            Support::SqlTypeMetadata const& metadata = *in_record.GetMetadata();
            // The members are filled by position, so this list must keep the order in which Shape
            // declares them; two neighbours of the same type could be swapped without any compile
            // error.
            return Shape{static_cast<int>(metadata.GetTDWType()),
                         metadata.GetSqlType(),
                         RawParameterType(in_record),
                         metadata.GetPrecision(),
                         metadata.GetScale(),
                         metadata.GetDataSourceType(),
                         metadata.GetUserDataType(),
                         metadata.GetLengthOrIntervalPrecision(),
                         metadata.IsUnsigned()};
        }

        void ExecuteParamSource::TakeBindingChanged()
        {
            // Has to come before the clearing below, which would otherwise wipe the change before
            // this source had seen it.
            m_bindingChanged = m_record->HasBindingChanged();
            // The input side of an input/output parameter leaves the flag for the output side, made
            // after it, so that both report the change.
            if (!(m_isInput && (SQL_PARAM_INPUT_OUTPUT == m_shape.ParameterType)))
            {
                m_record->SetBindingChanged(false);
            }
        }

        // The record is matched by address, and the shape saved at construction catches metadata
        // that was altered in place, for example a scale changed from 2 to 4. A source that owns a
        // copy never fits, so it is always made anew.
        bool ExecuteParamSource::FitsRecord(ImplParamDescriptorRecord* in_record) const
        {
            // The value points at the metadata it was made for: a record whose metadata was
            // replaced, or a record of another type, needs a new value.
            return (nullptr == m_ownedCopy) && (nullptr != in_record) && (m_record == in_record) &&
                   (m_data->GetMetadata() == in_record->GetMetadata()) && (m_shape == ShapeOf(*in_record));
        }

        // Brings the source back to its freshly constructed state, except for m_shape, which is
        // not taken again. Call it only after FitsRecord has confirmed that the record still has
        // that shape.
        void ExecuteParamSource::Restart()
        {
            TakeBindingChanged();
            m_data->SetNull(true);
            m_isPushed = false;
            m_isInputDefault = false;
            m_outputRequested = false;
        }

        // Differs from Restart in two ways: the value starts as not NULL, and both the binding
        // flag and m_outputRequested are left alone.
        void ExecuteParamSource::ResetForInput()
        {
            m_data->SetNull(false);
            m_isPushed = false;
            m_isInputDefault = false;
        }

        Support::SqlData* ExecuteParamSource::GetSqlDataForOutput()
        {
            // Only an output source hands out its value, and asking for it is remembered in
            // m_outputRequested. The input side of an input/output parameter refuses too; its
            // output goes through the separate output source.
            if (!m_isInput)
            {
                m_outputRequested = true;
                return m_data.get();
            }
            // Both paths throw. The default case is tested first so that the data store gets the
            // more specific exception.
            if (m_isInputDefault)
            {
                KDTHROW(DAZ::WriteToDefaultParamException(Support::ODBC_ERROR, kadro_wstring("WriteToDefaultParam"), -1,
                                                          -1));
            }
            KDTHROW(DAZ::WriteToInputParamException(Support::ODBC_ERROR, kadro_wstring("WriteToInputParam"), -1, -1));
        }

        bool ExecuteParamSource::IsPushedValue() const
        {
            return m_isPushed;
        }

        Support::SqlData* ExecuteParamSource::GetInputSqlData()
        {
            if (!m_isInput)
            {
                KDTHROW(DAZ::ReadFromOutputParamException(Support::ODBC_ERROR,
                                                          kadro_wstring("CannotReadFromOutputParam"), -1, -1));
            }
            // A pushed value did not stay in this source, so m_data has nothing to read. Check
            // IsPushedValue first to avoid the exception.
            if (m_isPushed)
            {
                KDTHROW(
                    DAZ::NoDataInputParamException(Support::ODBC_ERROR, kadro_wstring("CannotReadFromPushedParam")));
            }
            return m_data.get();
        }

        void const* ExecuteParamSource::GetInputData(uint32_t& out_length)
        {
            Support::SqlData* data = GetInputSqlData();
            // A null pointer means SQL NULL, and out_length then keeps whatever the caller had in
            // it. An empty value is different: it sets out_length to 0. Output and pushed
            // parameters have already thrown in GetInputSqlData.
            if (data->IsNull())
            {
                return nullptr;
            }
            out_length = data->GetLength();
            return data->GetBuffer();
        }

        Support::AttributeData* ExecuteParamSource::GetCustomField(int16_t in_fieldId) const
        {
            return m_record->GetCustomField(in_fieldId);
        }

        // Custom fields can be read during execution but not set; they are set while the
        // parameters are described, through AutoPopulateParamSource.
        void ExecuteParamSource::SetCustomField(int16_t, Support::AutoPtr<Support::AttributeData>)
        {
            KDRAISE(BadStateException, Support::ODBC_ERROR, kadro_wstring("CannotSetParmSrcAttrDuringExecution"), -1,
                    -1);
        }

        // PushParamSource

        PushParamSource::PushParamSource(ImplParamDescriptorRecord* in_record) : DataParamSource(in_record, false)
        {
            // Cleared whatever the parameter type, without the input/output exception
            // ExecuteParamSource makes. The base constructor has saved the flag before this.
            in_record->SetBindingChanged(false);
        }

        PushParamSource::~PushParamSource() {}

        Support::SqlData* PushParamSource::GetSqlDataForOutput()
        {
            RefuseDuringPushData();
        }

        bool PushParamSource::IsPushedValue() const
        {
            KDTHROW(BadStateException(Support::ODBC_ERROR, kadro_wstring("PushValueStatusUnknown"), -1, -1));
        }

        Support::SqlData* PushParamSource::GetInputSqlData()
        {
            // A default parameter was given no data by the application, so whatever m_data holds
            // must not be passed off as input.
            if (m_isInputDefault)
            {
                KDTHROW(
                    DAZ::NoDataInputParamException(Support::ODBC_ERROR, kadro_wstring("CannotReadFromDefaultParam")));
            }
            return m_data.get();
        }

        void const* PushParamSource::GetInputData(uint32_t& out_length)
        {
            // The default case throws here, before the NULL test. After that the contract is that
            // of ExecuteParamSource::GetInputData: null for SQL NULL, with out_length unchanged.
            Support::SqlData* data = GetInputSqlData();
            if (data->IsNull())
            {
                return nullptr;
            }
            out_length = data->GetLength();
            return data->GetBuffer();
        }

        Support::AttributeData* PushParamSource::GetCustomField(int16_t in_fieldId) const
        {
            return m_record->GetCustomField(in_fieldId);
        }

        void PushParamSource::SetCustomField(int16_t, Support::AutoPtr<Support::AttributeData>)
        {
            KDRAISE(BadStateException, Support::ODBC_ERROR, kadro_wstring("CannotSetParmSrcAttrDuringExecution"), -1,
                    -1);
        }
    }
}
