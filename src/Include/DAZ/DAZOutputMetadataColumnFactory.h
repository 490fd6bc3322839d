#ifndef KADRO_DAZ_DAZOUTPUTMETADATACOLUMNFACTORY_H
#define KADRO_DAZ_DAZOUTPUTMETADATACOLUMNFACTORY_H

#include "DAZ/CatalogFunctionHelper.h"
#include "DAZ/DAZMetadataTypes.h"
#include "DAZ/DAZOutputMetadataColumn.h"
#include "Support/AutoPtr.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class DAZMetadataSource;
        class IStatement;

        /// Builds the columns of the catalog results. A column's name depends on the result, on the
        /// OLE DB flag and on the ODBC 3 flag; its type, nullability and size on its tag. The list
        /// functions append in column order; on a failure the columns made so far stay in the list,
        /// where the caller deletes them.
        class DAZOutputMetadataColumnFactory
        {
        public:
            typedef IDataEngine::CatalogFunctionHelper CatalogFunctionHelper;

            /// One column; "InvalidColumnTag" for a tag that labels no column.
            static Support::AutoPtr<DAZOutputMetadataColumn>
            CreateDAZMetadataColumn(IStatement* in_statement, DAZMetadataTableID in_metadataTableID,
                                    DAZOutputMetadataColumnTag in_outputColumnTag,
                                    DAZDerivedMetadataColumnID in_derivedID, CatalogFunctionHelper const& in_helper,
                                    bool in_isOLEDB, bool in_isODBC3);

            /// The layout of the result, then the source's overrides; "InvalidMetadataTableID"
            /// above 17, before any column is made. The source may be null.
            static void PopulateDAZOutputMetadataColumnList(IStatement* in_statement,
                                                            DAZMetadataTableID in_metadataTableID, bool in_isOLEDB,
                                                            bool in_isODBC3,
                                                            std::vector<DAZOutputMetadataColumn*>& io_columns,
                                                            CatalogFunctionHelper const& in_helper,
                                                            DAZMetadataSource* in_source);

#define KADRO_DAZ_DECLARE_LIST(name)                                                                                   \
    static void name(IStatement* in_statement, DAZMetadataTableID in_metadataTableID,                                  \
                     std::vector<DAZOutputMetadataColumn*>& io_columns, bool in_isOLEDB, bool in_isODBC3,              \
                     CatalogFunctionHelper const& in_helper);
            KADRO_DAZ_DECLARE_LIST(PopulateDAZTableMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZCatalogMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZSchemaMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZTableTypeMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZTablePrivilegesMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZColumnsMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZColumnPrivilegesMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZForeignKeysMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZPrimaryKeysMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZSpecialColumnsMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZStatisticsMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZProceduresMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZProcedureColumnsMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZTypeInfoMetadataOutputColumnList)
            KADRO_DAZ_DECLARE_LIST(PopulateDAZCatalogSchemaMetadataOutputColumnList)
#undef KADRO_DAZ_DECLARE_LIST

#define KADRO_DAZ_DECLARE_JDBC_LIST(name)                                                                              \
    static void name(IStatement* in_statement, std::vector<DAZOutputMetadataColumn*>& io_columns,                      \
                     CatalogFunctionHelper const& in_helper);
            KADRO_DAZ_DECLARE_JDBC_LIST(PopulateDAZFunctionsJdbc4MetadataOutputColumnList)
            KADRO_DAZ_DECLARE_JDBC_LIST(PopulateDAZFunctionColumnsJdbc4MetadataOutputColumnList)
            KADRO_DAZ_DECLARE_JDBC_LIST(PopulateDAZPseudoColumnsJdbc41MetadataOutputColumnList)
#undef KADRO_DAZ_DECLARE_JDBC_LIST

        private:
            DAZOutputMetadataColumnFactory() = delete;

            typedef void (*ListFunction)(IStatement*, DAZMetadataTableID, std::vector<DAZOutputMetadataColumn*>&, bool,
                                         bool, CatalogFunctionHelper const&);
            static ListFunction const LIST_FUNCTIONS[];
        };
    }
}

#endif
