/*
 * Builds the result set of a catalog function. MakeNewMetadataResult() drives the sequence:
 * restrictions become filters, filters become a restriction map, the map goes to the metadata
 * table, and the table, output columns and filters end up in one filtered result. The client API
 * and ODBC version steer the type codes, column names and final shape; they are read from the
 * environment once and cached in the engine. For OLE DB the type restrictions are replaced
 * beforehand and the finished result is adapted afterwards.
 */
#include "DAZ/DAZDataEngine.h"

#include "Catalog/CatalogColumnTable.h"
#include "Catalog/OLEDB/SchemaResultAdapters.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/DAZEmptyMetadataSource.h"
#include "DAZ/DAZEnvPropertyKey.h"
#include "DAZ/DAZMetadataFilterFactory.h"
#include "DAZ/DAZMetadataRestrictionGenerator.h"
#include "DAZ/DAZOutputMetadataColumnFactory.h"
#include "DAZ/FilteredMetadataResult.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/IStatement.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The client API value that selects the OLE DB shapes.
            constexpr int32_t OLEDB_API = 3;

            /// The date, time and timestamp codes of ODBC 2 and ODBC 3.
            struct DateTimeCodes
            {
                int16_t odbc2;
                int16_t odbc3;
            };

            // Each row pairs the two codes of one type, 9 with 91, 10 with 92 and 11 with 93, and
            // can be read in either direction.
            constexpr DateTimeCodes DATETIME_CODES[] = {
                {SQL_DATE, SQL_TYPE_DATE}, {SQL_TIME, SQL_TYPE_TIME}, {SQL_TIMESTAMP, SQL_TYPE_TIMESTAMP}};

            // Translates a code to the application's ODBC version: 9 becomes 91 for ODBC 3, and 91
            // becomes 9 for ODBC 2. A code that already fits, or one of another type such as 4,
            // matches no row and comes back unchanged.
            int16_t MapTypeCode(int16_t in_code, bool in_isODBC3)
            {
                for (DateTimeCodes const& codes : DATETIME_CODES)
                {
                    if (in_isODBC3 && (codes.odbc2 == in_code))
                    {
                        return codes.odbc3;
                    }
                    if (!in_isODBC3 && (codes.odbc3 == in_code))
                    {
                        return codes.odbc2;
                    }
                }
                return in_code;
            }

            // The chain is followed directly, so the statement must have a parent connection and
            // that connection a parent environment.
            IEnvironment* EnvironmentOf(IStatement* in_statement)
            {
                return in_statement->GetParentConnection()->GetParentEnvironment();
            }
        }

        // The API value and version set here are placeholders; m_environmentRead starts false so
        // that the first ReadEnvironment() replaces them.
        DAZDataEngine::DAZDataEngine(IStatement* in_statement) :
            m_statement(in_statement), m_isDirectExecute(false), m_environmentRead(false), m_apiValue(0),
            m_isODBC3(true)
        {
            KD_ASSERT(m_statement);
            // The helper needs the connection before GetColumnSize() can resolve sizes that come
            // from a connection property.
            m_helper.SetConnection(m_statement->GetParentConnection());
        }

        // Runs on first use and keeps both values from then on, so a later change to either
        // environment property is not noticed by this engine.
        void DAZDataEngine::ReadEnvironment() const
        {
            if (m_environmentRead)
            {
                return;
            }
            IEnvironment* const environment = EnvironmentOf(m_statement);
            m_apiValue = environment->GetProperty(DAZ_ENV_CLIENT_API)->GetInt32Value();
            // Only the value 2 selects ODBC 2 behaviour; any other number counts as ODBC 3.
            m_isODBC3 = (2 != environment->GetProperty(DAZ_ENV_ODBC_VERSION)->GetInt32Value());
            // Set last, so that when a property read throws, the next call reads both again
            // instead of trusting half-filled values.
            m_environmentRead = true;
        }

        DAZDataEngine::~DAZDataEngine() {}

        ILogger* DAZDataEngine::GetLog()
        {
            return m_statement->GetLog();
        }

        void DAZDataEngine::SetDirectExecute()
        {
            m_isDirectExecute = true;
        }

        bool DAZDataEngine::IsODBCVersion3()
        {
            ReadEnvironment();
            return m_isODBC3;
        }

        IDataEngine::CatalogFunctionHelper const& DAZDataEngine::GetCatalogFunctionHelper() const
        {
            return m_helper;
        }

        // Only a driver property of exactly 1 turns filtering on. The flag is not cached, so each
        // call asks the driver again.
        bool DAZDataEngine::IsFilteringRows()
        {
            IDriver* const driver = EnvironmentOf(m_statement)->GetParentDriver();
            return 1 == driver->GetProperty(DAZ_DRIVER_PROP_CATALOG_RESTRICTION_FLAG)->GetUInt32Value();
        }

        // Drops the filter list and forwards the rest, so the shorter overload learns what to
        // restrict from the map and not from the filter objects.
        DAZMetadataSource*
        DAZDataEngine::MakeNewMetadataTable(DAZMetadataTableID in_tableID, DAZMetadataRestrictionMap& io_restrictions,
                                            std::vector<DAZMetadataFilter*> const&, kadro_wstring const& in_escapeChar,
                                            kadro_wstring const& in_identifierQuoteChar, bool in_filterAsIdentifier)
        {
            return MakeNewMetadataTable(in_tableID, io_restrictions, in_escapeChar, in_identifierQuoteChar,
                                        in_filterAsIdentifier);
        }

        // A derived engine has to supply the table. This body ends in KD_ABORT rather than
        // returning null, because null would pass for an empty table in
        // GetMetadataResultImplementation().
        DAZMetadataSource* DAZDataEngine::MakeNewMetadataTable(DAZMetadataTableID, DAZMetadataRestrictionMap&,
                                                               kadro_wstring const&, kadro_wstring const&, bool)
        {
            KD_ABORT("Not implemented!");
        }

        IResult* DAZDataEngine::GetMetadataResultImplementation(DAZMetadataTableID in_tableID,
                                                                DAZMetadataRestrictionMap& in_restrictions,
                                                                DAZMetadataSource* in_source,
                                                                std::vector<DAZOutputMetadataColumn*>& io_columns,
                                                                std::vector<DAZMetadataFilter*>& io_filters)
        {
            // Owns the source from the first statement on, so the throw below cannot leak it.
            AutoPtr<DAZMetadataSource> source(in_source);
            if (source.IsNull())
            {
                // No source means no rows, but the caller still gets a result with its columns.
                // Filtering is switched on here whatever the driver flag says.
                source.Attach(new DAZEmptyMetadataSource(in_restrictions));
                return new FilteredMetadataResult(source.Detach(), io_columns, io_filters, GetLog(), true);
            }
            // Valid IDs run from 0 to DAZ_MAX_METADATA_TABLE_ID inclusive. When this throws, the
            // columns and filters are still in the caller's vectors, and the catch block of
            // MakeNewMetadataResult() deletes them.
            if ((in_tableID < 0) || (in_tableID > DAZ_MAX_METADATA_TABLE_ID))
            {
                Catalog::ThrowInvalidMetadataTableID(in_tableID);
            }
            bool const filterRows = IsFilteringRows();
            return new FilteredMetadataResult(source.Detach(), io_columns, io_filters, GetLog(), filterRows);
        }

        // For OLE DB the requested types give way to a single 0; the original list is not lost, as
        // MakeNewMetadataResult() hands it to AdaptResultForAPI(). Otherwise values are converted
        // one by one in order, so {9, 4} becomes {91, 4} under ODBC 3, and an empty list stays
        // empty.
        std::vector<Variant> DAZDataEngine::MapTypeValuesIfNecessary(std::vector<Variant> const& in_restrictions,
                                                                     int32_t in_apiValue)
        {
            if (OLEDB_API == in_apiValue)
            {
                return std::vector<Variant>{Variant(static_cast<int16_t>(0))};
            }
            bool const isODBC3 = IsODBCVersion3();
            std::vector<Variant> mapped;
            mapped.reserve(in_restrictions.size());
            for (Variant const& restriction : in_restrictions)
            {
                // The value is read as a 16-bit integer next, so a restriction of another type
                // breaks the precondition.
                KD_ASSERT(Variant::TYPE_INT16 == restriction.GetValueType());
                mapped.push_back(Variant(MapTypeCode(restriction.GetInt16Value(), isODBC3)));
            }
            return mapped;
        }

        IResult* DAZDataEngine::AdaptResultForAPI(int32_t in_apiValue, DAZMetadataTableID in_tableID,
                                                  std::vector<Variant> const& in_restrictions, IResult* in_result)
        {
            if (OLEDB_API != in_apiValue)
            {
                return in_result;
            }
            return OLEDB::AdaptSchemaResult(in_tableID, in_restrictions, in_result);
        }

        // The order of steps is fixed by what each one consumes: the map generator needs the
        // filters, the table needs the map, and the column factory is given the finished table.
        IResult* DAZDataEngine::MakeNewMetadataResult(DAZMetadataTableID in_tableID,
                                                      std::vector<Variant> const& in_restrictions,
                                                      kadro_wstring const& in_escapeChar,
                                                      kadro_wstring const& in_identifierQuoteChar,
                                                      bool in_filterAsIdentifier)
        {
            // Declared outside the try block so that the catch block can still reach the raw
            // pointers they hold.
            std::vector<DAZMetadataFilter*> filters;
            std::vector<DAZOutputMetadataColumn*> columns;
            try
            {
                // Without identifier filtering the value is 0, which sends both the type mapping
                // and the final adaptation down the non-OLE DB path. The column factory below asks
                // GetAPIValue() itself and does not depend on this choice.
                int32_t const apiValue = in_filterAsIdentifier ? GetAPIValue() : 0;
                // Only the type info table has its restrictions mapped as type codes; for other
                // tables they pass through as given.
                std::vector<Variant> const restrictions = (DAZ_TYPE_INFO_METADATA == in_tableID)
                                                              ? MapTypeValuesIfNecessary(in_restrictions, apiValue)
                                                              : in_restrictions;
                IConnection* const connection = m_statement->GetParentConnection();
                DAZMetadataFilterFactory::PopulateDAZMetadataFilterList(restrictions, in_tableID, in_escapeChar,
                                                                        in_identifierQuoteChar, in_filterAsIdentifier,
                                                                        IsODBCVersion3(), filters, connection);

                DAZMetadataRestrictionMap restrictionMap;
                DAZMetadataRestrictionGenerator generator(restrictionMap, IsFilteringRows());
                generator.PopulateDAZInputFilterMap(in_tableID, restrictions, filters);

                // Holds the table until Detach(), so a failure while the columns are built still
                // frees it.
                AutoPtr<DAZMetadataSource> source(MakeNewMetadataTable(
                    in_tableID, restrictionMap, filters, in_escapeChar, in_identifierQuoteChar, in_filterAsIdentifier));
                DAZOutputMetadataColumnFactory::PopulateDAZOutputMetadataColumnList(
                    m_statement, in_tableID, OLEDB_API == GetAPIValue(), IsODBCVersion3(), columns,
                    GetCatalogFunctionHelper(), source.Get());
                // Takes the source, the columns and the filters, also when it throws.
                IResult* const result =
                    GetMetadataResultImplementation(in_tableID, restrictionMap, source.Detach(), columns, filters);
                // Passes the caller's own restrictions, not the mapped ones, because for OLE DB
                // the mapped list no longer holds the requested types.
                return AdaptResultForAPI(apiValue, in_tableID, in_restrictions, result);
            }
            catch (...)
            {
                ILogger* const log = GetLog();
                if (nullptr != log)
                {
                    ErrorException::LogCurrentException(*log, "Kadro::DAZ", "DAZDataEngine", "MakeNewMetadataResult");
                }
                // The vectors do not delete what their pointers refer to, so the filters and
                // columns they still hold are freed here before the exception goes on.
                for (DAZMetadataFilter* filter : filters)
                {
                    delete filter;
                }
                for (DAZOutputMetadataColumn* column : columns)
                {
                    delete column;
                }
                // Rethrows the same exception, so the caller sees its original type.
                throw;
            }
        }
    }
}
