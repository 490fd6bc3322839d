/*
 * Gives the state tests a connected driver with one allocated statement, and short helpers that
 * script the fake store, call the statement and read back its state and records. SetUp installs
 * the full attribute factory before the base class builds anything, then connects and allocates;
 * TearDown goes the other way. Results come from the shared fake script, so a test fills the
 * script first and prepares, executes or opens a cursor afterwards. Most helpers act on
 * m_statement, which a test may point at a statement of another connection.
 */
#ifndef KADRO_TESTS_ODBC_STATEMENTSTATESFIXTURE_H
#define KADRO_TESTS_ODBC_STATEMENTSTATESFIXTURE_H

// The fixture of the statement state tests: one connected statement over the fake data store, with
// its state, its records and the calls that move it.

#include "HandlesTestSupport.h"

#include "FakeScript.h"

#include "Attributes/ConnectionAttributes.h"
#include "DAZ/DAZMetadataTypes.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Statement/Statement.h"
#include "Statement/States/StatementStateRunner.h"
#include "Support/AttributeData.h"
#include "Support/EncodingInfo.h"
#include "Support/Variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HandlesTest
{
    using Kadro::ODBC::AppDescriptor;
    using Kadro::ODBC::ImplParamDescriptor;
    using Kadro::ODBC::Statement;
    using Kadro::ODBC::StatementStateRunner;
    using Kadro::ODBC::StmtState;
    using Kadro::Support::AttributeData;
    using Kadro::Support::Variant;

    class StatementStatesTest : public DriverTest
    {
    protected:
        // Takes the first byte of each code unit, so it reads text correctly for ASCII stored low
        // byte first. With two-byte units, four characters come from bytes 0, 2, 4 and 6. The
        // second loop condition stops at the buffer's end if in_chars is too large.
        static std::string Narrow(std::vector<unsigned char> const& in_bytes, size_t in_chars)
        {
            size_t const unit =
                Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
            std::string text;
            for (size_t i = 0; i < in_chars && (i * unit) < in_bytes.size(); ++i)
            {
                text.push_back(static_cast<char>(in_bytes[i * unit]));
            }
            return text;
        }

        static Kadro::Support::Variant Name(char const* in_text)
        {
            // Null becomes an empty Variant and "" a Variant with an empty text: catalog functions
            // treat the two differently.
            return (nullptr == in_text) ? Kadro::Support::Variant() : Kadro::Support::Variant(kadro_wstring(in_text));
        }

        static KadroFake::FakeResult TwoNames()
        {
            KadroFake::FakeColumn name;
            name.name = "NAME";
            name.sqlType = SQL_VARCHAR;
            name.columnSize = 20;
            return KadroFake::FakeResult::Rows({name}, {{std::string("alpha")}, {std::string("beta")}});
        }

        static KadroFake::PropertyMaker UInt16(uint16_t in_value)
        {
            // The value is captured by copy because the script calls the maker after this function
            // has returned.
            return [in_value]() { return Kadro::Support::AttributeData::MakeNewUInt16AttributeData(in_value); };
        }

        static KadroFake::PropertyMaker UInt32(uint32_t in_value)
        {
            return [in_value]() { return Kadro::Support::AttributeData::MakeNewUInt32AttributeData(in_value); };
        }

        static KadroFake::FakeQuery Query(std::vector<KadroFake::FakeResult> in_results, uint16_t in_parameters = 0)
        {
            KadroFake::FakeQuery query;
            // SQLMoreResults walks the results in this order.
            query.results = std::move(in_results);
            query.parameterCount = in_parameters;
            return query;
        }

        void SetUp() override
        {
            // Statements keep their attributes over the connection's full attribute store.
            Kadro::ODBC::Connection::s_attributesFactory = &Kadro::ODBC::ConnectionAttributes::Create;
            DriverTest::SetUp();
            Connect(m_connection);
            m_statement = AllocStatement();
            // A fatal failure here keeps googletest from running the test body.
            ASSERT_NE(nullptr, m_statement->GetAttributes());
        }

        void TearDown() override
        {
            // The factory is static, so it is put back for later tests, after the base class has
            // finished with it.
            DriverTest::TearDown();
            Kadro::ODBC::Connection::s_attributesFactory = m_savedAttributesFactory;
        }

        Kadro::ODBC::Statement* AllocStatement()
        {
            SQLHANDLE handle = nullptr;
            // EXPECT, not ASSERT: an ASSERT cannot be used in a function that returns a value.
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            return m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        }

        Kadro::ODBC::StmtState State() const
        {
            Kadro::ODBC::StatementStateRunner* runner =
                dynamic_cast<Kadro::ODBC::StatementStateRunner*>(m_statement->GetCurrentState());
            EXPECT_NE(nullptr, runner);
            // S10 is just a filler here; the EXPECT above has already failed the test.
            return (nullptr == runner) ? Kadro::ODBC::StmtState::S10 : runner->GetState();
        }

        std::vector<std::string> Diagnostics() { return States(m_statement->GetDiagManager()); }

        static int16_t Count(Kadro::ODBC::Descriptor* in_descriptor)
        {
            // Starting at -1 tells a count that was not written from an empty descriptor.
            int16_t count = -1;
            int32_t length = 0;
            in_descriptor->GetHeaderField(SQL_DESC_COUNT, &count, &length);
            return count;
        }

        SQLRETURN Prepare(std::string const& in_text)
        {
            std::vector<unsigned char> text = ManagerText(in_text);
            return m_statement->SQLPrepareW(text.data(), SQL_NTS);
        }

        SQLRETURN ExecDirect(std::string const& in_text)
        {
            std::vector<unsigned char> text = ManagerText(in_text);
            return m_statement->SQLExecDirectW(text.data(), SQL_NTS);
        }

        /// SQLTables with the four arguments (null for a NULL pointer).
        SQLRETURN Tables(char const* in_catalog, char const* in_schema, char const* in_table, char const* in_types)
        {
            return m_statement->ExecuteCatalogFunction(
                Kadro::DAZ::DAZ_TABLES_METADATA, {Name(in_catalog), Name(in_schema), Name(in_table), Name(in_types)});
        }

        /// A result set on the statement: the table list of two rows (S5).
        void OpenCursor()
        {
            KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = TwoNames();
            // A failed ASSERT leaves this helper but not the calling test, which goes on with its
            // next line.
            ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr))
                << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(Kadro::ODBC::StmtState::S5, State());
        }

        Kadro::ODBC::Statement* m_statement = nullptr;
        // Read when the fixture is constructed, so before SetUp replaces the factory.
        Kadro::ODBC::ConnectionAttributesFactory m_savedAttributesFactory =
            Kadro::ODBC::Connection::s_attributesFactory;
    };
}

#endif
