#ifndef KADRO_TESTS_DAZ_FAKE_FAKEDATAENGINE_H
#define KADRO_TESTS_DAZ_FAKE_FAKEDATAENGINE_H

#include "DAZ/IDataEngine.h"

namespace KadroFake
{
    class FakeStatement;

    /// The data engine of the fake data store: prepares FakeQueryExecutors from the script's
    /// queries and answers catalog calls with the script's catalog results (an empty result without
    /// columns when there is none). Records "DataEngine::<operation>".
    class FakeDataEngine : public Kadro::DAZ::IDataEngine
    {
    public:
        explicit FakeDataEngine(FakeStatement* in_statement);
        ~FakeDataEngine() override;

        Kadro::DAZ::IResult* MakeNewMetadataResult(Kadro::DAZ::DAZMetadataTableID in_tableID,
                                                   std::vector<Kadro::Support::Variant> const& in_restrictions,
                                                   Kadro::Support::kadro_wstring const& in_escapeChar,
                                                   Kadro::Support::kadro_wstring const& in_identifierQuoteChar,
                                                   bool in_filterAsIdentifier) override;

        using Kadro::DAZ::IDataEngine::Prepare;
        Kadro::Support::AutoPtr<Kadro::DAZ::IQueryExecutor>
        Prepare(Kadro::Support::kadro_wstring const& in_sql) override;

        void SetDirectExecute() override;

        /// The fake has no catalog sources: null.
        Kadro::DAZ::DAZMetadataSource* MakeNewMetadataTable(
            Kadro::DAZ::DAZMetadataTableID in_tableID, Kadro::DAZ::DAZMetadataRestrictionMap& in_restrictions,
            std::vector<Kadro::DAZ::DAZMetadataFilter*> const& in_filters,
            Kadro::Support::kadro_wstring const& in_escapeChar,
            Kadro::Support::kadro_wstring const& in_identifierQuoteChar, bool in_filterAsIdentifier) override;
        Kadro::DAZ::DAZMetadataSource* MakeNewMetadataTable(Kadro::DAZ::DAZMetadataTableID in_tableID,
                                                            Kadro::DAZ::DAZMetadataRestrictionMap& in_restrictions,
                                                            Kadro::Support::kadro_wstring const& in_escapeChar,
                                                            Kadro::Support::kadro_wstring const& in_identifierQuoteChar,
                                                            bool in_filterAsIdentifier) override;

        /// The fake builds no catalog layouts: an internal fault.
        CatalogFunctionHelper const& GetCatalogFunctionHelper() const override;

        /// The fake builds no catalog layouts: an internal fault.
        Kadro::DAZ::IResult* GetMetadataResultImplementation(
            Kadro::DAZ::DAZMetadataTableID in_tableID, Kadro::DAZ::DAZMetadataRestrictionMap& in_restrictions,
            Kadro::DAZ::DAZMetadataSource* in_source, std::vector<Kadro::DAZ::DAZOutputMetadataColumn*>& io_columns,
            std::vector<Kadro::DAZ::DAZMetadataFilter*>& io_filters) override;

        bool IsODBCVersion3() override;

        bool IsDirectExecute() const { return m_isDirectExecute; }

    private:
        FakeStatement* m_statement;
        bool m_isDirectExecute;
    };
}

#endif
