#ifndef KADRO_TESTS_DAZ_FAKE_FAKERESULTSET_H
#define KADRO_TESTS_DAZ_FAKE_FAKERESULTSET_H

#include "FakeScript.h"

#include "DAZ/DAZResultSetColumns.h"
#include "DAZ/DAZSimpleResultSet.h"
#include "DAZ/ExecutedSQLInfo.h"

#include <functional>
#include <set>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
    }
}

namespace KadroFake
{
    /// A result set over scripted rows held in memory. RetrieveData delivers character values in
    /// pieces in the value's encoding, binary values as raw bytes, numbers, BIT, dates, times,
    /// timestamps, exact numerics and GUIDs parsed from the cell's text; intervals are not
    /// supported. Bulk fetch hands every processor, in turn on the calling thread, a kind-2 segment
    /// of the cells' UTF-8 text (the server's text form). Records "Result::<operation>".
    class FakeResultSet : public Kadro::DAZ::DAZSimpleResultSet
    {
    public:
        /// The columns are made with the connection's type factories. in_isCanceled, when set,
        /// ends a scripted wait in a row step with HY008.
        FakeResultSet(Kadro::DAZ::IConnection& in_connection, FakeResult const& in_script,
                      std::function<bool()> in_isCanceled = nullptr);
        ~FakeResultSet() override;

        bool RetrieveData(uint16_t in_column, Kadro::Support::SqlData* io_data, int64_t in_offset,
                          int64_t in_maxSize) override;
        bool HasRowCount() override;
        bool GetRowCount(uint64_t& out_count) override;
        using Kadro::DAZ::DAZSimpleResultSet::GetRowCount;
        Kadro::DAZ::IColumns* GetSelectColumns() override;
        /// When the script allows bulk fetch and every column exists.
        bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
        Kadro::DAZ::ExecutedSQLInfo const& GetExecutedSQLInfo() const override;
        void DiscardRemainingRows() override;

        using Kadro::DAZ::DAZSimpleResultSet::GetCurrentRow;

    protected:
        void DoCloseCursor() override;
        uint64_t DoBulkFetch(uint64_t in_rowCount,
                             std::vector<Kadro::DAZ::IBulkProcessor*> const& in_processors) override;
        bool MoveToNextRow() override;

    private:
        FakeResult const m_script;
        Kadro::DAZ::DAZResultSetColumns m_columns;
        std::function<bool()> m_isCanceled;
    };
}

#endif
