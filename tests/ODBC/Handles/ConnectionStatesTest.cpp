/*
 * Drives a connection into each of its states C2 to C6 and checks what the ODBC calls answer
 * there, both the return code and the diagnostics left on the connection. A table holds one row
 * per call with an expected outcome for each state, and a fixture builds a new connection in the
 * wanted state for every cell that is run. The connect operations are shared static hooks which
 * the setup replaces, so they are put back after each cell. A separate test at the end checks that
 * the texts logged by SQLNativeSqlW have their password masked.
 */
#include "HandlesTestSupport.h"
#include "KadroText.h"
#include "RecordingLogger.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "Support/AttributeData.h"

#include <functional>

namespace HandlesTest
{
    namespace
    {
        using Kadro::Support::AttributeData;

        /// What one call answers: its result and the SQLSTATEs it leaves on the connection.
        struct Outcome
        {
            SQLRETURN rc;
            std::vector<std::string> states;
        };

        // Lets EXPECT_EQ compare whole outcomes. The vectors must match in length and order, so an
        // extra diagnostic record fails a cell even when the return code is right.
        bool operator==(Outcome const& in_left, Outcome const& in_right)
        {
            return (in_left.rc == in_right.rc) && (in_left.states == in_right.states);
        }

        // Used by the test framework to print a mismatch. An error with one record comes out as
        // "rc -1 [08003 NoEstConn ]", with a space after each state.
        std::ostream& operator<<(std::ostream& io_stream, Outcome const& in_outcome)
        {
            io_stream << "rc " << in_outcome.rc << " [";
            for (std::string const& state : in_outcome.states)
            {
                io_stream << state << " ";
            }
            return io_stream << "]";
        }

        // The empty list is part of the expectation: a success that leaves a diagnostic record
        // behind does not equal OK.
        Outcome const OK{SQL_SUCCESS, {}};
        Outcome const NO_DATA{SQL_NO_DATA, {}};
        Outcome const INVALID{SQL_INVALID_HANDLE, {}};
        /// A cell reached only through a statement of the connection, tested with the statements.
        Outcome const SKIP{-100, {}};

        // Builds the one-record error outcome. State and message key are joined by a space, as in
        // "08003 NoEstConn", and this must stay the same form that States() yields, since the
        // strings are compared whole.
        Outcome Error(std::string const& in_state, std::string const& in_key)
        {
            return Outcome{SQL_ERROR, {in_state + " " + in_key}};
        }

        // Stands in for the browse connect operation. It ignores its arguments and always asks for
        // more data, which leaves the connection in the middle of a browse, that is in C3.
        SQLRETURN StayInNeedData(Connection*, bool, void*, SQLSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*)
        {
            return SQL_NEED_DATA;
        }

        using KadroTest::AsPointer;
    }

    class ConnectionStatesTest : public DriverTest
    {
    protected:
        ConnectionStatesTest()
        {
            // Set in the constructor, so the fake data source already reports transaction support
            // before a test body makes its first connection. C6 needs an open transaction.
            KadroFake::Script().supportsTransactions = true;
            KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_TXN_CAPABLE] = []
            { return AttributeData::MakeNewUInt16AttributeData(SQL_TC_DML); };
        }

        /// A new connection brought into the state C2 to C6.
        Connection* InState(int in_state)
        {
            // Every state starts from a new connection, which is C2 as it stands; the steps below
            // add to it.
            Connection* connection = AllocConnection();
            if (3 == in_state)
            {
                // This changes a static hook, not just this connection, and it stays in place
                // after the return. The caller has to restore it.
                Kadro::ODBC::ConnectionState::s_connectOperations.browseConnect = &StayInNeedData;
                EXPECT_EQ(SQL_NEED_DATA, connection->SQLBrowseConnectW(nullptr, 0, nullptr, 0, nullptr));
            }
            // The states from C4 up build on each other: 6 connects, allocates a statement and
            // then begins a transaction, while 3 takes only the browse step above.
            if (in_state >= 4)
            {
                Connect(connection);
            }
            if (in_state >= 5)
            {
                // The handle is not kept. The statement is left allocated on purpose, because
                // having one is what separates C5 from C4.
                SQLHANDLE statement = nullptr;
                EXPECT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &statement));
            }
            if (6 == in_state)
            {
                // Autocommit is turned off before the transaction begins. This also stores the
                // attribute, which is why reading it answers OK in C6 but SQL_NO_DATA in C4 and
                // C5.
                EXPECT_EQ(SQL_SUCCESS, connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_OFF),
                                                                     SQL_IS_UINTEGER));
                EXPECT_TRUE(connection->BeginTransaction(nullptr));
            }
            // Confirms that the steps led where they should. The check is not fatal, so after a
            // failure here the cell still runs and its own mismatch may only be a consequence.
            EXPECT_EQ(in_state, connection->GetStateManager().GetCurrentStateNumber());
            return connection;
        }
    };

    TEST_F(ConnectionStatesTest, EveryCellAnswersWithItsOwnSQLSTATE)
    {
        struct Cell
        {
            // Shown in the failure trace, and also compared by the loop below to pick the row that
            // needs a driver connect hook, so renaming that row means changing both places.
            char const* operation;
            std::function<SQLRETURN(Connection*)> call;
            Outcome expected[5]; // C2 to C6
        };

        // Passed as a statement, a descriptor and an environment handle by the SQLFreeHandle rows.
        // Their lambdas capture it by reference, so it has to live as long as the table.
        SQLHANDLE unknownStatement = reinterpret_cast<SQLHANDLE>(uintptr_t(9999));
        // Each row reads from C2 to C6. For SQLDisconnect that is 08003 with no connection yet,
        // success in C3, C4 and C5, and 25000 in C6 where a transaction is open.
        std::vector<Cell> const cells = {
            {"SQLAllocHandle statement",
             [](Connection* c)
             {
                 SQLHANDLE handle = nullptr;
                 return c->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle);
             },
             {Error("08003", "NoEstConn"), Error("08003", "NoEstConn"), OK, OK, OK}},
            {"SQLAllocHandle descriptor",
             [](Connection* c)
             {
                 SQLHANDLE handle = nullptr;
                 return c->SQLAllocHandle(SQL_HANDLE_DESC, nullptr, &handle);
             },
             {Error("08003", "NoEstConn"), Error("08003", "NoEstConn"), OK, OK, OK}},
            {"SQLAllocHandle environment type",
             [](Connection* c)
             {
                 SQLHANDLE handle = nullptr;
                 return c->SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &handle);
             },
             {Error("HY000", "AllocNonStmtDescInConn"), Error("HY000", "AllocNonStmtDescInConn"),
              Error("HY000", "AllocNonStmtDescInConn"), Error("HY000", "AllocNonStmtDescInConn"),
              Error("HY000", "AllocNonStmtDescInConn")}},
            {"SQLBrowseConnectW",
             [](Connection* c) { return c->SQLBrowseConnectW(nullptr, 0, nullptr, 0, nullptr); },
             {Error("HYC00", "FeatureNotImplemented"), Outcome{SQL_NEED_DATA, {}}, Error("08002", "ConnAlreadyEst"),
              Error("08002", "ConnAlreadyEst"), Error("08002", "ConnAlreadyEst")}},
            {"SQLConnectW",
             [](Connection* c) { return c->SQLConnectW(nullptr, 0, nullptr, 0, nullptr, 0); },
             {Error("HYC00", "FeatureNotImplemented"), Error("08002", "ConnAlreadyEst"),
              Error("08002", "ConnAlreadyEst"), Error("08002", "ConnAlreadyEst"), Error("08002", "ConnAlreadyEst")}},
            {"SQLDriverConnectW",
             [](Connection* c)
             { return c->SQLDriverConnectW(nullptr, nullptr, 0, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT); },
             {Outcome{SQL_SUCCESS, {}}, Error("08002", "ConnAlreadyEst"), Error("08002", "ConnAlreadyEst"),
              Error("08002", "ConnAlreadyEst"), Error("08002", "ConnAlreadyEst")}},
            {"SQLDisconnect",
             [](Connection* c) { return c->SQLDisconnect(); },
             {Error("08003", "NoEstConn"), OK, OK, OK, Error("25000", "OutstandingTransDuringDisconn")}},
            {"SQLEndTran commit",
             [](Connection* c) { return c->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT); },
             {OK, OK, OK, OK, OK}},
            {"SQLEndTran type 2",
             [](Connection* c) { return c->SQLEndTran(SQL_HANDLE_DBC, 2); },
             {OK, OK, OK, OK, Error("HY012", "InvalidTransType")}},
            {"SQLExecute",
             [](Connection* c) { return c->SQLExecute(nullptr); },
             {INVALID, INVALID, INVALID, SKIP, SKIP}},
            {"SQLFreeHandle unknown statement",
             [&](Connection* c) { return c->SQLFreeHandle(SQL_HANDLE_STMT, unknownStatement); },
             {Error("HY000", "FreeStmtWithoutAllocStmt"), Error("HY000", "FreeStmtWithoutAllocStmt"),
              Error("HY000", "FreeStmtWithoutAllocStmt"), Error("HY000", "InvalidStmt"),
              Error("HY000", "InvalidStmt")}},
            {"SQLFreeHandle unknown descriptor",
             [&](Connection* c) { return c->SQLFreeHandle(SQL_HANDLE_DESC, unknownStatement); },
             {Error("HY000", "InvalidAppDesc"), Error("HY000", "InvalidAppDesc"), Error("HY000", "InvalidAppDesc"),
              Error("HY000", "InvalidAppDesc"), Error("HY000", "InvalidAppDesc")}},
            {"SQLFreeHandle environment type",
             [&](Connection* c) { return c->SQLFreeHandle(SQL_HANDLE_ENV, unknownStatement); },
             {Error("HY000", "FreeNonStmtDescInConn"), Error("HY000", "FreeNonStmtDescInConn"),
              Error("HY000", "FreeNonStmtDescInConn"), Error("HY000", "FreeNonStmtDescInConn"),
              Error("HY000", "FreeNonStmtDescInConn")}},
            {"SQLGetFunctions",
             [](Connection* c)
             {
                 SQLUSMALLINT supported = 0;
                 return c->SQLGetFunctions(SQL_API_SQLFETCH, &supported);
             },
             {Error("HY010", "FuncSeqErr"), Error("HY010", "FuncSeqErr"), OK, OK, OK}},
            {"SQLGetInfoW",
             [](Connection* c)
             {
                 SQLINTEGER value = 0;
                 return c->SQLGetInfoW(SQL_FETCH_DIRECTION, &value, sizeof(value), nullptr);
             },
             {OK, OK, OK, OK, OK}},
            {"SQLNativeSqlW",
             [](Connection* c)
             {
                 // One letter followed by seven zero bytes reads as a terminated one-character
                 // string whether a little-endian code unit has 1, 2 or 4 bytes. The output size
                 // of 8 counts characters, at most 32 of the 64 bytes.
                 unsigned char in[8] = {'x'};
                 unsigned char out[64] = {};
                 SQLINTEGER length = 0;
                 return c->SQLNativeSqlW(in, SQL_NTS, out, 8, &length);
             },
             {Error("08003", "NoEstConn"), Error("08003", "NoEstConn"), OK, OK, OK}},
            {"SQLGetConnectAttr autocommit unset",
             [](Connection* c)
             {
                 SQLUINTEGER value = 0;
                 return c->SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr);
             },
             {NO_DATA, Error("HY010", "FuncSeqErr"), NO_DATA, NO_DATA, OK}},
            {"SQLGetConnectAttr current catalog unset",
             [](Connection* c)
             {
                 unsigned char value[64] = {};
                 SQLINTEGER length = 0;
                 return c->SQLGetConnectAttr(SQL_ATTR_CURRENT_CATALOG, value, sizeof(value), &length);
             },
             {Error("08003", "NoEstConn"), Error("HY010", "FuncSeqErr"), NO_DATA, NO_DATA, NO_DATA}},
            {"SQLSetConnectAttr translate lib",
             [](Connection* c)
             {
                 unsigned char value[8] = {'t'};
                 return c->SQLSetConnectAttr(SQL_ATTR_TRANSLATE_LIB, value, SQL_NTS);
             },
             {Error("08003", "NoEstConn"), Error("HY010", "FuncSeqErr"), OK, OK, OK}},
            {"SQLSetConnectAttr packet size",
             [](Connection* c) { return c->SQLSetConnectAttr(SQL_ATTR_PACKET_SIZE, AsPointer(4096), 0); },
             {OK, Error("HY010", "FuncSeqErr"), Error("HY011", "AttrCantBeSetNow"), Error("HY011", "AttrCantBeSetNow"),
              Error("HY011", "AttrCantBeSetNow")}},
            {"SQLSetConnectAttr isolation",
             [](Connection* c)
             { return c->SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION, AsPointer(SQL_TXN_SERIALIZABLE), 0); },
             {OK, Error("HY010", "FuncSeqErr"), OK, OK, Error("HY011", "TransOpenIsolationCantBeSet")}},
            {"ExecuteCatalogFunction",
             [](Connection* c) { return c->ExecuteCatalogFunction(nullptr, {}, {}); },
             {Error("HY010", "FuncSeqErr"), Error("HY010", "FuncSeqErr"), Error("HY010", "FuncSeqErr"), SKIP, SKIP}},
        };

        for (Cell const& cell : cells)
        {
            for (int state = 2; state <= 6; ++state)
            {
                // The array starts at C2, so state 2 reads index 0 and state 6 reads index 4.
                Outcome const& expected = cell.expected[state - 2];
                // Comparing the code alone is enough, since no other expected outcome uses -100.
                // The skip comes before any hook is replaced, so there is nothing to restore.
                if (SKIP.rc == expected.rc)
                {
                    continue;
                }
                SCOPED_TRACE(std::string(cell.operation) + " in C" + std::to_string(state));
                if ((std::string(cell.operation) == "SQLDriverConnectW") && (2 == state))
                {
                    // Gives the driver connect a working operation for the only state in which the
                    // call is expected to get that far; from C3 on it is refused with 08002.
                    Kadro::ODBC::ConnectionState::s_connectOperations.driverConnect = &ConnectWithoutSettings;
                }
                // A connection is never shared between cells, because calls such as SQLDisconnect
                // move it to another state.
                Connection* connection = InState(state);
                Outcome actual;
                actual.rc = cell.call(connection);
                actual.states = States(connection->GetDiagManager());
                EXPECT_EQ(expected, actual);
                // Without this, the hook set for C3 would leak into later cells: SQLBrowseConnectW
                // in C2 would then answer SQL_NEED_DATA instead of HYC00. The comparison above
                // does not abort the test, so this line is reached after a mismatch too.
                Kadro::ODBC::ConnectionState::s_connectOperations = m_savedConnect;
            }
        }
    }
}

namespace HandlesTest
{
    TEST_F(DriverTest, NativeSqlLogsItsTextsWithTheirSecretsMasked)
    {
        Connect(m_connection);
        // The cast is unchecked and relies on the fixture having given the driver a
        // RecordingLogger.
        auto* log = static_cast<KadroFake::RecordingLogger*>(m_driver->GetDAZLog());
        ASSERT_NE(nullptr, log);
        ASSERT_GE(log->GetLogLevel(), Kadro::Support::LOG_DEBUG);
        // The apostrophe in the leading comment is deliberate. Masking that paired quotes without
        // skipping comments would take the text from there to the quote before Hunter2x as one
        // literal and leave the password outside it.
        std::string const text = "/* owner's note */ ALTER USER u PASSWORD 'Hunter2x' -- {fn x}";
        size_t const unit = Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
        // One extra zeroed unit ends the string, which SQL_NTS depends on.
        std::vector<unsigned char> in((text.size() + 1) * unit, 0);
        for (size_t i = 0; i < text.size(); ++i)
        {
            // Widens ASCII by writing the low byte first and leaving the rest zero: with 2-byte
            // units, character 3 goes to byte 6 and byte 7 stays 0.
            in[i * unit] = static_cast<unsigned char>(text[i]);
        }
        std::vector<unsigned char> out(256 * unit, 0);
        SQLINTEGER length = 0;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLNativeSqlW(in.data(), SQL_NTS, out.data(), 256, &length));
        // The absence of the password alone would also hold if nothing were logged. Requiring two
        // query lines and two masked ones shows that the texts were written and masked.
        EXPECT_EQ(2u, log->LinesContaining("Query ").size());
        EXPECT_TRUE(log->LinesContaining("Hunter2x").empty());
        EXPECT_EQ(2u, log->LinesContaining("PASSWORD '***'").size());
    }
}
