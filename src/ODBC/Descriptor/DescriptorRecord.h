#ifndef KADRO_ODBC_DESCRIPTOR_DESCRIPTORRECORD_H
#define KADRO_ODBC_DESCRIPTOR_DESCRIPTORRECORD_H

#include "DAZ/DAZSemanticsTypes.h"
#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

#include <sqlext.h>

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
    }

    namespace Support
    {
        class IWarningListener;
        class SqlCData;
        class SqlCDataTypeUtilities;
        class SqlDataTypeUtilities;
        class SqlTypeMetadata;
        class TypeMetadata;
    }

    namespace ODBC
    {
        class AppDescriptor;
        class DescriptorHeader;

        /// What every descriptor record has: SQL_DESC_TYPE and the datetime/interval code, kept
        /// consistent with the concise type, and the consistency check of SQL_DESC_DATA_PTR.
        class DescriptorRecord
        {
        public:
            virtual ~DescriptorRecord();

            DescriptorRecord(DescriptorRecord const&) = delete;
            DescriptorRecord& operator=(DescriptorRecord const&) = delete;

            virtual bool IsLegalGeneralType(int16_t in_type) const = 0;
            /// True when the concise type changed.
            virtual bool SetConciseType(int16_t in_conciseType) = 0;

            bool IsLegalConciseType(int16_t in_conciseType) const;
            void SetTypeAndIntervalCode(int16_t in_conciseType);
            bool SetType(int16_t in_type);
            void CheckConsistency(int16_t in_conciseType, Support::TypeMetadata* in_metadata) const;

            int16_t GetType() const { return m_type; }
            int16_t GetIntervalCode() const { return m_intervalCode; }
            DAZ::IConnection& GetConnection() const { return m_connection; }

        protected:
            /// in_owner: the header of the descriptor whose table holds the record, whose change
            /// generation every write of the record grows; null for a default record or a copy.
            DescriptorRecord(DAZ::IConnection& in_connection, int16_t in_type, int16_t in_code,
                             DescriptorHeader const* in_owner);

            /// Every writer of the record's fields or of its C or SQL metadata calls this.
            void NoteChange() const;

            DescriptorHeader const* const m_ownerHeader;
            int16_t m_type;
            int16_t m_intervalCode;
            DAZ::IConnection& m_connection;
            Support::SqlDataTypeUtilities* m_sqlUtilities;
            Support::SqlCDataTypeUtilities* m_cUtilities;
        };

        /// A record of an application descriptor: the application's buffer for one column or
        /// parameter, and the offsets of the current row.
        class AppDescriptorRecord : public DescriptorRecord
        {
        public:
            AppDescriptorRecord(DAZ::IConnection& in_connection, AppDescriptor* in_owner, uint16_t in_recNumber);
            ~AppDescriptorRecord() override;

            bool IsLegalGeneralType(int16_t in_type) const override;
            bool SetConciseType(int16_t in_conciseType) override;

            /// The value points to the field's width; the three pointer fields take the pointer itself.
            void SetField(Support::IWarningListener* in_listener, int16_t in_fieldId, void* in_value,
                          int32_t in_length);
            void GetField(Support::IWarningListener* in_listener, int16_t in_fieldId, void* out_value,
                          int32_t in_bufferLength, int32_t* out_stringLength, bool in_lengthsInChars) const;
            void SetCustomField(Support::IWarningListener* in_listener, int16_t in_fieldId, void* in_value,
                                int32_t in_length);
            void GetCustomField(Support::IWarningListener* in_listener, int16_t in_fieldId, void* out_value,
                                int32_t in_bufferLength, int32_t* out_stringLength, bool in_lengthsInChars) const;
            void OverrideEncodingIfNeeded(Support::SqlTypeMetadata const& in_sqlMetadata);

            /// Gives the record the fields of a new one, keeping its storage for the slot's next record:
            /// the C value is brought to its new state when it is next used or typed.
            void ResetToDefaults();

            /// Offsets of a 1-based row for row-wise (bind type = row size) or column-wise (0) binding.
            void SetOffset(uint64_t in_bindType, int64_t in_bindOffset, uint64_t in_row);

            /// SQLBindParameter again with the C type and buffer length of the last one, the record
            /// untouched since: the type's defaults and the octet length that bind wrote are still
            /// there, so only the pointers are set and the value's view is cleared, as writing the
            /// same type again would leave it. A record reset since (SQL_RESET_PARAMS keeps it as
            /// the slot's spare) takes this road too when that bind typed its value afresh, so the
            /// value holds what typing a reset record afresh would give. False, and nothing
            /// written, when the fields must be written in full.
            bool Rebind(int16_t in_cType, int64_t in_bufferLength, void* in_data, int64_t* in_indicator);
            /// What SQLBindParameter wrote in full; every other writer of the record forgets it.
            void MarkBound(int16_t in_cType, int64_t in_bufferLength);
            /// Whether the record is as its last SQLBindParameter left it, which typed its value
            /// afresh: reset and bound again the same way (Rebind), it is as it is now.
            bool IsAsBound() const { return m_bound && m_boundFresh && !m_resetPending; }

            static bool IsSupportedField(int16_t in_fieldId);
            static bool IsSupportedSDKField(int16_t in_fieldId);

            Support::SqlCData* GetCData() const { return &CData(); }
            int16_t GetCType() const;
            int64_t* GetIndicatorPtr() const { return m_indicatorPtr; }
            int64_t* GetOctetLengthPtr() const { return m_octetLengthPtr; }
            int64_t GetBindOffset() const { return m_bindOffset; }
            int64_t GetLengthIndicatorOffset() const { return m_lengthIndicatorOffset; }
            uint64_t GetLengthIndicatorStride() const { return m_lengthIndicatorStride; }
            uint64_t GetDataStride() const { return m_dataStride; }
            uint16_t GetRecordNumber() const { return m_recNumber; }

            /// The row's addresses: pointer plus the offsets last set; null for a null pointer.
            unsigned char* GetRowDataPtr() const;
            int64_t* GetRowOctetLengthPtr() const;
            int64_t* GetRowIndicatorPtr() const;

        private:
            void Changed();
            /// The C value; after a reset, first brought to what a new record's value holds.
            Support::SqlCData& CData() const
            {
                if (m_resetPending)
                {
                    TakeNewType(SQL_C_DEFAULT);
                }
                return *m_cData.Get();
            }
            /// Types the C value as a new record's value typed so would be.
            void TakeNewType(int16_t in_cType) const;

            Support::AutoPtr<Support::SqlCData> m_cData;
            mutable bool m_resetPending;
            int64_t* m_indicatorPtr;
            int64_t* m_octetLengthPtr;
            int64_t m_bindOffset;
            int64_t m_lengthIndicatorOffset;
            uint64_t m_lengthIndicatorStride;
            uint64_t m_dataStride;
            AppDescriptor* m_owner;
            uint16_t m_recNumber;
            /// The C type and buffer length of the last full SQLBindParameter, while m_bound holds;
            /// m_boundFresh when that bind typed the value afresh (a reset record or another
            /// type), so its precision and length still count as the type's defaults.
            int16_t m_boundCType;
            int64_t m_boundLength;
            mutable bool m_bound;
            bool m_boundFresh;
            /// Whether the last concise type written typed the value afresh.
            bool m_typedFresh;
        };

        /// A record of the implementation parameter descriptor: one parameter's SQL type, name,
        /// nullability and direction.
        class ImplParamDescriptorRecord : public DescriptorRecord
        {
        public:
            /// in_owner as for every record; null for the default record.
            ImplParamDescriptorRecord(DAZ::IConnection& in_connection, uint16_t in_recNumber,
                                      DescriptorHeader const* in_owner);
            /// A copy belongs to no descriptor: writing it changes none.
            ImplParamDescriptorRecord(ImplParamDescriptorRecord const& in_other);
            ~ImplParamDescriptorRecord() override;

            bool IsLegalGeneralType(int16_t in_type) const override;
            bool SetConciseType(int16_t in_conciseType) override;

            void SetField(int16_t in_fieldId, void* in_value, int32_t in_length);
            void GetField(Support::IWarningListener* in_listener, int16_t in_fieldId, void* out_value,
                          int32_t in_bufferLength, int32_t* out_stringLength, bool in_lengthsInChars) const;
            void SetCustomField(int16_t in_fieldId, void* in_value, int32_t in_length) const;
            void SetCustomField(int16_t in_fieldId, Support::AutoPtr<Support::AttributeData> in_value) const;
            void GetCustomField(Support::IWarningListener* in_listener, int16_t in_fieldId, void* out_value,
                                int32_t in_bufferLength, int32_t* out_stringLength, bool in_lengthsInChars) const;
            Support::AttributeData* GetCustomField(int16_t in_fieldId) const;

            Support::kadro_wstring const& GetName() const { return m_name; }
            void SetName(Support::kadro_wstring const& in_name)
            {
                ForgetBindShape();
                m_name = in_name;
            }
            uint16_t GetRecordNumber() const { return m_recNumber; }
            DAZ::DAZParameterType GetParameterType() const;
            /// The data store's mark, which each execution takes: no change of the record.
            void SetBindingChanged(bool in_changed) { m_bindingChanged = in_changed; }
            bool HasBindingChanged() const { return m_bindingChanged; }
            Support::SqlTypeMetadata* GetMetadata() const { return m_metadata.Get(); }
            int16_t GetNullable() const { return m_nullable; }

            /// What SQLBindParameter wrote into a record: its fields are a function of these alone
            /// (the type's defaults, then the size and digits written over them).
            struct BindShape
            {
                int16_t m_cType;
                int16_t m_sqlType;
                int16_t m_ioType;
                int16_t m_digits;
                uint64_t m_columnSize;

                bool operator==(BindShape const& in_other) const
                {
                    return (m_cType == in_other.m_cType) && (m_sqlType == in_other.m_sqlType) &&
                           (m_ioType == in_other.m_ioType) && (m_digits == in_other.m_digits) &&
                           (m_columnSize == in_other.m_columnSize);
                }
            };

            /// True when the last SQLBindParameter on this record had this shape and nothing has
            /// written the record since: binding the same shape again would leave every field as it is.
            bool HoldsBindShape(BindShape const& in_shape) const { return m_hasBindShape && (m_bindShape == in_shape); }
            void SetBindShape(BindShape const& in_shape)
            {
                // The shape the record holds, written again, changes nothing.
                if (HoldsBindShape(in_shape))
                {
                    return;
                }
                NoteChange();
                m_bindShape = in_shape;
                m_hasBindShape = true;
            }
            /// The application's SQLBindParameter wrote the record, and nothing has since.
            bool IsBoundByApplication() const { return m_hasBindShape; }
            /// Every other writer of the record or its metadata calls this; it is a change of the
            /// record.
            void ForgetBindShape() const
            {
                NoteChange();
                m_hasBindShape = false;
            }

            static bool IsSupportedField(int16_t in_fieldId);
            static bool IsSupportedSDKField(int16_t in_fieldId);

        private:
            Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
            int16_t m_parameterType;
            int16_t m_nullable;
            int32_t m_caseSensitive;
            Support::kadro_wstring m_name;
            int16_t m_unnamed;
            uint16_t m_recNumber;
            bool m_bindingChanged;
            int32_t m_odbcVersion;
            BindShape m_bindShape;
            mutable bool m_hasBindShape;
        };
    }
}

#endif
