#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTYPEMETADATA_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTYPEMETADATA_H

// One SQL-side type as a descriptor record or a result column sees it. Made and given its
// standard values by a SqlTypeMetadataFactory; sign changes go back through that factory so
// that the integer twins (signed/unsigned TDWType) stay consistent.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/TypeMetadata.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlTypeMetadataFactory;

        class SqlTypeMetadata : public TypeMetadata
        {
        public:
            /// Not owned; it must outlive the metadata.
            explicit SqlTypeMetadata(SqlTypeMetadataFactory& in_factory);
            SqlTypeMetadata(const SqlTypeMetadata& in_other);
            ~SqlTypeMetadata() override;

            /// Exact numerics: negative precision, then negative scale, throw.
            void CheckValidity() const override;

            /// The column size for a value of in_length characters or bytes (character, wide and
            /// binary types); computed for exact numerics, TIME, TIMESTAMP and intervals.
            virtual uint32_t GetColumnSize(uint32_t in_length) const;
            /// The same for a 64-bit length: character, wide and binary types return it unchanged;
            /// other types need it to fit 32 bits (number-cast error otherwise).
            virtual uint64_t GetColumnSize(uint64_t in_length) const;
            virtual uint32_t GetDisplaySize(uint32_t in_length) const;

            virtual void SetScale(int16_t in_scale);
            /// Range-checked by the type-class flags at the time of the call.
            virtual void SetPrecision(int16_t in_precision);

            /// A new copy owned by the caller.
            virtual AutoPtr<SqlTypeMetadata> Clone() const;

            uint32_t GetStoredColumnSize() const { return m_columnSize; }
            void SetColumnSize(uint32_t in_size) { m_columnSize = in_size; }
            uint32_t GetStoredDisplaySize() const { return m_displaySize; }
            void SetDisplaySize(uint32_t in_size) { m_displaySize = in_size; }

            int16_t GetDataSourceType() const { return m_dataSourceType; }
            void SetDataSourceType(int16_t in_type) { m_dataSourceType = in_type; }
            int16_t GetSqlType() const { return m_sqlType; }
            void SetSqlType(int16_t in_type) { m_sqlType = in_type; }
            uint16_t GetUserDataType() const { return m_userDataType; }
            void SetUserDataType(uint16_t in_type) { m_userDataType = in_type; }
            int16_t GetVerboseType() const { return m_verboseType; }
            void SetVerboseType(int16_t in_type) { m_verboseType = in_type; }
            int16_t GetDataTypeVersion() const { return m_dataTypeVersion; }
            int16_t GetIntervalCode() const { return m_intervalCode; }
            void SetIntervalCode(int16_t in_code) { m_intervalCode = in_code; }

            uint64_t GetLengthOrIntervalPrecision() const { return m_lengthOrIntervalPrecision; }
            /// Intervals refuse a leading precision of 10 or more.
            void SetLengthOrIntervalPrecision(uint64_t in_value);
            int16_t GetScale() const { return m_scale; }
            int16_t GetPrecision() const { return m_precision; }

            const kadro_wstring& GetCreateParams() const { return m_createParams.Get(); }
            void SetCreateParams(const kadro_wstring& in_text) { m_createParams.Set(in_text); }
            const kadro_wstring& GetLiteralPrefix() const { return m_literalPrefix.Get(); }
            void SetLiteralPrefix(const kadro_wstring& in_text) { m_literalPrefix.Set(in_text); }
            const kadro_wstring& GetLiteralSuffix() const { return m_literalSuffix.Get(); }
            void SetLiteralSuffix(const kadro_wstring& in_text) { m_literalSuffix.Set(in_text); }
            const kadro_wstring& GetLocalTypeName() const { return m_localTypeName.Get(); }
            void SetLocalTypeName(const kadro_wstring& in_text) { m_localTypeName.Set(in_text); }
            const kadro_wstring& GetTypeName() const { return m_typeName.Get(); }
            void SetTypeName(const kadro_wstring& in_text) { m_typeName.Set(in_text); }

            /// The same texts as constants of the type tables, which last as long as the process:
            /// referred to, not copied, so a standard set-up and a clone copy no text.
            void ReferCreateParams(const kadro_wstring& in_constant) { m_createParams.Refer(in_constant); }
            void ReferLiteralPrefix(const kadro_wstring& in_constant) { m_literalPrefix.Refer(in_constant); }
            void ReferLiteralSuffix(const kadro_wstring& in_constant) { m_literalSuffix.Refer(in_constant); }
            void ReferLocalTypeName(const kadro_wstring& in_constant) { m_localTypeName.Refer(in_constant); }
            void ReferTypeName(const kadro_wstring& in_constant) { m_typeName.Refer(in_constant); }
            // A temporary is no constant.
            void ReferCreateParams(const kadro_wstring&&) = delete;
            void ReferLiteralPrefix(const kadro_wstring&&) = delete;
            void ReferLiteralSuffix(const kadro_wstring&&) = delete;
            void ReferLocalTypeName(const kadro_wstring&&) = delete;
            void ReferTypeName(const kadro_wstring&&) = delete;

            TDWBufferOwnership GetBufferOwnership() const { return m_bufferOwnership; }
            void SetBufferOwnership(TDWBufferOwnership in_ownership) { m_bufferOwnership = in_ownership; }

            bool IsFixedPrecScale() const { return m_isFixedPrecScale; }
            void SetIsFixedPrecScale(bool in_value) { m_isFixedPrecScale = in_value; }
            bool IsWideType() const { return m_isWideType; }
            void SetIsWideType(bool in_value) { m_isWideType = in_value; }

            bool IsUnsigned() const { return m_isUnsigned; }
            /// Goes through the factory, which also switches integer types to their twin.
            void SetIsUnsigned(bool in_isUnsigned);
            /// Stores the flag alone; for factories setting a type up.
            void StoreIsUnsigned(bool in_isUnsigned) { m_isUnsigned = in_isUnsigned; }

            bool IsPrecisionApplicable() const { return m_precisionApplies; }
            /// Recomputes whether precision applies; factories call it after a set-up.
            void OnSqlTypeSet();

        private:
            /// A text of its own, or a constant it refers to.
            class Text
            {
            public:
                const kadro_wstring& Get() const { return (nullptr != m_constant) ? *m_constant : m_own; }
                void Set(const kadro_wstring& in_text)
                {
                    m_own = in_text;
                    m_constant = nullptr;
                }
                void Refer(const kadro_wstring& in_constant)
                {
                    m_constant = &in_constant;
                    m_own.Clear();
                }

            private:
                kadro_wstring m_own;
                const kadro_wstring* m_constant = nullptr;
            };

            SqlTypeMetadataFactory* m_factory;
            uint32_t m_columnSize;
            uint32_t m_displaySize;
            int16_t m_dataSourceType;
            int16_t m_sqlType;
            uint16_t m_userDataType;
            int16_t m_verboseType;
            int16_t m_dataTypeVersion;
            int16_t m_intervalCode;
            uint64_t m_lengthOrIntervalPrecision;
            int16_t m_scale;
            int16_t m_precision;
            Text m_createParams;
            Text m_literalPrefix;
            Text m_literalSuffix;
            Text m_localTypeName;
            Text m_typeName;
            TDWBufferOwnership m_bufferOwnership;
            bool m_isFixedPrecScale;
            bool m_isUnsigned;
            bool m_isWideType;
            bool m_precisionApplies;
        };
    }
}

#endif
