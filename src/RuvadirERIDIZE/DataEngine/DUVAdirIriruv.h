#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_DUVADIRIRIRUV_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_DUVADIRIRIRUV_H

#include "DAZ/IDataEngine.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IStatement;
    }

    namespace RuvadirERIDIZE
    {
        class ZEVClient;
        class ZEVStatement;

        /// The driver's data engine for one use of a statement: it draws the statement's execution
        /// number and holds the session for it from construction to destruction. Preparing and the
        /// catalog functions come with the query executor and the catalog queries.
        class DUVAdirIriruv : public DAZ::IDataEngine
        {
        public:
            /// Claims the session: waits for a statement of another thread, and raises
            /// "ZEVConcurrentStatementError" while another statement of this thread holds it.
            explicit DUVAdirIriruv(ZEVStatement* in_statement);
            /// Discards what is still pending and releases the session.
            ~DUVAdirIriruv() override;

            DAZ::IResult* MakeNewMetadataResult(DAZ::DAZMetadataTableID in_tableID,
                                                std::vector<Support::Variant> const& in_restrictions,
                                                Support::kadro_wstring const& in_escapeChar,
                                                Support::kadro_wstring const& in_identifierQuoteChar,
                                                bool in_filterAsIdentifier) override;
            Support::AutoPtr<DAZ::IQueryExecutor> Prepare(Support::kadro_wstring const& in_sql) override;
            void SetDirectExecute() override;
            DAZ::DAZMetadataSource* MakeNewMetadataTable(DAZ::DAZMetadataTableID in_tableID,
                                                         DAZ::DAZMetadataRestrictionMap& in_restrictions,
                                                         std::vector<DAZ::DAZMetadataFilter*> const& in_filters,
                                                         Support::kadro_wstring const& in_escapeChar,
                                                         Support::kadro_wstring const& in_identifierQuoteChar,
                                                         bool in_filterAsIdentifier) override;
            DAZ::DAZMetadataSource* MakeNewMetadataTable(DAZ::DAZMetadataTableID in_tableID,
                                                         DAZ::DAZMetadataRestrictionMap& in_restrictions,
                                                         Support::kadro_wstring const& in_escapeChar,
                                                         Support::kadro_wstring const& in_identifierQuoteChar,
                                                         bool in_filterAsIdentifier) override;
            CatalogFunctionHelper const& GetCatalogFunctionHelper() const override;
            DAZ::IResult* GetMetadataResultImplementation(DAZ::DAZMetadataTableID in_tableID,
                                                          DAZ::DAZMetadataRestrictionMap& in_restrictions,
                                                          DAZ::DAZMetadataSource* in_source,
                                                          std::vector<DAZ::DAZOutputMetadataColumn*>& io_columns,
                                                          std::vector<DAZ::DAZMetadataFilter*>& io_filters) override;
            bool IsODBCVersion3() override;

            ZEVClient& GetClient() const { return *m_client; }
            int32_t GetExecutionNumber() const { return m_executionNumber; }
            bool IsDirectExecute() const { return m_directExecute; }

        private:
            ZEVStatement* m_statement;
            ZEVClient* m_client;
            int32_t m_executionNumber;
            bool m_directExecute;
        };
    }
}

#endif
