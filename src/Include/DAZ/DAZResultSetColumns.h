#ifndef KADRO_DAZ_DAZRESULTSETCOLUMNS_H
#define KADRO_DAZ_DAZRESULTSETCOLUMNS_H

#include "DAZ/IColumns.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// A list of columns in position order, owning them or not as the constructor says.
        /// Lookups by name walk from position 0 and take the first column whose name equals the
        /// one sought code unit for code unit.
        class DAZResultSetColumns : public IColumns
        {
        public:
            explicit DAZResultSetColumns(bool in_ownsColumns = true);
            ~DAZResultSetColumns() override;

            DAZResultSetColumns(DAZResultSetColumns const&) = delete;
            DAZResultSetColumns& operator=(DAZResultSetColumns const&) = delete;

            /// Appends at the next position. in_column must not be null (internal check). A column
            /// that cannot be appended (the list already holds 65,535 columns, the most a 16-bit
            /// position reaches) is deleted and the failure propagates.
            void AddColumn(IColumn* in_column);

            /// BadColumnException "InvalidColumnNum" at or past the count.
            IColumn* GetColumn(uint16_t in_column) const override;
            uint16_t GetColumnCount() const override;
            void LogColumns(Support::ILogger* in_log) const override;
            /// BadColumnException "InvalidColumnName" when no column has the name.
            IColumn* GetColumn(std::string const& in_name) const override;
            IColumn* GetColumn(Support::kadro_wstring const& in_name) const override;
            uint16_t GetColumnIndex(std::string const& in_name) const override;
            uint16_t GetColumnIndex(Support::kadro_wstring const& in_name) const override;

        private:
            std::vector<IColumn*> m_columns;
            bool m_ownsColumns;
        };
    }
}

#endif
