#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMVALUECONVERTER_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMVALUECONVERTER_H

// Converts one input parameter value from the application's C buffer into its source's SQL
// value, reading the ODBC length and indicator words; keeps one converter per parameter.

#include "Support/EncodingType.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ICToSqlConverter;
        class IWarningListener;
        class SqlCData;
        class SqlConverterFactory;
        class SqlData;
        class SqlDataFactory;
        class SqlTypeMetadata;
        class TypeConversionInfo;
    }

    namespace DAZ
    {
        class IQueryExecutor;
    }

    namespace ODBC
    {
        class DataParamSource;
        class Statement;

        class ParamValueConverter
        {
        public:
            /// in_executor, when given, says which parameters' character values are held to the
            /// column size they were bound with; without one, every parameter's are.
            explicit ParamValueConverter(Statement& in_statement, DAZ::IQueryExecutor* in_executor = nullptr);
            /// Takes over in_other's converters; in_other keeps none.
            ParamValueConverter(ParamValueConverter& in_other);
            ~ParamValueConverter();
            ParamValueConverter& operator=(ParamValueConverter const&) = delete;

            /// Drops every converter, keeping the number of slots.
            void Reset();

            /// The parameter's converter, made for its first value and kept until Reset.
            Support::ICToSqlConverter* GetConverter(uint16_t in_paramNum, Support::SqlCData& in_cData,
                                                    Support::SqlData& in_sqlData);

            /// True when the source holds the value, NULL or the default mark; false for a value
            /// given at execution time. in_paramSet and in_paramNum are the row and column of errors.
            bool ConvertInputParamValue(int64_t const* in_octetLength, int64_t const* in_indicator,
                                        Support::SqlCData& io_cData, int64_t in_paramSet, uint16_t in_paramNum,
                                        DataParamSource& io_source);

            /// The length of a character or binary source; SQL_NTS when it must be measured.
            static int64_t GetLengthOfSourceData(void const* in_data, int64_t const* in_octetLength,
                                                 int64_t in_paramSet, uint16_t in_paramNum);

            [[noreturn]] static void ThrowInvalidUseOfNullPointerException(int64_t in_paramSet, uint16_t in_paramNum);

            /// Text of a Unicode encoding that is not text (invalid UTF-8, an unpaired surrogate) is
            /// refused with 22018 naming its position, before a converter would put U+FFFD in its place.
            static void CheckText(unsigned char const* in_text, int64_t in_byteLength,
                                  Support::EncodingType in_encoding, int64_t in_paramSet, uint16_t in_paramNum);

            size_t GetNumSlots() const { return m_converters.size(); }

        private:
            /// Whether the column size holds the value: it does but for text into a character
            /// parameter the executor leaves to the server.
            bool LimitsByColumnSize(uint16_t in_paramNum, bool in_textSource,
                                    Support::SqlTypeMetadata const& in_sqlMeta) const;

            std::vector<Support::ICToSqlConverter*> m_converters;
            Support::IWarningListener* m_listener;
            Support::SqlConverterFactory* m_factory;
            Support::SqlDataFactory* m_dataFactory;
            Support::TypeConversionInfo* m_typeInfo;
            DAZ::IQueryExecutor* m_executor;
        };
    }
}

#endif
