#ifndef KADRO_DAZ_DAZDATAENGINE_H
#define KADRO_DAZ_DAZDATAENGINE_H

#include "DAZ/CatalogFunctionHelper.h"
#include "DAZ/IDataEngine.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DAZ
    {
        class IStatement;

        /// The base of a statement's data engine. It answers a catalog call from a metadata source
        /// that the driver supplies (MakeNewMetadataTable): it maps the type codes of a type
        /// information call, builds the call's filters and restriction map, asks for the source,
        /// builds the result's columns, wraps all in a FilteredMetadataResult and, for the OLE DB
        /// API only, in that API's adapter. The API value and the ODBC version are read once, at
        /// construction; driver property 22 at every call.
        class DAZDataEngine : public IDataEngine
        {
        public:
            /// The statement is not owned; its environment must hold properties 3 and 4.
            explicit DAZDataEngine(IStatement* in_statement);
            ~DAZDataEngine() override;

            IResult* MakeNewMetadataResult(DAZMetadataTableID in_tableID,
                                           std::vector<Support::Variant> const& in_restrictions,
                                           Support::kadro_wstring const& in_escapeChar,
                                           Support::kadro_wstring const& in_identifierQuoteChar,
                                           bool in_filterAsIdentifier) override;

            void SetDirectExecute() override;

            /// Calls the form without filters.
            DAZMetadataSource* MakeNewMetadataTable(DAZMetadataTableID in_tableID,
                                                    DAZMetadataRestrictionMap& in_restrictions,
                                                    std::vector<DAZMetadataFilter*> const& in_filters,
                                                    Support::kadro_wstring const& in_escapeChar,
                                                    Support::kadro_wstring const& in_identifierQuoteChar,
                                                    bool in_filterAsIdentifier) override;
            /// The driver's hook: the base is an internal fault. May return null (no rows).
            DAZMetadataSource* MakeNewMetadataTable(DAZMetadataTableID in_tableID,
                                                    DAZMetadataRestrictionMap& in_restrictions,
                                                    Support::kadro_wstring const& in_escapeChar,
                                                    Support::kadro_wstring const& in_identifierQuoteChar,
                                                    bool in_filterAsIdentifier) override;

            CatalogFunctionHelper const& GetCatalogFunctionHelper() const override;

            /// Takes the source (null: an empty one), the columns and the filters, also when it
            /// throws ("InvalidMetadataTableID" above 17).
            IResult* GetMetadataResultImplementation(DAZMetadataTableID in_tableID,
                                                     DAZMetadataRestrictionMap& in_restrictions,
                                                     DAZMetadataSource* in_source,
                                                     std::vector<DAZOutputMetadataColumn*>& io_columns,
                                                     std::vector<DAZMetadataFilter*>& io_filters) override;

            bool IsODBCVersion3() override;

            Support::ILogger* GetLog();

        protected:
            /// The restrictions of a type information call: one 16-bit value 0 (all types) under the
            /// OLE DB API; otherwise each code with the date and time codes of the ODBC version.
            std::vector<Support::Variant> MapTypeValuesIfNecessary(std::vector<Support::Variant> const& in_restrictions,
                                                                   int32_t in_apiValue);

            /// The result itself, or for the OLE DB API (3) its table's adapter; takes the result.
            IResult* AdaptResultForAPI(int32_t in_apiValue, DAZMetadataTableID in_tableID,
                                       std::vector<Support::Variant> const& in_restrictions, IResult* in_result);

            IStatement* GetStatement() const { return m_statement; }
            bool IsDirectExecute() const { return m_isDirectExecute; }
            int32_t GetAPIValue() const
            {
                ReadEnvironment();
                return m_apiValue;
            }

            /// Driver property 22 is 1: the framework filters the rows itself.
            bool IsFilteringRows();

        private:
            /// The environment's client API and ODBC version, read at their first use (a catalog
            /// call) rather than for every data engine: an execution never needs them.
            void ReadEnvironment() const;

            IStatement* m_statement;
            bool m_isDirectExecute;
            mutable bool m_environmentRead;
            mutable int32_t m_apiValue;
            mutable bool m_isODBC3;
            CatalogFunctionHelper m_helper;
        };
    }
}

#endif
