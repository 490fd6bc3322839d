#ifndef KADRO_ODBC_QUERYEXECUTION_FIXEDWIDTHCELLCONVERTER_H
#define KADRO_ODBC_QUERYEXECUTION_FIXEDWIDTHCELLCONVERTER_H

#include "Support/AutoPtr.h"
#include "Support/IWarningListener.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"

#include <cstdint>
#include <memory>

namespace Kadro
{
    namespace DAZ
    {
        class IResult;
    }

    namespace ODBC
    {
        /// Converts a result-set cell whole, in one step, through a single-value converter.
        class FixedWidthCellConverter
        {
        public:
            /// in_column counts from 1; the value object is made for the column's metadata.
            FixedWidthCellConverter(DAZ::IResult* in_result, std::unique_ptr<Support::SqlData> in_source,
                                    Support::IWarningListener* in_diagnostics, uint16_t in_column);

            /// The target and its converter, both made by the caller for the bound C type.
            void Attach(Support::SqlCData* in_target, Support::AutoPtr<Support::ISqlToCConverter> in_converter);

            /// Length and indicator may be null or equal; a NULL without an indicator is 22002.
            void ConvertFixedWidthType(int64_t* out_length, int64_t* out_indicator, int64_t in_row);

            /// Another result with the very columns the value object was made for.
            void SetResult(DAZ::IResult* in_result) { m_result = in_result; }

            Support::SqlData& GetSource() { return *m_source; }
            int16_t GetCType() const { return m_cType; }

        private:
            DAZ::IResult* m_result;
            std::unique_ptr<Support::SqlData> m_source;
            Support::SqlCData* m_target;
            Support::IWarningListener* m_diagnostics;
            Support::AutoPtr<Support::ISqlToCConverter> m_converter;
            uint16_t m_columnIndex;
            int16_t m_cType;
        };
    }
}

#endif
