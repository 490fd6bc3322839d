#ifndef KADRO_DAZ_DAZMETADATACOLUMNS_H
#define KADRO_DAZ_DAZMETADATACOLUMNS_H

#include "DAZ/IColumns.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class DAZCustomMetadataColumn;
        class DAZOutputMetadataColumn;

        /// The columns of a catalog result: the output columns, then the source's custom columns.
        /// Owns neither list; their holder (the result) keeps them alive longer.
        class DAZMetadataColumns : public IColumns
        {
        public:
            DAZMetadataColumns(std::vector<DAZOutputMetadataColumn*> const& in_outputColumns,
                               std::vector<DAZCustomMetadataColumn*> const& in_customColumns);
            ~DAZMetadataColumns() override;

            /// BadColumnException "InvalidColumnNum" past both lists.
            IColumn* GetColumn(uint16_t in_column) const override;
            uint16_t GetColumnCount() const override;
            void LogColumns(Support::ILogger* in_log) const override;
            /// BadColumnException "InvalidColumnName" when no column has the name.
            IColumn* GetColumn(std::string const& in_name) const override;
            IColumn* GetColumn(Support::kadro_wstring const& in_name) const override;
            uint16_t GetColumnIndex(std::string const& in_name) const override;
            uint16_t GetColumnIndex(Support::kadro_wstring const& in_name) const override;

        private:
            std::vector<DAZOutputMetadataColumn*> const& m_outputColumns;
            std::vector<DAZCustomMetadataColumn*> const& m_customColumns;
        };
    }
}

#endif
