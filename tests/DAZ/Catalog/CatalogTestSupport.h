/*
 * Scripts a catalog metadata source and turns what the framework returns back into text that tests
 * can compare. A test fills m_source, then Call makes an engine whose MakeNewMetadataTable hook
 * records the restriction map and hands out a FakeMetadataSource over a copy of the rows. Read and
 * Column then pull cells through the result. The source writes its record into the fixture's
 * m_source by reference, so a later Call replaces what an earlier one recorded, and results must
 * not outlive the fixture. API value and ODBC version have to be set before the Call they should
 * affect.
 */
#ifndef KADRO_TESTS_DAZ_CATALOG_CATALOGTESTSUPPORT_H
#define KADRO_TESTS_DAZ_CATALOG_CATALOGTESTSUPPORT_H

// The catalog framework over the fake data store: a metadata source whose rows are cells keyed by
// column tag (it records the restriction map and the filters it was handed), a data engine that
// makes it, and a fixture with distinct connection name limits.

#include "FakeStoreFixture.h"
#include "TypeSingletons.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZDataEngine.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/DAZEnvPropertyKey.h"
#include "DAZ/DAZMetadataFilter.h"
#include "DAZ/DAZMetadataSource.h"
#include "DAZ/DAZTypeUtilities.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IDMetadataFilter.h"
#include "DAZ/IResult.h"
#include "DAZ/IsNullOrEmptyMetadataFilter.h"
#include "DAZ/OAMetadataFilter.h"
#include "DAZ/PVMetadataFilter.h"
#include "DAZ/SmallIntMetadataFilter.h"
#include "DAZ/VLMetadataFilter.h"
#include "Support/AttributeData.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/Variant.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CatalogTest
{
    using namespace Kadro::DAZ;
    using namespace Kadro::Support;
    using DAZTest::N;
    using DAZTest::W;

    // The same type that Column returns, so expected and actual lists compare directly, NULL cells
    // included.
    typedef std::vector<std::optional<std::string>> Values;

    /// A NULL cell.
    std::optional<std::string> const NONE = std::nullopt;

    // Gives the optional type directly, so that texts and NONE can stand in one braced list. The
    // pointer must not be null.
    inline std::optional<std::string> S(char const* in_text)
    {
        return std::string(in_text);
    }

    /// A row of the fake source: text by tag, nullopt for NULL; a tag not in the row is NULL too.
    typedef std::map<DAZOutputMetadataColumnTag, std::optional<std::string>> FakeRow;

    /// The kind of a filter, by its class.
    inline std::string KindOf(DAZMetadataFilter const* in_filter)
    {
        // The first cast that succeeds decides. A null pointer fails every cast and so gives "?",
        // as does a class not listed here.
        if (dynamic_cast<IDMetadataFilter const*>(in_filter))
            return "ID";
        if (dynamic_cast<OAMetadataFilter const*>(in_filter))
            return "OA";
        if (dynamic_cast<PVMetadataFilter const*>(in_filter))
            return "PV";
        if (dynamic_cast<VLMetadataFilter const*>(in_filter))
            return "VL";
        if (dynamic_cast<SmallIntMetadataFilter const*>(in_filter))
            return "SI";
        if (dynamic_cast<IsNullOrEmptyMetadataFilter const*>(in_filter))
            return "NE";
        return "?";
    }

    /// What the source was handed.
    struct SourceRecord
    {
        // Set by the engine's hook even when it then returns no source. It stays false if the call
        // is refused before the hook is reached.
        bool made = false;
        // A copy taken when the source was asked for, so it can still be read after the result is
        // gone.
        DAZMetadataRestrictionMap restrictions;
        /// "<kind>:<tag>" per filter, in order, as PassdownFilters saw them.
        std::vector<std::string> filters;
        // True even for an empty filter list, which tells "handed no filters" apart from "not
        // asked".
        bool passedDown = false;
        // Counts each request for a cell, including NULL cells and each piece of a cell read in
        // parts.
        int getMetadataCalls = 0;
    };

    /// Writes a cell's text into the value: character values as wide text, numbers in the value's
    /// own width.
    inline bool WriteCell(std::string const& in_text, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
    {
        // Clears a NULL mark that an earlier row may have left, since the same value object can be
        // filled row after row.
        io_data->SetNull(false);
        if (io_data->GetMetadata()->IsAnyCharacterType())
        {
            // Only character cells honour the offset and the size limit, and the callee's result
            // is passed on. A number is written whole and returns false.
            return DAZTypeUtilities::OutputWVarCharStringData(W(in_text), io_data, in_offset, in_maxSize);
        }
        // Throws if a row holds text without a leading number under a numeric column, so a badly
        // scripted row fails the test visibly.
        long long const value = std::stoll(in_text);
        // The value's own length picks the width, not the column tag. Narrowing keeps the low
        // bytes: "-9" in a two-byte value is stored as 0xFFF7.
        switch (io_data->GetLength())
        {
        case 1:
        {
            uint8_t const narrow = static_cast<uint8_t>(value);
            std::memcpy(io_data->GetBuffer(), &narrow, 1);
            break;
        }
        case 2:
        {
            int16_t const narrow = static_cast<int16_t>(value);
            std::memcpy(io_data->GetBuffer(), &narrow, 2);
            break;
        }
        case 4:
        {
            int32_t const narrow = static_cast<int32_t>(value);
            std::memcpy(io_data->GetBuffer(), &narrow, 4);
            break;
        }
        default:
            // Any other length gets eight bytes, so the buffer must hold at least that many.
            std::memcpy(io_data->GetBuffer(), &value, sizeof(value));
            break;
        }
        return false;
    }

    // Serves the scripted rows forward, one at a time, without filtering them. It keeps its own
    // copy of the rows but only a reference to the record, which must live longer than the source.
    class FakeMetadataSource : public DAZMetadataSource
    {
    public:
        FakeMetadataSource(DAZMetadataRestrictionMap const& in_restrictions, std::vector<FakeRow> const& in_rows,
                           int64_t in_rowCount, SourceRecord& io_record) :
            DAZMetadataSource(in_restrictions),
            m_rows(in_rows), m_rowCount(in_rowCount), m_record(io_record)
        {
        }

        // Puts the position past the last row, so Move returns false from then on. Nothing sets it
        // back.
        void CloseCursor() override { m_next = m_rows.size() + 1; }

        bool GetMetadata(DAZOutputMetadataColumnTag in_tag, SqlData* io_data, int64_t in_offset,
                         int64_t in_maxSize) override
        {
            ++m_record.getMetadataCalls;
            // Needs a current row. Before the first Move the subtraction wraps to a huge index,
            // and past the end the index equals the row count; at() throws in both cases.
            FakeRow const& row = m_rows.at(m_next - 1);
            FakeRow::const_iterator const cell = row.find(in_tag);
            // A missing tag and an explicit nullopt are treated alike. Only the NULL mark is set:
            // the buffer keeps the previous row's bytes, which some filter tests rely on.
            if ((row.end() == cell) || !cell->second)
            {
                io_data->SetNull(true);
                return false;
            }
            return WriteCell(*cell->second, io_data, in_offset, in_maxSize);
        }

        // The scripted number, unrelated to how many rows there are, so a test can tell a count
        // taken from the source from one made by counting rows.
        int64_t GetRowCount() override { return m_rowCount; }

        // Records the filters and leaves the list as it is, so the source takes none of them over.
        void PassdownFilters(std::vector<DAZMetadataFilter*>& io_filters) override
        {
            m_record.passedDown = true;
            for (DAZMetadataFilter const* filter : io_filters)
            {
                m_record.filters.push_back(KindOf(filter) + ":" + std::to_string(filter->GetTag()));
            }
        }

        // Ignores direction and offset and steps one row forward. With two rows the position goes
        // 0, 1, 2, 3 and the results are true, true, false; the check at the top then holds it at
        // 3.
        bool Move(DAZDirection, int64_t) override
        {
            if (m_next > m_rows.size())
                return false;
            ++m_next;
            return m_next <= m_rows.size();
        }

    private:
        std::vector<FakeRow> m_rows;
        int64_t m_rowCount;
        SourceRecord& m_record;
        // One-based position: 0 is before the first row, n means row n is current, and the row
        // count plus one is past the end.
        size_t m_next = 0;
    };

    /// What the engine's source holds.
    struct SourceScript
    {
        // Makes the hook return null, as a driver does that has no source for the table.
        bool noSource = false;
        std::vector<FakeRow> rows;
        // Negative means the source does not know its count, and the result then reports none.
        int64_t rowCount = -1;
        SourceRecord record;
    };

    /// The base engine with the fake source as the driver's hook; its protected steps opened.
    class CatalogEngine : public DAZDataEngine
    {
    public:
        CatalogEngine(IStatement* in_statement, SourceScript& io_script) :
            DAZDataEngine(in_statement), m_script(io_script)
        {
        }

        using DAZDataEngine::MakeNewMetadataTable;
        // Serves the same scripted rows whichever table is asked for, so the test must fill in the
        // tags its table reads. The using-declaration above keeps any base overloads of this name
        // visible, which the override alone would hide.
        DAZMetadataSource* MakeNewMetadataTable(DAZMetadataTableID, DAZMetadataRestrictionMap& in_restrictions,
                                                kadro_wstring const&, kadro_wstring const&, bool) override
        {
            // Starts a fresh record, so filters and flags from an earlier call do not mix with
            // this one's.
            m_script.record = SourceRecord();
            m_script.record.made = true;
            m_script.record.restrictions = in_restrictions;
            if (m_script.noSource)
                return nullptr;
            return new FakeMetadataSource(in_restrictions, m_script.rows, m_script.rowCount, m_script.record);
        }

        using DAZDataEngine::AdaptResultForAPI;
        using DAZDataEngine::MapTypeValuesIfNecessary;

    private:
        SourceScript& m_script;
    };

    inline Variant V(std::string const& in_text)
    {
        return Variant(W(in_text));
    }

    // A null argument, which is not the same as V(""): for a catalog, null asks for all rows and
    // empty text for those without a catalog.
    inline Variant Null()
    {
        return Variant();
    }

    // Fixes the argument at a signed 16-bit integer, where a bare literal would be an int. The
    // ODBC type-info call takes its type code this way.
    inline Variant I16(int16_t in_value)
    {
        return Variant(in_value);
    }

    // The unsigned counterpart, for scope, uniqueness and similar codes and for OLE DB type codes.
    inline Variant U16(uint16_t in_value)
    {
        return Variant(in_value);
    }

    /// The connection's name limits in the fixture: distinct, so a column shows which it took.
    constexpr uint16_t CATALOG_LIMIT = 101;
    constexpr uint16_t SCHEMA_LIMIT = 102;
    constexpr uint16_t TABLE_LIMIT = 103;
    constexpr uint16_t PROCEDURE_LIMIT = 104;
    constexpr uint16_t COLUMN_LIMIT = 105;
    constexpr uint16_t USER_LIMIT = 106;
    constexpr uint16_t IDENTIFIER_LIMIT = 107;

    class CatalogFixture : public DAZTest::FakeStoreTest
    {
    protected:
        CatalogFixture()
        {
            // The starting state for every test. A derived fixture's constructor runs after this
            // one, so it can change these values before any engine exists.
            SetClientAPI(0);
            SetODBCVersion(3);
            SetLimit(DAZ_CONN_MAX_CATALOG_NAME_LEN, CATALOG_LIMIT);
            SetLimit(DAZ_CONN_MAX_SCHEMA_NAME_LEN, SCHEMA_LIMIT);
            SetLimit(DAZ_CONN_MAX_TABLE_NAME_LEN, TABLE_LIMIT);
            SetLimit(DAZ_CONN_MAX_PROCEDURE_NAME_LEN, PROCEDURE_LIMIT);
            SetLimit(DAZ_CONN_MAX_COLUMN_NAME_LEN, COLUMN_LIMIT);
            SetLimit(DAZ_CONN_MAX_USER_NAME_LEN, USER_LIMIT);
            SetLimit(DAZ_CONN_MAX_IDENTIFIER_LEN, IDENTIFIER_LIMIT);
        }

        void SetClientAPI(int32_t in_value)
        {
            m_environment->SetProperty(DAZ_ENV_CLIENT_API, AttributeData::MakeNewInt32AttributeData(in_value));
        }

        void SetODBCVersion(int32_t in_value)
        {
            m_environment->SetProperty(DAZ_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(in_value));
        }

        void SetLimit(DAZConnPropertyKey in_key, uint16_t in_value)
        {
            m_connection->SetProperty(in_key, AttributeData::MakeNewUInt16AttributeData(in_value));
        }

        /// Driver property 22: 1, the framework filters rows; anything else, the source does.
        void SetFilterRows(bool in_filterRows)
        {
            m_driver->SetProperty(DAZ_DRIVER_PROP_CATALOG_RESTRICTION_FLAG,
                                  AttributeData::MakeNewUInt32AttributeData(in_filterRows ? 1 : 0));
        }

        /// An engine made now, so with the API value and ODBC version as they are now.
        AutoPtr<CatalogEngine> Engine()
        {
            return AutoPtr<CatalogEngine>(new CatalogEngine(m_statement.Get(), m_source));
        }

        // Makes one catalog call and returns its result with the cursor before the first row.
        // Restrictions go in the table's argument order. An empty in_escape means that no
        // character escapes; the quote character is fixed as the double quote.
        AutoPtr<IResult> Call(DAZMetadataTableID in_tableID, std::vector<Variant> const& in_restrictions,
                              bool in_identifier = false, std::string const& in_escape = "\\")
        {
            AutoPtr<CatalogEngine> engine = Engine();
            return AutoPtr<IResult>(
                engine->MakeNewMetadataResult(in_tableID, in_restrictions, W(in_escape), W("\""), in_identifier));
        }

        /// One column's value of the current row as text; nullopt for NULL.
        std::optional<std::string> Read(IResult& in_result, uint16_t in_column)
        {
            SqlTypeMetadata* metadata = in_result.GetSelectColumns()->GetColumn(in_column)->GetMetadata();
            AutoPtr<SqlData> value(m_connection->GetSqlDataFactory()->CreateNewSqlData(metadata));
            // Cleared first, so a NULL seen after the read was set by the result.
            value->SetNull(false);
            in_result.RetrieveData(in_column, value.Get(), 0, RETRIEVE_ALL_DATA);
            if (value->IsNull())
                return std::nullopt;
            if (metadata->IsAnyCharacterType())
                return N(kadro_wstring(*value));
            long long number = 0;
            switch (value->GetLength())
            {
            case 1:
                number = *static_cast<uint8_t const*>(value->GetBuffer());
                break;
            case 2:
                // The column's signedness decides how the two bytes read: 0xFFF7 is -9 when signed
                // and 65527 when unsigned.
                number = metadata->IsUnsigned() ? *static_cast<uint16_t const*>(value->GetBuffer())
                                                : *static_cast<int16_t const*>(value->GetBuffer());
                break;
            case 4:
                number = metadata->IsUnsigned() ? *static_cast<uint32_t const*>(value->GetBuffer())
                                                : *static_cast<int32_t const*>(value->GetBuffer());
                break;
            default:
                std::memcpy(&number, value->GetBuffer(), sizeof(number));
                break;
            }
            return std::to_string(number);
        }

        /// One column of every remaining row.
        std::vector<std::optional<std::string>> Column(IResult& in_result, uint16_t in_column)
        {
            // Uses up the cursor. A second call on the same result finds no rows, so tests that
            // need several columns loop over Move and Read themselves.
            std::vector<std::optional<std::string>> values;
            while (in_result.Move(DAZ_DIR_NEXT, 0))
                values.push_back(Read(in_result, in_column));
            return values;
        }

        DataSideTest::ScopedPlatform m_platform;
        // The OLE DB adapters make their columns and buffers through the process's type objects.
        KadroTest::ScopedTypeSingletons m_typeSingletons;
        // Sources refer to the record in here, so results are kept as locals of a test body, which
        // are released before the fixture is destroyed.
        SourceScript m_source;
    };
}

#endif
