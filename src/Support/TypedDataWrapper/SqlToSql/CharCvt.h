#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_CHARCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_CHARCVT_H

// Character values copied or transcoded between the character types, byte copies of binary
// values, and GUIDs to and from their 36-character text.

#include "SqlToSqlCommon.h"

#include "Support/IWStreamConverter.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

#include <memory>

namespace Kadro
{
    namespace Support
    {
        /// The builder of the cells between two character types: a byte copy for equal encodings,
        /// else a transcoder chosen by the source's wide flag.
        AutoPtr<ISqlToSqlConverter> SqlToSqlIdentCharCvtBuilder(const SqlTypeMetadata& in_source,
                                                                const SqlTypeMetadata& in_target);

        /// The bytes of a character or binary value, unchanged.
        class IdentVarLenCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override;
        };

        /// Text from the source's encoding into the target's; the stream converter is made on the
        /// first value and kept while it serves the pair. One thread at a time.
        class SqlToSqlTranscodingCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override;

        private:
            std::unique_ptr<IWStreamConverter> m_converter;
        };

        template <class X>
        class CharToCharCvt : public SqlToSqlTranscodingCvt
        {
        };

        template <class X>
        class WCharToWCharCvt : public SqlToSqlTranscodingCvt
        {
        };

        /// Parses GUID text: blanks around it, the 36-character form alone or in braces, or the
        /// escape {guid '...'}. A failure is invalid character value for application values
        /// (in_isApplicationValue) and numeric out of range (invalid) for SQL values.
        AutoPtr<ConversionResult> StringToGuid(const char* in_text, size_t in_length, bool in_isApplicationValue,
                                               TDWGuid& out_guid);

        /// Text into a GUID; also usable from an application value.
        template <class X>
        class CharToGuidCvt : public ISqlToSqlConverter, public ICToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(TDWGuid));
                SqlToSqlSourceText text;
                if (!text.Load(in_source, SqlToSqlIsWide<X>::value))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                return StringToGuid(text.Data(), text.Length(), false, SqlToSqlValue<TDWGuid>(io_target));
            }

            AutoPtr<ConversionResult> Convert(SqlCData& in_source, SqlData& io_target) override;
        };

        template <>
        AutoPtr<ConversionResult> CharToGuidCvt<char*>::Convert(SqlCData& in_source, SqlData& io_target);
        template <>
        AutoPtr<ConversionResult> CharToGuidCvt<wchar_t*>::Convert(SqlCData& in_source, SqlData& io_target);

        /// A GUID as 36 upper-case characters.
        template <class X>
        class GuidToCharCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                char text[37];
                SqlToSqlValue<TDWGuid>(in_source).ToCharArray(text, true);
                if (!SqlToSqlPutText<X>(text, 36, io_target))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                return SqlToSqlNoResult();
            }
        };
    }
}

#endif
