// Descriptor records: type, concise type and subcode kept together, the consistency check, and
// the fields of application and parameter records with their change counting.

#include "Descriptor/DescriptorRecord.h"

#include "Attributes/Attributes.h"
#include "CInterface/ODBCExports.h"
#include "DAZ/IConnection.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/ODBCSemantics.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DataStoreDescFields.h"
#include "Descriptor/DescriptorHelper.h"
#include "Driver/Driver.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/EncodingType.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Tools/KadroTrace.h"

#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // Raises the "inconsistent descriptor information" diagnostic with the given message
            // key. It does not return, so the checks in SetType and CheckConsistency can call it
            // in a plain if and go on below as though the test had passed.
            [[noreturn]] void RefuseInconsistent(char const* in_key)
            {
                KDRAISE(ErrorException, Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                        kadro_wstring(in_key));
            }

            using DescriptorField::Read;
            using DescriptorField::Write;
        }

        // ---- DescriptorRecord ----

        DescriptorRecord::DescriptorRecord(DAZ::IConnection& in_connection, int16_t in_type, int16_t in_code,
                                           DescriptorHeader const* in_owner) :
            m_ownerHeader(in_owner),
            m_type(in_type), m_intervalCode(in_code), m_connection(in_connection),
            m_sqlUtilities(in_connection.GetSqlDataTypeUtilities()),
            m_cUtilities(in_connection.GetSqlCDataTypeUtilities())
        {
        }

        DescriptorRecord::~DescriptorRecord() {}

        // Passes the change on to the owning header. A record may have no header: the copy
        // constructor of the parameter record passes null, and so does an application record built
        // without an owner. Changes to such a record are counted nowhere.
        void DescriptorRecord::NoteChange() const
        {
            if (nullptr != m_ownerHeader)
            {
                m_ownerHeader->NoteChange();
            }
        }

        // The general types come from the derived class through IsLegalGeneralType, so the same
        // test serves C types in application records and SQL types in parameter records. The
        // datetime, interval and custom checks are shared, which means a custom type known to
        // either utility object is accepted in both kinds of record.
        bool DescriptorRecord::IsLegalConciseType(int16_t in_conciseType) const
        {
            return IsLegalGeneralType(in_conciseType) || m_sqlUtilities->IsDatetimeType(in_conciseType) ||
                   m_sqlUtilities->IsIntervalType(in_conciseType) ||
                   m_cUtilities->IsSupportedCustomType(in_conciseType) ||
                   m_sqlUtilities->IsSupportedCustomType(in_conciseType);
        }

        // Derives the verbose type and the subcode from one concise type, so the three cannot
        // drift apart after a retype. In ODBC terms, SQL_TYPE_TIMESTAMP (93) becomes SQL_DATETIME
        // (9) with subcode 3. It does no legality test: the SetConciseType methods check the type
        // before they call it.
        void DescriptorRecord::SetTypeAndIntervalCode(int16_t in_conciseType)
        {
            NoteChange();
            m_type = DescriptorHelper::GetDescTypeFromConciseType(in_conciseType);
            m_intervalCode = DescriptorHelper::GetIntervalCodeFromConciseType(in_conciseType);
        }

        // SQL_DATETIME and SQL_INTERVAL name a family and not a full type, so the subcode already
        // in m_intervalCode picks the member. The subcode therefore has to be written before the
        // type. With subcode 1, SQL_DATETIME ends up as the concise date type. The result is that
        // of SetConciseType: true when the concise type changed.
        bool DescriptorRecord::SetType(int16_t in_type)
        {
            NoteChange();
            if (SQL_INTERVAL == in_type)
            {
                // A leftover subcode from another family, or the initial 0, has to be refused
                // before it is used for the lookup. The record's type fields are still untouched
                // at this point, so a refusal leaves them as they were.
                if (!DescriptorHelper::IsIntervalCode(m_intervalCode))
                {
                    RefuseInconsistent("InvalidIntervalCode");
                }
                return SetConciseType(DescriptorHelper::GetConciseTypeForIntervalSubcode(m_intervalCode));
            }
            if (SQL_DATETIME == in_type)
            {
                if (!DescriptorHelper::IsDatetimeCode(m_intervalCode))
                {
                    RefuseInconsistent("InvalidDatetimeCodeIdent");
                }
                return SetConciseType(DescriptorHelper::GetConciseTypeForDatetimeSubcode(m_intervalCode));
            }
            // Types outside the two families must be general types of the derived class. A concise
            // datetime type that is not itself a general type is refused here, even though
            // SetConciseType would take it.
            if (!IsLegalGeneralType(in_type))
            {
                RefuseInconsistent("IllegalDescType");
            }
            // The test just passed is also the first one in IsLegalConciseType, so SetConciseType
            // accepts the type. It then derives m_type again from the concise type, and that later
            // value is the one that stays.
            m_type = in_type;
            return SetConciseType(in_type);
        }

        // Judges the stored type and subcode against the concise type the caller passes in, then
        // the metadata when there is some. The first failing test decides the diagnostic. Nothing
        // in the record is changed, so a caller can run it before it commits to a data pointer.
        void DescriptorRecord::CheckConsistency(int16_t in_conciseType, Support::TypeMetadata* in_metadata) const
        {
            // SQL_INTERVAL and SQL_DATETIME are accepted together with a concise type of the same
            // family, which catches a pair such as SQL_INTERVAL with a date type unless the
            // general or custom lists accept the verbose type by itself.
            bool const typeOk = IsLegalGeneralType(m_type) || m_cUtilities->IsSupportedCustomType(m_type) ||
                                m_sqlUtilities->IsSupportedCustomType(m_type) ||
                                ((SQL_INTERVAL == m_type) && m_sqlUtilities->IsIntervalType(in_conciseType)) ||
                                ((SQL_DATETIME == m_type) && m_sqlUtilities->IsDatetimeType(in_conciseType));
            if (!typeOk)
            {
                RefuseInconsistent("IllegalDescType");
            }
            if (!IsLegalConciseType(in_conciseType))
            {
                RefuseInconsistent("IllegalDescConciseType");
            }
            // The subcode needs its own test because writing SQL_DESC_DATETIME_INTERVAL_CODE
            // stores the number unchecked. A datetime record whose subcode was later overwritten
            // passes the two tests above and is stopped here or by the next one.
            if ((SQL_INTERVAL == m_type) && !DescriptorHelper::IsIntervalCode(m_intervalCode))
            {
                RefuseInconsistent("InvalidIntervalCode");
            }
            if ((SQL_DATETIME == m_type) && !DescriptorHelper::IsDatetimeCode(m_intervalCode))
            {
                RefuseInconsistent("InvalidDatetimeCodeIdent");
            }
            // Without metadata, the check ends with the type and subcode tests.
            if (nullptr == in_metadata)
            {
                return;
            }
            // The metadata reports its own exception types, which carry no ODBC diagnostic. They
            // are turned into ErrorException here: precision and scale problems get the
            // precision-or-scale diagnostic, other metadata problems the inconsistent-descriptor
            // one. Component id and message key are carried over so that the text still names the
            // original cause.
            try
            {
                in_metadata->CheckValidity();
            }
            catch (Support::BadPrecisionException& error)
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_PRECISION_OR_SCALE, error.GetComponentId(),
                        error.GetMessageKeyOrText());
            }
            catch (Support::BadScaleException& error)
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_PRECISION_OR_SCALE, error.GetComponentId(),
                        error.GetMessageKeyOrText());
            }
            catch (Support::BadTypeMetadataException& error)
            {
                KDRAISE(ErrorException, Support::DIAG_INCONSISTENT_DSCPTR_INFO, error.GetComponentId(),
                        error.GetMessageKeyOrText());
            }
        }

        // ---- AppDescriptorRecord ----

        AppDescriptorRecord::AppDescriptorRecord(DAZ::IConnection& in_connection, AppDescriptor* in_owner,
                                                 uint16_t in_recNumber) :
            DescriptorRecord(in_connection, SQL_C_DEFAULT, 0, (nullptr == in_owner) ? nullptr : &in_owner->GetHeader()),
            m_cData(in_connection.GetSqlCDataPool()->Get(SQL_C_DEFAULT)), m_resetPending(false),
            m_indicatorPtr(nullptr), m_octetLengthPtr(nullptr), m_bindOffset(0), m_lengthIndicatorOffset(0),
            m_lengthIndicatorStride(0), m_dataStride(0), m_owner(in_owner), m_recNumber(in_recNumber),
            m_boundCType(SQL_C_DEFAULT), m_boundLength(0), m_bound(false), m_boundFresh(false), m_typedFresh(false)
        {
        }

        // The C value was borrowed from the connection's pool in the constructor and goes back to
        // the same pool. The connection is held by reference and must therefore outlive the
        // record.
        AppDescriptorRecord::~AppDescriptorRecord()
        {
            if (!m_cData.IsNull())
            {
                m_connection.GetSqlCDataPool()->Release(m_cData);
            }
        }

        // Application records describe the program's own buffers, so the C types the conversion
        // tables support are the legal ones. The base class reaches this through
        // IsLegalConciseType, SetType and CheckConsistency.
        bool AppDescriptorRecord::IsLegalGeneralType(int16_t in_type) const
        {
            return m_connection.GetTypeConversionInfo()->IsSupportedCType(in_type);
        }

        // Retypes the C value and then brings the verbose type and subcode in line. The return
        // value says whether the C type differs from before. It does not report the change to the
        // owner itself: callers such as SetField decide whether to call Changed.
        bool AppDescriptorRecord::SetConciseType(int16_t in_conciseType)
        {
            NoteChange();
            // The bind mark promises that the record still looks as the last full bind left it. A
            // retype breaks that promise, so Rebind has to refuse until MarkBound is called again.
            m_bound = false;
            if (!IsLegalConciseType(in_conciseType))
            {
                KDRAISE(InvalidCTypeException, kadro_wstring("IllegalDescConciseType"));
            }
            // Must be read before the value is retyped. While a reset is pending it is
            // SQL_C_DEFAULT, whatever the value still holds: a record that was SQL_C_LONG, was
            // reset and is typed SQL_C_LONG again counts as changed.
            int16_t const old = GetCType();
            // Retyping the same type keeps the precision's and length's default flags; a reset
            // record or another type starts from a new record's.
            m_typedFresh = m_resetPending || (old != in_conciseType);
            // A pending reset is settled straight into the wanted type, so the value is renewed
            // once and not first as SQL_C_DEFAULT and then again. Without a pending reset the
            // value is retyped in place.
            if (m_resetPending)
            {
                TakeNewType(in_conciseType);
            }
            else
            {
                m_cData->SetSqlCType(in_conciseType);
            }
            SetTypeAndIntervalCode(in_conciseType);
            return old != in_conciseType;
        }

        // Answers SQL_C_DEFAULT for a pending reset without touching the value. Reading m_cData
        // directly in that state would give the type from before the reset.
        int16_t AppDescriptorRecord::GetCType() const
        {
            return m_resetPending ? static_cast<int16_t>(SQL_C_DEFAULT) : m_cData->GetMetadata()->GetCType();
        }

        // Resets the record's own fields at once but puts off the costly part, the C value. If the
        // next bind repeats the last one, Rebind can then take the value over as it stands. If
        // not, TakeNewType renews it.
        void AppDescriptorRecord::ResetToDefaults()
        {
            // The bind mark stays: the value is left as it is until typed again (Rebind).
            NoteChange();
            m_type = SQL_C_DEFAULT;
            m_intervalCode = 0;
            m_indicatorPtr = nullptr;
            m_octetLengthPtr = nullptr;
            m_bindOffset = 0;
            m_lengthIndicatorOffset = 0;
            m_lengthIndicatorStride = 0;
            m_dataStride = 0;
            // From here until the value is typed again, m_cData holds old contents and this flag
            // is what tells the other methods not to rely on them.
            m_resetPending = true;
        }

        // Finishes the work ResetToDefaults put off. It is const even though it replaces the
        // value's contents and clears two flags, so that a const path can settle a pending reset
        // too. The bind mark goes because the value Rebind would have reused is gone.
        void AppDescriptorRecord::TakeNewType(int16_t in_cType) const
        {
            m_bound = false;
            // A new record has no octet length and no overridden length or precision.
            m_cData->RenewAs(in_cType);
            m_resetPending = false;
        }

        // Lists the standard fields an application record has. SetField and GetField both have a
        // case for each of them. A field added here also needs its cases there, or the calls end
        // in the internal exception of their default branch.
        bool AppDescriptorRecord::IsSupportedField(int16_t in_fieldId)
        {
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            case SQL_DESC_NUM_PREC_RADIX:
            case SQL_DESC_TYPE:
            case SQL_DESC_LENGTH:
            case SQL_DESC_OCTET_LENGTH_PTR:
            case SQL_DESC_PRECISION:
            case SQL_DESC_SCALE:
            case SQL_DESC_DATETIME_INTERVAL_CODE:
            case SQL_DESC_INDICATOR_PTR:
            case SQL_DESC_DATA_PTR:
            case SQL_DESC_OCTET_LENGTH:
                return true;
            default:
                return false;
            }
        }

        // Fields outside the ODBC standard are kept apart from the list above. SetField and
        // GetField handle this one in the same switches as the standard fields.
        bool AppDescriptorRecord::IsSupportedSDKField(int16_t in_fieldId)
        {
            return DESC_ENCODING == in_fieldId;
        }

        // Reports which record changed, by its number, to the owning descriptor. This is separate
        // from NoteChange: NoteChange marks that something was written, while this is called when
        // a write made a real difference. A record without an owner reports nothing.
        void AppDescriptorRecord::Changed()
        {
            if (nullptr != m_owner)
            {
                m_owner->IncrementRecordChangeCounter(m_recNumber);
            }
        }

        // Writes one field in two stages: fields that do without the C value first, then those
        // that need it and its metadata. For number fields in_value is the address of the number
        // and need not be aligned. For pointer fields in_value is itself the pointer to store. The
        // owner hears of a change only when the new value differs, so repeating the same settings
        // leaves its counter alone.
        void AppDescriptorRecord::SetField(Support::IWarningListener*, int16_t in_fieldId, void* in_value, int32_t)
        {
            NoteChange();
            // Cleared for any field, even when the write repeats the present value or is refused
            // below. The next bind then takes the full path.
            m_bound = false;
            // These leave the C value alone: a reset record's value is then typed only once.
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
                if (SetConciseType(Read<int16_t>(in_value)))
                {
                    Changed();
                }
                return;
            case SQL_DESC_OCTET_LENGTH_PTR:
                // The address itself is kept and not what it points to, so the application's
                // variable must stay alive until it is used. Moving it is not reported through
                // Changed, because the shape of the data is the same.
                m_octetLengthPtr = static_cast<int64_t*>(in_value);
                return;
            case SQL_DESC_INDICATOR_PTR:
                m_indicatorPtr = static_cast<int64_t*>(in_value);
                return;
            default:
                break;
            }
            // Fetched after the first switch on purpose. The fields handled above return before
            // this line and leave the value of a reset record for a later typing.
            Support::SqlCData& cData = CData();
            Support::SqlCTypeMetadata* metadata = cData.GetMetadata();
            bool const interval = (SQL_INTERVAL == m_type);
            bool changed = false;
            switch (in_fieldId)
            {
            // The number is sign-extended before it is stored in the unsigned 64-bit field, so -1
            // becomes the largest 64-bit value. Writing the number that was there by default still
            // counts as a change, because the field turns from defaulted to overridden.
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            {
                int32_t const value = Read<int32_t>(in_value);
                uint64_t const wide = static_cast<uint64_t>(static_cast<int64_t>(value));
                changed = (metadata->GetLengthOrIntervalPrecision() != wide) ||
                          metadata->IsLengthOrIntervalPrecisionDefault();
                metadata->SetLengthOrIntervalPrecision(wide);
                metadata->SetLengthOrIntervalPrecisionOverridden();
                // Apart from intervals, the length and the precision are kept equal so that either
                // field can be read back. An interval has a separate leading precision and
                // fraction precision, so there the precision is left alone.
                if (!interval)
                {
                    changed = changed || (metadata->GetPrecision() != static_cast<int16_t>(value));
                    metadata->SetPrecision(static_cast<int16_t>(value));
                }
                // In ODBC, changing a record's layout unbinds it. The application has to write
                // SQL_DESC_DATA_PTR last, after type, length, precision and scale.
                cData.DetachBuffer();
                break;
            }
            case SQL_DESC_NUM_PREC_RADIX:
            {
                int32_t const value = Read<int32_t>(in_value);
                // The ODBC values are 2 for approximate numbers, 10 for exact numbers and 0 for
                // everything else. The test comes before the metadata is touched, so a refused
                // value leaves the old radix in place.
                if ((0 != value) && (2 != value) && (10 != value))
                {
                    KDRAISE(ErrorException, Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                            kadro_wstring("InvalidNumPrecRadix"));
                }
                changed = metadata->GetNumPrecRadix() != value;
                metadata->SetNumPrecRadix(value);
                break;
            }
            case SQL_DESC_TYPE:
            {
                // The comparison is between the written value and the former concise type. Writing
                // SQL_C_LONG over SQL_C_LONG is no change, while writing SQL_DATETIME (9) over a
                // date type (91) is one, even if the subcode leads back to the same type.
                int16_t const value = Read<int16_t>(in_value);
                int16_t const before = GetCType();
                SetType(value);
                changed = (value != before);
                break;
            }
            // Same pairing with the precision as for the interval precision field, but the value
            // does not become overridden and its default flag plays no part in the comparison.
            // Both halves are compared before either counts as unchanged.
            case SQL_DESC_LENGTH:
            {
                uint64_t const value = Read<uint64_t>(in_value);
                changed = metadata->GetLengthOrIntervalPrecision() != value;
                metadata->SetLengthOrIntervalPrecision(value);
                if (!interval)
                {
                    changed = changed || (metadata->GetPrecision() != static_cast<int16_t>(value));
                    metadata->SetPrecision(static_cast<int16_t>(value));
                }
                cData.DetachBuffer();
                break;
            }
            // The partner of the precision depends on the type. For an interval it means fraction
            // digits, which are also kept as the scale. For other types it is the length. Writing
            // 10 to a decimal record therefore sets both precision and length to 10.
            case SQL_DESC_PRECISION:
            {
                int16_t const value = Read<int16_t>(in_value);
                changed = (metadata->GetPrecision() != value) || metadata->IsPrecisionDefault();
                metadata->SetPrecision(value);
                metadata->SetPrecisionOverridden();
                if (interval)
                {
                    changed = changed || (metadata->GetScale() != value);
                    metadata->SetScale(value);
                }
                else
                {
                    uint64_t const wide = static_cast<uint64_t>(static_cast<int64_t>(value));
                    changed = changed || (metadata->GetLengthOrIntervalPrecision() != wide);
                    metadata->SetLengthOrIntervalPrecision(wide);
                }
                cData.DetachBuffer();
                break;
            }
            // An interval keeps scale and precision equal, whichever of the two is written. For
            // other types the scale stands alone, so a decimal's precision stays as it was.
            case SQL_DESC_SCALE:
            {
                int16_t const value = Read<int16_t>(in_value);
                changed = metadata->GetScale() != value;
                metadata->SetScale(value);
                if (interval)
                {
                    changed = changed || (metadata->GetPrecision() != value);
                    metadata->SetPrecision(value);
                }
                cData.DetachBuffer();
                break;
            }
            // Stored without a check because the order of writes requires it: the subcode comes
            // first, while the type may still be another one. SetType or the check at
            // SQL_DESC_DATA_PTR judges the pair later.
            case SQL_DESC_DATETIME_INTERVAL_CODE:
            {
                int16_t const value = Read<int16_t>(in_value);
                changed = m_intervalCode != value;
                m_intervalCode = value;
                cData.DetachBuffer();
                break;
            }
            // Setting the data pointer is the point at which ODBC asks for the consistency check,
            // since the other fields should be complete by then. It runs before the pointer is
            // stored, so a failure keeps the former binding. It also runs for a null pointer,
            // which unbinds the column or parameter.
            case SQL_DESC_DATA_PTR:
                CheckConsistency(GetCType(), metadata);
                if (nullptr == in_value)
                {
                    cData.DetachBuffer();
                }
                else
                {
                    cData.SetDataPtr(static_cast<unsigned char*>(in_value));
                }
                break;
            case SQL_DESC_OCTET_LENGTH:
            {
                uint64_t const value = Read<uint64_t>(in_value);
                changed = metadata->GetOctetLength() != value;
                metadata->SetOctetLength(value);
                cData.DetachBuffer();
                break;
            }
            case DESC_ENCODING:
            {
                int32_t const value = Read<int32_t>(in_value);
                // The unsigned comparison covers both ends of the range in one test: -1 turns into
                // 4294967295 and is refused together with values at or above ENC_MAX.
                if (static_cast<uint32_t>(value) >= static_cast<uint32_t>(Support::ENC_MAX))
                {
                    KDRAISE(ErrorException, Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                            kadro_wstring("InvalidEncodingType"));
                }
                changed = static_cast<int32_t>(metadata->GetEncoding()) != value;
                metadata->SetEncoding(static_cast<Support::EncodingType>(value));
                break;
            }
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
            // Reached only after the write went through. A case that raises reports no change to
            // the owner.
            if (changed)
            {
                Changed();
            }
        }

        // Reads one field and writes it with its natural width, storing the size in
        // out_stringLength when that is given. The listener, the buffer length and the character
        // flag are unused because none of these fields is a string.
        void AppDescriptorRecord::GetField(Support::IWarningListener*, int16_t in_fieldId, void* out_value, int32_t,
                                           int32_t* out_stringLength, bool) const
        {
            Support::SqlCTypeMetadata const* metadata = CData().GetMetadata();
            bool const numeric = metadata->IsApproximateNumericType() || metadata->IsExactNumericType();
            bool const timeLike = metadata->IsDatetimeType() || metadata->IsIntervalType();
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
                Write<int16_t>(out_value, out_stringLength, metadata->GetCType());
                return;
            // Numeric types answer from the precision and the other types from the length, so the
            // caller gets the part that has a meaning for the type. SQL_DESC_LENGTH makes the same
            // choice.
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
                Write<int32_t>(out_value, out_stringLength,
                               numeric ? metadata->GetPrecision()
                                       : static_cast<int32_t>(metadata->GetLengthOrIntervalPrecision()));
                return;
            case SQL_DESC_NUM_PREC_RADIX:
                Write<int32_t>(out_value, out_stringLength, metadata->GetNumPrecRadix());
                return;
            case SQL_DESC_TYPE:
                Write<int16_t>(out_value, out_stringLength, m_type);
                return;
            case SQL_DESC_LENGTH:
                Write<uint64_t>(out_value, out_stringLength,
                                numeric ? static_cast<uint64_t>(static_cast<int64_t>(metadata->GetPrecision()))
                                        : metadata->GetLengthOrIntervalPrecision());
                return;
            // This is the base address as the application set it. The row and bind offsets are not
            // included: GetRowOctetLengthPtr and GetRowIndicatorPtr add those.
            case SQL_DESC_OCTET_LENGTH_PTR:
                Write<int64_t*>(out_value, out_stringLength, m_octetLengthPtr);
                return;
            case SQL_DESC_PRECISION:
                Write<int16_t>(out_value, out_stringLength,
                               (numeric || timeLike) ? metadata->GetPrecision()
                                                     : static_cast<int16_t>(metadata->GetLengthOrIntervalPrecision()));
                return;
            case SQL_DESC_SCALE:
                Write<int16_t>(out_value, out_stringLength, timeLike ? metadata->GetPrecision() : metadata->GetScale());
                return;
            case SQL_DESC_DATETIME_INTERVAL_CODE:
                Write<int16_t>(out_value, out_stringLength, m_intervalCode);
                return;
            case SQL_DESC_INDICATOR_PTR:
                Write<int64_t*>(out_value, out_stringLength, m_indicatorPtr);
                return;
            // Also the base address, without the offset from SetOffset. GetRowDataPtr gives the
            // address for the current row.
            case SQL_DESC_DATA_PTR:
                Write<unsigned char*>(out_value, out_stringLength, CData().GetDataPtr());
                return;
            case SQL_DESC_OCTET_LENGTH:
                Write<uint64_t>(out_value, out_stringLength, metadata->GetOctetLength());
                return;
            case DESC_ENCODING:
                Write<int32_t>(out_value, out_stringLength, static_cast<int32_t>(metadata->GetEncoding()));
                return;
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
        }

        // Custom fields arrive as raw memory, so the C type utilities are asked for the field's
        // kind first and the buffer is wrapped accordingly. As with SetField, the owner is told
        // only of a real difference.
        void AppDescriptorRecord::SetCustomField(Support::IWarningListener*, int16_t in_fieldId, void* in_value,
                                                 int32_t in_length)
        {
            NoteChange();
            m_bound = false;
            Support::AttributeType const type = m_cUtilities->GetCustomMetadataFieldType(in_fieldId);
            Support::AutoPtr<Support::AttributeData> value(Attributes::MakeNewAttrData(in_value, type, in_length));
            Support::AttributeData* current = CData().GetMetadata()->GetField(in_fieldId);
            // Has to be worked out before SetField: the new value is moved away there, and the old
            // one may be replaced. A field that had no value yet counts as different.
            bool const differs = (nullptr == current) || (*current != *value);
            CData().GetMetadata()->SetField(in_fieldId, std::move(value));
            if (differs)
            {
                Changed();
            }
        }

        // A custom field without a value is treated as an unknown field and raises. Kind and size
        // come from the stored attribute, so one call covers both numbers and strings.
        void AppDescriptorRecord::GetCustomField(Support::IWarningListener* in_listener, int16_t in_fieldId,
                                                 void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                                                 bool in_lengthsInChars) const
        {
            // Lengths for custom fields are in bytes. A caller that counts in characters has to
            // convert first.
            KD_ASSERT(!in_lengthsInChars);
            Support::AttributeData* value = CData().GetMetadata()->GetField(in_fieldId);
            if (nullptr == value)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
            Attributes::ExtractAttrData(in_listener, *value, in_bufferLength, out_value, out_stringLength);
        }

        // With SQL_C_DEFAULT the real C type follows from the SQL type, so the text encoding
        // cannot be known until the SQL metadata is there. It then has to be set again whenever
        // the SQL type may differ. A record with an explicit C type keeps the encoding it has.
        void AppDescriptorRecord::OverrideEncodingIfNeeded(Support::SqlTypeMetadata const& in_sqlMetadata)
        {
            if (SQL_C_DEFAULT != GetCType())
            {
                return;
            }
            NoteChange();
            m_bound = false;
            // Two lookups lead from the SQL type to its default C type in the internal numbering,
            // and from there to the ODBC constant that the tests below compare.
            int16_t const defaultCType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
                Support::TypeConversionInfo::GetCDefaultType(in_sqlMetadata.GetTDWType()));
            // Wide text uses the driver manager's encoding, narrow text the one set on the
            // connection. If the connection has none, the encoding is left as it was, and so it is
            // for types that are not text.
            if (SQL_C_WCHAR == defaultCType)
            {
                CData().GetMetadata()->SetEncoding(kadro_wstring::s_driverManagerEncoding);
            }
            else if (SQL_C_CHAR == defaultCType)
            {
                Support::AttributeData const* encoding = m_connection.GetProperty(DAZ::DAZ_CONN_APP_CHAR_ENCODING);
                if (nullptr != encoding)
                {
                    CData().GetMetadata()->SetEncoding(static_cast<Support::EncodingType>(encoding->GetInt16Value()));
                }
            }
        }

        // Places the record on one row of a bound array. Rows count from 1. It leaves the base
        // pointers alone and sets byte offsets, which the GetRow methods then add, so it has to
        // run before they are used for that row. It does not call NoteChange, since moving to
        // another row alters no field.
        void AppDescriptorRecord::SetOffset(uint64_t in_bindType, int64_t in_bindOffset, uint64_t in_row)
        {
            KD_ASSERT(in_row > 0);
            int64_t const r = static_cast<int64_t>(in_row - 1);
            // Row-wise binding: the data and the length sit in one structure, so both step by its
            // size. With a bind type of 24, a bind offset of 100 and row 3, both offsets are 100 +
            // 2 * 24 = 148.
            if (0 != in_bindType)
            {
                m_dataStride = in_bindType;
                m_lengthIndicatorStride = in_bindType;
                m_lengthIndicatorOffset = in_bindOffset + r * static_cast<int64_t>(in_bindType);
                CData().SetOffset(m_lengthIndicatorOffset);
            }
            else
            {
                Support::SqlCTypeMetadata const* metadata = CData().GetMetadata();
                // Column-wise binding: data and lengths are two separate arrays with their own
                // steps. A fixed-length type steps by its own size, other types by the buffer
                // length the application gave. For 4-byte data, 8-byte lengths, a bind offset of
                // 100 and row 3, the data offset is 108 and the length offset 116.
                uint64_t const element =
                    metadata->IsFixedLength() ? metadata->GetFixedOctetLength() : metadata->GetOctetLength();
                m_lengthIndicatorStride = sizeof(SQLLEN);
                m_dataStride = element;
                m_lengthIndicatorOffset = in_bindOffset + r * static_cast<int64_t>(sizeof(SQLLEN));
                CData().SetOffset(in_bindOffset + r * static_cast<int64_t>(element));
            }
            m_bindOffset = in_bindOffset;
        }

        // Shortcut for an application that binds the same column again with only new addresses.
        // True means the record is fully bound. False means nothing was touched and the caller has
        // to go through the ordinary field writes and MarkBound.
        bool AppDescriptorRecord::Rebind(int16_t in_cType, int64_t in_bufferLength, void* in_data,
                                         int64_t* in_indicator)
        {
            // C type and buffer length must match the marked bind exactly. After a reset the last
            // bind must also have started from a freshly typed value: otherwise the value could
            // carry settings from before that bind, which a new record would not have. Bound as
            // SQL_C_CHAR with 50 bytes, a call with 60 is refused.
            if (!m_bound || (m_boundCType != in_cType) || (m_boundLength != in_bufferLength) ||
                (m_resetPending && !m_boundFresh))
            {
                return false;
            }
            NoteChange();
            if (m_resetPending)
            {
                // Typing the reset record afresh as in_cType would give the value it still holds
                // from the last bind; the type fields and the change are as that typing leaves them.
                m_resetPending = false;
                SetTypeAndIntervalCode(in_cType);
                // A real typing after a reset would go from SQL_C_DEFAULT to in_cType and so count
                // as a change. MarkBound does not mark default types, so in_cType is a different
                // type here and the report is due.
                Changed();
            }
            // One address serves for both the length and the null indicator, as with the single
            // length-or-indicator argument of the ODBC bind calls.
            m_octetLengthPtr = in_indicator;
            m_indicatorPtr = in_indicator;
            // Writing the same C type clears the value's view and keeps the metadata; the data
            // pointer comes after it.
            Support::SqlCData& cData = *m_cData;
            cData.SetOffset(0);
            cData.SetConvertedLength(0);
            cData.SetNull(false);
            cData.SetWriteWanted(true);
            cData.SetDataPtr(static_cast<unsigned char*>(in_data));
            return true;
        }

        // Records the shape of a bind that has just been completed. It must come after the last
        // field write, because SetField and SetConciseType clear the mark. The C type and length
        // kept here are what Rebind compares with.
        void AppDescriptorRecord::MarkBound(int16_t in_cType, int64_t in_bufferLength)
        {
            // A default C type takes its encoding from each execution's SQL type: never kept.
            NoteChange();
            // A pending reset means the value was not typed by this bind, so there is nothing that
            // could be reused.
            m_bound = (SQL_C_DEFAULT != in_cType) && !m_resetPending;
            // Copied because m_typedFresh follows every later SetConciseType, while Rebind needs
            // to know how the marked bind began.
            m_boundFresh = m_typedFresh;
            m_boundCType = in_cType;
            m_boundLength = in_bufferLength;
        }

        // The null test comes first so that an unbound record gives null and not a small invalid
        // address made of the offset alone.
        unsigned char* AppDescriptorRecord::GetRowDataPtr() const
        {
            unsigned char* data = CData().GetDataPtr();
            return (nullptr == data) ? nullptr : data + CData().GetOffset();
        }

        // The offset counts bytes, so the pointer is taken to a byte pointer for the addition.
        // Adding 16 directly to an int64_t pointer would move it by 128 bytes and not by two
        // entries.
        int64_t* AppDescriptorRecord::GetRowOctetLengthPtr() const
        {
            return (nullptr == m_octetLengthPtr)
                       ? nullptr
                       : reinterpret_cast<int64_t*>(reinterpret_cast<unsigned char*>(m_octetLengthPtr) +
                                                    m_lengthIndicatorOffset);
        }

        // Uses the same offset as the length pointer. When both fields hold one address, as after
        // Rebind, the two methods give the same result.
        int64_t* AppDescriptorRecord::GetRowIndicatorPtr() const
        {
            return (nullptr == m_indicatorPtr)
                       ? nullptr
                       : reinterpret_cast<int64_t*>(reinterpret_cast<unsigned char*>(m_indicatorPtr) +
                                                    m_lengthIndicatorOffset);
        }

        // ---- ImplParamDescriptorRecord ----

        namespace
        {
            // An environment or version property that is absent counts as ODBC 3. The result is
            // read once when a parameter record is built and kept in m_odbcVersion, so a later
            // change of the property does not reach existing records.
            int32_t ReadODBCVersion(DAZ::IConnection& in_connection)
            {
                DAZ::IEnvironment* environment = in_connection.GetParentEnvironment();
                if (nullptr == environment)
                {
                    return SQL_OV_ODBC3;
                }
                Support::AttributeData* version = environment->GetProperty(DAZ::DAZ_ENV_ODBC_VERSION);
                return (nullptr == version) ? SQL_OV_ODBC3 : version->GetInt32Value();
            }
        }

        // A new parameter is an unnamed, nullable input with no type chosen yet. m_bindingChanged
        // starts as true so that a record nobody has looked at yet counts as changed.
        ImplParamDescriptorRecord::ImplParamDescriptorRecord(DAZ::IConnection& in_connection, uint16_t in_recNumber,
                                                             DescriptorHeader const* in_owner) :
            DescriptorRecord(in_connection, SQL_DEFAULT, 0, in_owner),
            m_metadata(in_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(0, false,
                                                                                           Support::TDW_BUFFER_OWNED)),
            m_parameterType(SQL_PARAM_INPUT), m_nullable(SQL_NULLABLE), m_caseSensitive(0), m_unnamed(SQL_UNNAMED),
            m_recNumber(in_recNumber), m_bindingChanged(true), m_odbcVersion(ReadODBCVersion(in_connection)),
            m_bindShape(), m_hasBindShape(false)
        {
        }

        // The metadata is cloned, so the copy can be altered without affecting the original. Two
        // things are deliberately not taken over: the owning header, which means changes to the
        // copy are not counted, and the bind shape, which the copy has to build up anew.
        ImplParamDescriptorRecord::ImplParamDescriptorRecord(ImplParamDescriptorRecord const& in_other) :
            DescriptorRecord(in_other.m_connection, in_other.m_type, in_other.m_intervalCode, nullptr),
            m_metadata(in_other.m_metadata->Clone()), m_parameterType(in_other.m_parameterType),
            m_nullable(in_other.m_nullable), m_caseSensitive(in_other.m_caseSensitive), m_name(in_other.m_name),
            m_unnamed(in_other.m_unnamed), m_recNumber(in_other.m_recNumber),
            m_bindingChanged(in_other.m_bindingChanged), m_odbcVersion(in_other.m_odbcVersion), m_bindShape(),
            m_hasBindShape(false)
        {
        }

        ImplParamDescriptorRecord::~ImplParamDescriptorRecord() {}

        // Parameter records describe the data source's side, so SQL types are the legal ones here,
        // in contrast to the C types of the application record.
        bool ImplParamDescriptorRecord::IsLegalGeneralType(int16_t in_type) const
        {
            return m_connection.GetTypeConversionInfo()->IsSupportedSQLType(in_type);
        }

        // The type is checked before anything changes, so a refused one leaves the record intact.
        // Afterwards the metadata is filled with the defaults of the new type, even when the type
        // is the same as before. Length, precision and scale must therefore be written after the
        // type, or they are lost.
        bool ImplParamDescriptorRecord::SetConciseType(int16_t in_conciseType)
        {
            if (!IsLegalConciseType(in_conciseType))
            {
                KDRAISE(InvalidSQLTypeException, kadro_wstring("IllegalDescConciseType"));
            }
            ForgetBindShape();
            // Read before SetTypeDefaults overwrites the metadata, as the return value tells
            // whether the type changed.
            int16_t const old = m_metadata->GetSqlType();
            m_connection.GetSqlTypeMetadataFactory()->SetTypeDefaults(in_conciseType, *m_metadata);
            SetTypeAndIntervalCode(in_conciseType);
            return old != in_conciseType;
        }

        // Some of these fields can only be read: SetField has no case for the fixed-precision
        // flag, the two type names and the radix, and raises for them. In the other direction
        // SetField takes SQL_DESC_DATA_PTR, which is not in this list because a parameter record
        // stores no data pointer.
        bool ImplParamDescriptorRecord::IsSupportedField(int16_t in_fieldId)
        {
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
            case SQL_DESC_UNSIGNED:
            case SQL_DESC_FIXED_PREC_SCALE:
            case SQL_DESC_CASE_SENSITIVE:
            case SQL_DESC_TYPE_NAME:
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            case SQL_DESC_LOCAL_TYPE_NAME:
            case SQL_DESC_NUM_PREC_RADIX:
            case SQL_DESC_PARAMETER_TYPE:
            case SQL_DESC_TYPE:
            case SQL_DESC_LENGTH:
            case SQL_DESC_PRECISION:
            case SQL_DESC_SCALE:
            case SQL_DESC_DATETIME_INTERVAL_CODE:
            case SQL_DESC_NULLABLE:
            case SQL_DESC_NAME:
            case SQL_DESC_UNNAMED:
            case SQL_DESC_OCTET_LENGTH:
                return true;
            default:
                return false;
            }
        }

        // Both can be read through GetField, while SetField has no case for them.
        bool ImplParamDescriptorRecord::IsSupportedSDKField(int16_t in_fieldId)
        {
            return (DESC_ENCODING == in_fieldId) || (DESC_DATA_TYPE_VERSION == in_fieldId);
        }

        // Writes one field and marks the binding as changed without comparing old and new values,
        // unlike the application record. The mark and the dropped bind shape come before the
        // switch, so they also hold when the write is refused.
        void ImplParamDescriptorRecord::SetField(int16_t in_fieldId, void* in_value, int32_t in_length)
        {
            m_bindingChanged = true;
            ForgetBindShape();
            // Taken before the write because they decide which partner field follows along: the
            // meaning of length, precision and scale depends on the type the record has now.
            bool const timeLike = (SQL_DATETIME == m_type) || (SQL_INTERVAL == m_type);
            bool const approximate = m_metadata->IsApproximateNumericType();
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
                SetConciseType(Read<int16_t>(in_value));
                return;
            case SQL_DESC_UNSIGNED:
                // Only SQL_TRUE (1) makes the type unsigned. Any other number, such as 2, makes it
                // signed.
                m_metadata->SetIsUnsigned(SQL_TRUE == Read<int16_t>(in_value));
                return;
            case SQL_DESC_CASE_SENSITIVE:
                m_caseSensitive = Read<int32_t>(in_value);
                return;
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            {
                int32_t const value = Read<int32_t>(in_value);
                m_metadata->SetLengthOrIntervalPrecision(static_cast<uint64_t>(static_cast<int64_t>(value)));
                // For exact numbers and text the precision follows the length. Time types keep
                // their fraction digits in the precision, and an approximate number keeps the one
                // its type gave it, so those are left out.
                if (!timeLike && !approximate)
                {
                    m_metadata->SetPrecision(static_cast<int16_t>(value));
                }
                return;
            }
            case SQL_DESC_PARAMETER_TYPE:
            {
                int16_t const value = Read<int16_t>(in_value);
                if ((SQL_PARAM_INPUT != value) && (SQL_PARAM_INPUT_OUTPUT != value) && (SQL_PARAM_OUTPUT != value))
                {
                    // This condition only adds a trace line. Whatever the version, 8 and 16 go on
                    // to the same error as other unknown directions, and m_parameterType keeps its
                    // old value.
                    if (((8 == value) || (16 == value)) && (m_odbcVersion >= 380))
                    {
                        KD_TRACE(1, "Stream parameters not supported YET");
                    }
                    KD_TRACE(1, "InvalidParameterType: %d", static_cast<int>(value));
                    KDRAISE(ErrorException, Support::DIAG_INVALID_PARAM_TYPE, Support::ODBC_ERROR,
                            kadro_wstring("InvalidParameterType"));
                }
                m_parameterType = value;
                return;
            }
            case SQL_DESC_TYPE:
            {
                int16_t const value = Read<int16_t>(in_value);
                // A value that is legal as a concise type is taken as one, so a full date type
                // (91) is accepted here and ends up split into verbose type and subcode. What is
                // left, such as SQL_DATETIME, goes to SetType, which needs the subcode to be in
                // place already.
                if (IsLegalConciseType(value))
                {
                    SetConciseType(value);
                }
                else
                {
                    SetType(value);
                }
                return;
            }
            case SQL_DESC_LENGTH:
            {
                uint64_t const value = Read<uint64_t>(in_value);
                // For an interval the written length is the column size. The leading precision
                // lives in the shared length field and must not be overwritten by it.
                if (SQL_INTERVAL == m_type)
                {
                    m_metadata->SetColumnSize(static_cast<uint32_t>(value));
                }
                else
                {
                    m_metadata->SetLengthOrIntervalPrecision(value);
                }
                if (!timeLike && !approximate)
                {
                    m_metadata->SetPrecision(static_cast<int16_t>(value));
                }
                return;
            }
            case SQL_DESC_PRECISION:
            {
                // A write to an approximate type is dropped without an error, because its
                // precision is fixed by the type.
                if (approximate)
                {
                    return;
                }
                int16_t const value = Read<int16_t>(in_value);
                m_metadata->SetPrecision(value);
                // Time types keep precision and scale equal, since both give the fraction digits.
                // The other types pair the precision with the length: 12 for a decimal makes both
                // 12.
                if (timeLike)
                {
                    m_metadata->SetScale(value);
                }
                else
                {
                    m_metadata->SetLengthOrIntervalPrecision(static_cast<uint64_t>(static_cast<int64_t>(value)));
                }
                return;
            }
            case SQL_DESC_SCALE:
            {
                int16_t const value = Read<int16_t>(in_value);
                m_metadata->SetScale(value);
                // Counterpart of the precision case: whichever of the two fields is written for a
                // time type, both hold the same number afterwards.
                if (timeLike)
                {
                    m_metadata->SetPrecision(value);
                }
                return;
            }
            case SQL_DESC_DATETIME_INTERVAL_CODE:
                // Stored unchecked and without effect on the concise type. The type has to be
                // written afterwards to make the subcode count.
                m_intervalCode = Read<int16_t>(in_value);
                return;
            case SQL_DESC_NULLABLE:
                m_nullable = Read<int16_t>(in_value);
                return;
            case SQL_DESC_DATA_PTR:
                // The pointer is neither read nor kept. For an implementation parameter
                // descriptor, ODBC uses this write to ask for the consistency check, so null works
                // as well as any address.
                CheckConsistency(m_metadata->GetSqlType(), m_metadata.Get());
                return;
            case SQL_DESC_NAME:
            {
                // The name is converted into a local string first, so that a conversion which
                // raises leaves the old name and the unnamed flag as they were. Giving a name also
                // marks the parameter as named.
                kadro_wstring name;
                Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                    static_cast<unsigned char const*>(in_value), in_length, true, name);
                m_name = name;
                m_unnamed = SQL_NAMED;
            }
                return;
            case SQL_DESC_UNNAMED:
                m_unnamed = Read<int16_t>(in_value);
                return;
            case SQL_DESC_OCTET_LENGTH:
                m_metadata->SetOctetLength(Read<uint64_t>(in_value));
                return;
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
        }

        // String fields go through ExtractStringData, which needs the buffer length, the listener
        // for a cut and the flag for characters or bytes. The other fields are written at their
        // natural width and ignore those arguments.
        void ImplParamDescriptorRecord::GetField(Support::IWarningListener* in_listener, int16_t in_fieldId,
                                                 void* out_value, int32_t in_bufferLength, int32_t* out_stringLength,
                                                 bool in_lengthsInChars) const
        {
            Support::SqlTypeMetadata const& metadata = *m_metadata;
            bool const timeLike = (SQL_DATETIME == m_type) || (SQL_INTERVAL == m_type);
            // The driver's semantics object decides whether the type has a length that can be
            // stated. If not, the length field answers 0, the octet length SQL_NO_TOTAL and the
            // precision of a non-numeric type 0.
            bool const lengthKnown = Driver::GetDriverUnchecked()->GetSemantics()->IsLengthKnown(metadata);
            switch (in_fieldId)
            {
            case SQL_DESC_CONCISE_TYPE:
                Write<int16_t>(out_value, out_stringLength, metadata.GetSqlType());
                return;
            case SQL_DESC_UNSIGNED:
                Write<int16_t>(out_value, out_stringLength, metadata.IsUnsigned() ? 1 : 0);
                return;
            case SQL_DESC_FIXED_PREC_SCALE:
                Write<int16_t>(out_value, out_stringLength, metadata.IsFixedPrecScale() ? 1 : 0);
                return;
            case SQL_DESC_CASE_SENSITIVE:
                Write<int32_t>(out_value, out_stringLength, m_caseSensitive);
                return;
            case SQL_DESC_TYPE_NAME:
                DescriptorHelper::ExtractStringData(in_listener, metadata.GetTypeName(), in_bufferLength, out_value,
                                                    out_stringLength, in_lengthsInChars);
                return;
            case SQL_DESC_DATETIME_INTERVAL_PRECISION:
                // Exact numbers answer with the precision, all other types with the length field,
                // which for an interval is the leading precision.
                Write<int32_t>(out_value, out_stringLength,
                               metadata.IsExactNumericType()
                                   ? metadata.GetPrecision()
                                   : static_cast<int32_t>(metadata.GetLengthOrIntervalPrecision()));
                return;
            case SQL_DESC_LOCAL_TYPE_NAME:
                DescriptorHelper::ExtractStringData(in_listener, metadata.GetLocalTypeName(), in_bufferLength,
                                                    out_value, out_stringLength, in_lengthsInChars);
                return;
            case SQL_DESC_NUM_PREC_RADIX:
                Write<int32_t>(out_value, out_stringLength, metadata.GetNumPrecRadix());
                return;
            case SQL_DESC_PARAMETER_TYPE:
                Write<int16_t>(out_value, out_stringLength, m_parameterType);
                return;
            case SQL_DESC_TYPE:
                Write<int16_t>(out_value, out_stringLength, m_type);
                return;
            case SQL_DESC_LENGTH:
                // The stored length is turned into a column size by the metadata, so the number
                // given out can differ from the one that was written.
                Write<uint64_t>(out_value, out_stringLength,
                                lengthKnown ? metadata.GetColumnSize(metadata.GetLengthOrIntervalPrecision()) : 0);
                return;
            case SQL_DESC_PRECISION:
            {
                // Numeric and time types have a real precision. Others answer with their length if
                // it fits the 16-bit field: 32767 is given as it is, while 32768 gives 0 and not a
                // negative number.
                int16_t value = 0;
                if (metadata.IsApproximateNumericType() || metadata.IsExactNumericType() || metadata.IsDatetimeType() ||
                    metadata.IsIntervalType())
                {
                    value = metadata.GetPrecision();
                }
                else if (lengthKnown && (metadata.GetLengthOrIntervalPrecision() <= 32767))
                {
                    value = static_cast<int16_t>(metadata.GetLengthOrIntervalPrecision());
                }
                Write<int16_t>(out_value, out_stringLength, value);
                return;
            }
            case SQL_DESC_SCALE:
                // Reading the precision is enough for time types, since SetField writes both
                // fields together for them.
                Write<int16_t>(out_value, out_stringLength, timeLike ? metadata.GetPrecision() : metadata.GetScale());
                return;
            case SQL_DESC_DATETIME_INTERVAL_CODE:
                Write<int16_t>(out_value, out_stringLength, m_intervalCode);
                return;
            case SQL_DESC_NULLABLE:
                Write<int16_t>(out_value, out_stringLength, m_nullable);
                return;
            case SQL_DESC_NAME:
                DescriptorHelper::ExtractStringData(in_listener, m_name, in_bufferLength, out_value, out_stringLength,
                                                    in_lengthsInChars);
                return;
            case SQL_DESC_UNNAMED:
                Write<int16_t>(out_value, out_stringLength, m_unnamed);
                return;
            case SQL_DESC_OCTET_LENGTH:
                // Written as a signed number because SQL_NO_TOTAL is negative (-4).
                Write<int64_t>(out_value, out_stringLength,
                               lengthKnown ? static_cast<int64_t>(metadata.GetOctetLength()) : SQL_NO_TOTAL);
                return;
            case DESC_ENCODING:
                Write<int32_t>(out_value, out_stringLength, static_cast<int32_t>(metadata.GetEncoding()));
                return;
            case DESC_DATA_TYPE_VERSION:
                Write<int16_t>(out_value, out_stringLength, metadata.GetDataTypeVersion());
                return;
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
        }

        // The kind of the field comes from the SQL type utilities and decides how the raw buffer
        // is read. The method can be const because it alters the metadata behind the pointer and
        // not the record's own members. The bind shape is dropped here as for the standard fields.
        void ImplParamDescriptorRecord::SetCustomField(int16_t in_fieldId, void* in_value, int32_t in_length) const
        {
            ForgetBindShape();
            Support::AttributeType const type = m_sqlUtilities->GetCustomMetadataFieldType(in_fieldId);
            m_metadata->SetField(in_fieldId, Support::AutoPtr<Support::AttributeData>(
                                                 Attributes::MakeNewAttrData(in_value, type, in_length)));
        }

        // For callers that already have the value as an attribute: ownership passes to the
        // metadata, and the kind is not looked up again.
        void ImplParamDescriptorRecord::SetCustomField(int16_t in_fieldId,
                                                       Support::AutoPtr<Support::AttributeData> in_value) const
        {
            ForgetBindShape();
            m_metadata->SetField(in_fieldId, std::move(in_value));
        }

        void ImplParamDescriptorRecord::GetCustomField(Support::IWarningListener* in_listener, int16_t in_fieldId,
                                                       void* out_value, int32_t in_bufferLength,
                                                       int32_t* out_stringLength, bool in_lengthsInChars) const
        {
            KD_ASSERT(!in_lengthsInChars);
            Support::AttributeData* value = m_metadata->GetField(in_fieldId);
            // A custom field without a value raises here. The overload below hands the null
            // pointer to its caller, who has to test it.
            if (nullptr == value)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
            Attributes::ExtractAttrData(in_listener, *value, in_bufferLength, out_value, out_stringLength);
        }

        Support::AttributeData* ImplParamDescriptorRecord::GetCustomField(int16_t in_fieldId) const
        {
            return m_metadata->GetField(in_fieldId);
        }

        // Translates the ODBC direction into the data source interface's own enumeration. The
        // constructor sets SQL_PARAM_INPUT and SetField lets through just the three values handled
        // here. A new direction has to be added in both places, since the default branch aborts
        // and does not raise an error that could be reported.
        DAZ::DAZParameterType ImplParamDescriptorRecord::GetParameterType() const
        {
            switch (m_parameterType)
            {
            case SQL_PARAM_INPUT:
                return DAZ::DAZ_PARAM_INPUT;
            case SQL_PARAM_INPUT_OUTPUT:
                return DAZ::DAZ_PARAM_INPUT_OUTPUT;
            case SQL_PARAM_OUTPUT:
                return DAZ::DAZ_PARAM_OUTPUT;
            default:
                KD_ABORT("Invalid parameter type %d", static_cast<int>(m_parameterType));
            }
        }
    }
}
