#ifndef KADRO_DAZ_ICOLUMNS_H
#define KADRO_DAZ_ICOLUMNS_H

#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DAZ
    {
        class IColumn;

        /// The columns of a result, by 0-based position. Returned columns stay owned by the list.
        class IColumns
        {
        public:
            virtual ~IColumns() {}

            virtual IColumn* GetColumn(uint16_t in_column) const = 0;
            virtual uint16_t GetColumnCount() const = 0;
            /// in_log must not be null.
            virtual void LogColumns(Support::ILogger* in_log) const = 0;
            virtual IColumn* GetColumn(std::string const& in_name) const = 0;
            virtual IColumn* GetColumn(Support::kadro_wstring const& in_name) const = 0;
            virtual uint16_t GetColumnIndex(std::string const& in_name) const = 0;
            virtual uint16_t GetColumnIndex(Support::kadro_wstring const& in_name) const = 0;
        };
    }
}

#endif
