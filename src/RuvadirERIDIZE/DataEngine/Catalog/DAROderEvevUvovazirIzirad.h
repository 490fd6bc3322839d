#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_CATALOG_DARODEREVEVUVOVAZIRIZIRAD_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_CATALOG_DARODEREVEVUVOVAZIRIZIRAD_H

#include "DAZ/DAZMetadataSource.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        struct ZEVSettings;

        /// SQLGetTypeInfo's rows, built in memory from the session's type settings and the ODBC
        /// version: no request goes to the server. The framework filters them by the type argument.
        class DAROderEvevUvovazirIzirad : public DAZ::DAZMetadataSource
        {
        public:
            /// One type name's row; null strings serve NULL.
            struct _SQLTypeInfo
            {
                Support::kadro_wstring TYPE_NAME;
                int16_t DATA_TYPE = 0;
                int32_t COLUMN_SIZE = 0;
                Support::kadro_wstring LITERAL_PREFIX;
                Support::kadro_wstring LITERAL_SUFFIX;
                Support::kadro_wstring CREATE_PARAMS;
                Support::kadro_wstring LOCAL_TYPE_NAME;
                int16_t NULLABLE = 1;
                int16_t CASE_SENSITIVE = 0;
                int16_t SEARCHABLE = 0;
                int16_t UNSIGNED_ATTRIBUTE = 0;
                int16_t FIXED_PREC_SCALE = 0;
                int16_t AUTO_UNIQUE_VALUE = 0;
                int16_t MINIMUM_SCALE = 0;
                int16_t MAXIMUM_SCALE = 0;
                int16_t INTERVAL_PRECISION = 0;
            };

            /// Builds and sorts the rows (by DATA_TYPE, the types that map to their code exactly
            /// before bool and super, then TYPE_NAME). in_rowLimit 0: no limit; it counts the rows
            /// before the framework's filter.
            DAROderEvevUvovazirIzirad(DAZ::DAZMetadataRestrictionMap const& in_restrictions, bool in_isODBC3,
                                      ZEVSettings const& in_settings, uint64_t in_rowLimit);
            ~DAROderEvevUvovazirIzirad() override;

            void CloseCursor() override;
            bool GetMetadata(DAZ::DAZOutputMetadataColumnTag in_tag, Support::SqlData* io_data, int64_t in_offset,
                             int64_t in_maxSize) override;
            /// DAZ_DIR_NEXT only.
            bool Move(DAZ::DAZDirection in_direction, int64_t in_offset) override;

            /// The rows of the settings, unsorted.
            static std::vector<_SQLTypeInfo> InitializeData(bool in_isODBC3, ZEVSettings const& in_settings);

            /// The rows in the order served.
            std::vector<_SQLTypeInfo> const& GetRows() const { return m_rows; }

        private:
            std::vector<_SQLTypeInfo> m_rows;
            size_t m_current;
            uint64_t m_rowLimit;
            uint64_t m_steps;
            bool m_started;
        };
    }
}

#endif
