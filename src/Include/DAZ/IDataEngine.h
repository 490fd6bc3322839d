#ifndef KADRO_DAZ_IDATAENGINE_H
#define KADRO_DAZ_IDATAENGINE_H

#include "DAZ/DAZMetadataTypes.h"
#include "Support/AutoPtr.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IQueryExecutor;
        class IResult;

        /// A statement's engine: prepares statement text and answers catalog calls. Made by the
        /// statement, owned by its caller, used on the thread that runs the statement's call.
        class IDataEngine
        {
        public:
            /// Sizes the catalog output columns; it comes with the catalog framework.
            class CatalogFunctionHelper;

            virtual ~IDataEngine() {}

            /// The result of a catalog call, owned by the caller.
            virtual IResult* MakeNewMetadataResult(DAZMetadataTableID in_tableID,
                                                   std::vector<Support::Variant> const& in_restrictions,
                                                   Support::kadro_wstring const& in_escapeChar,
                                                   Support::kadro_wstring const& in_identifierQuoteChar,
                                                   bool in_filterAsIdentifier) = 0;

            /// The form a driver implements; the default is an internal fault.
            virtual Support::AutoPtr<IQueryExecutor> Prepare(Support::kadro_wstring const& in_sql);

            /// The form the ODBC layer calls; the default calls Prepare(in_sql) and ignores the flag.
            virtual Support::AutoPtr<IQueryExecutor> Prepare(Support::kadro_wstring const& in_sql,
                                                             bool in_autoPopulateParameters);

            /// The next preparation belongs to a direct execution.
            virtual void SetDirectExecute() = 0;

            /// The row source of a catalog call, owned by the caller; may be null.
            virtual DAZMetadataSource* MakeNewMetadataTable(DAZMetadataTableID in_tableID,
                                                            DAZMetadataRestrictionMap& in_restrictions,
                                                            std::vector<DAZMetadataFilter*> const& in_filters,
                                                            Support::kadro_wstring const& in_escapeChar,
                                                            Support::kadro_wstring const& in_identifierQuoteChar,
                                                            bool in_filterAsIdentifier) = 0;
            virtual DAZMetadataSource* MakeNewMetadataTable(DAZMetadataTableID in_tableID,
                                                            DAZMetadataRestrictionMap& in_restrictions,
                                                            Support::kadro_wstring const& in_escapeChar,
                                                            Support::kadro_wstring const& in_identifierQuoteChar,
                                                            bool in_filterAsIdentifier) = 0;

            virtual CatalogFunctionHelper const& GetCatalogFunctionHelper() const = 0;

            /// Takes the source, the columns and the filters; the result is owned by the caller.
            virtual IResult* GetMetadataResultImplementation(DAZMetadataTableID in_tableID,
                                                             DAZMetadataRestrictionMap& in_restrictions,
                                                             DAZMetadataSource* in_source,
                                                             std::vector<DAZOutputMetadataColumn*>& io_columns,
                                                             std::vector<DAZMetadataFilter*>& io_filters) = 0;

            virtual bool IsODBCVersion3() = 0;
        };
    }
}

#endif
