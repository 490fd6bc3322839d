// The statement attribute store over the fake data store's statement, with the statement's
// descriptors and handles played by the test.

#include "ConnectTestSupport.h"
#include "KadroText.h"

#include "Attributes/ConnectionAttributes.h"
#include "Attributes/StatementAttributes.h"
#include "CInterface/ODBCExports.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IStatement.h"
#include "Support/AutoPtr.h"

#include <map>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using ConnectTest::ExpectThrows;
using ConnectTest::Records;
using ConnectTest::TestConnection;

namespace
{
    using KadroTest::AsPointer;

    /// A statement handle: the fake's data store statement, its own diagnostics, and descriptors
    /// whose header fields are kept in maps.
    class TestStatement : public IStatementContext
    {
    public:
        explicit TestStatement(TestConnection& io_connection, ConnectionAttributes& io_connAttributes) :
            m_connection(io_connection), m_connAttributes(io_connAttributes),
            m_diagnostics(m_messageSource, kadro_wstring(""), kadro_wstring(""))
        {
            m_diagnostics.SetODBCVersion(3);
            m_statement.Attach(io_connection.Fake().CreateStatement());
            // The handles are made-up numbers that this class only compares and uses as map keys.
            // UseAppDescriptor can swap the two application descriptors; the implementation
            // descriptors stay 0x31 and 0x41 for the life of the statement.
            m_current[ARD] = OWN_ARD;
            m_current[APD] = OWN_APD;
            m_current[IRD] = AsPointer(0x31);
            m_current[IPD] = AsPointer(0x41);
        }

        Kadro::DAZ::IStatement& GetDAZStatement() override { return *m_statement; }
        DiagManager& GetDiagManager() override { return m_diagnostics; }
        ILogger* GetLog() override { return &m_connection.Log(); }
        IConnectionContext& GetConnection() override { return m_connection; }
        ConnectionAttributes& GetConnectionAttributes() override { return m_connAttributes; }
        uint64_t GetDefaultQueryTimeout() override { return m_defaultQueryTimeout; }
        void SetAsyncEnabled(bool in_enabled) override { m_async = in_enabled; }

        // Looks the field up under the descriptor now in use, so after a swap the same call reads
        // another descriptor's value. A field that was never set reads as 0, because the map
        // creates a zero entry on first access.
        void GetDescHeaderField(DescriptorKind in_kind, int in_field, void* out_value, int* out_length) override
        {
            uint64_t const value = m_fields[{m_current[in_kind], in_field}];
            // Eight bytes are written whatever the field, so out_value must have room for them.
            std::memcpy(out_value, &value, sizeof(value));
            if (nullptr != out_length)
            {
                *out_length = 8;
            }
        }

        void SetDescHeaderField(DescriptorKind in_kind, int in_field, void* in_value) override
        {
            uint64_t value = reinterpret_cast<uintptr_t>(in_value);
            // The value of these two fields arrives by address and has to be read through the
            // pointer; for the other fields the pointer is itself the value. A row array size of
            // 10 comes as the address of an SQLULEN holding 10, and 10 is kept, while a status
            // array is kept as its address.
            if ((SQL_DESC_ARRAY_SIZE == in_field) || (SQL_DESC_BIND_TYPE == in_field))
            {
                value = *static_cast<SQLULEN*>(in_value);
            }
            m_fields[{m_current[in_kind], in_field}] = value;
        }

        void* GetDescHandle(DescriptorKind in_kind) override { return m_current[in_kind]; }

        // Sorts a handle by comparing it with the known ones, without ever following it. The order
        // of the checks matters: the statement's own descriptor of the requested kind must match
        // before the general test for implicit ones. So 0x11 is OWN_IMPLICIT when asked for as ARD
        // but OTHER_IMPLICIT when asked for as APD, and 0x999 falls through to
        // NOT_AN_APP_DESCRIPTOR.
        AppDescriptorMatch FindAppDescriptor(DescriptorKind in_kind, void* in_handle) override
        {
            if (in_handle == ((ARD == in_kind) ? OWN_ARD : OWN_APD))
            {
                return OWN_IMPLICIT;
            }
            if ((in_handle == OWN_ARD) || (in_handle == OWN_APD) || (in_handle == OTHER_IMPLICIT_HANDLE))
            {
                return OTHER_IMPLICIT;
            }
            if (in_handle == EXPLICIT)
            {
                return EXPLICIT_SAME_CONNECTION;
            }
            if (in_handle == FOREIGN)
            {
                return EXPLICIT_OTHER_CONNECTION;
            }
            return NOT_AN_APP_DESCRIPTOR;
        }

        void UseAppDescriptor(DescriptorKind in_kind, void* in_handle) override
        {
            // Null puts the statement's own descriptor of that kind back in use.
            m_current[in_kind] = (nullptr != in_handle) ? in_handle : ((ARD == in_kind) ? OWN_ARD : OWN_APD);
        }

        static constexpr uintptr_t OWN_ARD_VALUE = 0x11;
        void* const OWN_ARD = AsPointer(0x11);
        void* const OWN_APD = AsPointer(0x21);
        void* const OTHER_IMPLICIT_HANDLE = AsPointer(0x51);
        void* const EXPLICIT = AsPointer(0x61);
        void* const FOREIGN = AsPointer(0x71);

        TestConnection& m_connection;
        ConnectionAttributes& m_connAttributes;
        // Has to be declared before m_diagnostics, whose constructor receives it: members are
        // built in the order of declaration.
        OdbcTest::FakeMessageSource m_messageSource;
        DiagManager m_diagnostics;
        AutoPtr<Kadro::DAZ::IStatement> m_statement;
        std::map<DescriptorKind, void*> m_current;
        // Keyed by descriptor handle and field, not by kind, so values stay with a descriptor
        // while another one is in use.
        std::map<std::pair<void*, int>, uint64_t> m_fields;
        uint64_t m_defaultQueryTimeout = 0;
        bool m_async = false;
    };

    class StatementAttributesTest : public ConnectTest::FakeStoreTest
    {
    protected:
        // Returns the value together with the reported length. Both start as junk so that a call
        // which leaves one unwritten is noticed: if only four bytes were written, half of the
        // DEADBEEF pattern would remain and the comparison would fail.
        std::pair<uint64_t, int> Read(StatementAttributes& in_store, int in_attribute)
        {
            uint64_t value = 0xDEADBEEFDEADBEEFull;
            int length = -99;
            in_store.GetAttribute(in_attribute, &value, 8, &length);
            return {value, length};
        }

        // The order of these three members matters. The statement keeps references to the
        // connection and its attributes, so it must be built after them and destroyed before them.
        // The stores are locals of the tests and are gone before any of the three.
        TestConnection m_connection;
        ConnectionAttributes m_connAttributes{m_connection, nullptr};
        TestStatement m_statement{m_connection, m_connAttributes};
    };
}

TEST_F(StatementAttributesTest, ANewStatementReadsTheODBCDefaultsInEightBytes)
{
    StatementAttributes store(m_statement);
    EXPECT_EQ(std::make_pair(uint64_t(1), 8), Read(store, SQL_ATTR_CONCURRENCY));
    EXPECT_EQ(std::make_pair(uint64_t(1), 8), Read(store, SQL_ROWSET_SIZE));
    EXPECT_EQ(std::make_pair(uint64_t(0), 8), Read(store, SQL_ATTR_CURSOR_TYPE));
    // The cursor type is also kept as a copy outside the attribute, so a new store has to set up
    // both.
    EXPECT_EQ(uint64_t(SQL_CURSOR_FORWARD_ONLY), store.GetCursorType());
    EXPECT_EQ(std::make_pair(uint64_t(0), 8), Read(store, SQL_ATTR_ROW_NUMBER));
    EXPECT_EQ(std::make_pair(uint64_t(0), 8), Read(store, SQL_ATTR_METADATA_ID));
    EXPECT_EQ(std::make_pair(uint64_t(0), 8), Read(store, SQL_ATTR_CURSOR_SENSITIVITY));
}

TEST_F(StatementAttributesTest, NewStatementsTakeTheConnectionsValues)
{
    m_connAttributes.SetAttribute(SQL_ATTR_METADATA_ID, AsPointer(1), 0);
    m_connAttributes.SetAttribute(SQL_ATTR_MAX_ROWS, AsPointer(100), 0);
    // Built after the connection was changed, so the values have to be picked up during
    // construction.
    StatementAttributes store(m_statement);
    // The connection holds it in 4 bytes, statements in 8.
    EXPECT_EQ(std::make_pair(uint64_t(1), 8), Read(store, SQL_ATTR_METADATA_ID));
    EXPECT_EQ(100u, Read(store, SQL_ATTR_MAX_ROWS).first);
}

TEST_F(StatementAttributesTest, OpenStatementsFollowTheConnectionExceptForAsynchronousExecution)
{
    // Allows asynchronous execution per statement. Without this setting a statement store refuses
    // to turn SQL_ATTR_ASYNC_ENABLE on, as ReadOnlyAsynchronousAndAutomaticIPDRules checks.
    m_connection.SetInfo(10021, SQL_AM_STATEMENT);
    // Built before the connection changes, so the new values can reach it only while it is open.
    StatementAttributes store(m_statement);
    m_connAttributes.SetAttribute(SQL_ATTR_MAX_ROWS, AsPointer(100), 0);
    m_connAttributes.SetAttribute(SQL_ATTR_NOSCAN, AsPointer(1), 0);
    // Set to 0 because this attribute starts at 1; setting 1 would not show whether the change
    // arrived.
    m_connAttributes.SetAttribute(SQL_ATTR_RETRIEVE_DATA, AsPointer(0), 0);
    m_connAttributes.SetAttribute(SQL_ATTR_ASYNC_ENABLE, AsPointer(1), 0);
    EXPECT_EQ(100u, Read(store, SQL_ATTR_MAX_ROWS).first);
    EXPECT_EQ(1u, Read(store, SQL_ATTR_NOSCAN).first);
    EXPECT_EQ(0u, Read(store, SQL_ATTR_RETRIEVE_DATA).first);
    EXPECT_EQ(0u, Read(store, SQL_ATTR_ASYNC_ENABLE).first);
    // The handle must not be told either: SetAsyncEnabled would have set this flag.
    EXPECT_FALSE(m_statement.m_async);
    // A statement allocated later starts with the connection's mode.
    StatementAttributes later(m_statement);
    EXPECT_EQ(1u, Read(later, SQL_ATTR_ASYNC_ENABLE).first);
}

TEST_F(StatementAttributesTest, TheDefaultQueryTimeoutOfTheConnectionApplies)
{
    // Set before the store is built. The ODBC default for the timeout is 0 and the connection
    // attribute is left alone, so 45 can come only from GetDefaultQueryTimeout.
    m_statement.m_defaultQueryTimeout = 45;
    StatementAttributes store(m_statement);
    EXPECT_EQ(45u, Read(store, SQL_ATTR_QUERY_TIMEOUT).first);
}

// ODBC's rules for the cursor attributes: a cursor type or concurrency it defines but the driver
// lacks is replaced by the supported one with 01S02; an optional feature the driver lacks is HYC00;
// a value ODBC does not define is HY024. The stored value never changes.
TEST_F(StatementAttributesTest, LayerValuesAreSubstitutedOrRefusedAsODBCSays)
{
    struct Case
    {
        int attribute;
        uint64_t value;
        const char* outcome; ///< "01S02", or the key and SQLSTATE thrown
        uint64_t stored;
    };
    Case const cases[] = {
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, "", SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, "01S02", SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER, "01S02", SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES, "01S02", SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, 0, "InvalidAttrVal HY024", SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, 5, "InvalidAttrVal HY024", SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, "01S02", SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, "01S02", SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, "01S02", SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_CURSOR_TYPE, 4, "InvalidAttrVal HY024", SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_ON, "FeatureNotImplemented HYC00", SQL_UB_OFF},
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, "FeatureNotImplemented HYC00", SQL_UB_OFF},
        {SQL_ATTR_USE_BOOKMARKS, 3, "InvalidAttrVal HY024", SQL_UB_OFF},
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, "FeatureNotImplemented HYC00", SQL_NONSCROLLABLE},
        {SQL_ATTR_CURSOR_SCROLLABLE, 2, "InvalidAttrVal HY024", SQL_NONSCROLLABLE},
    };
    // One store serves all the cases, so a value wrongly kept by one case can also upset those
    // after it.
    StatementAttributes store(m_statement);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.attribute) + " = " + std::to_string(c.value));
        // Without this, a 01S02 record from an earlier case would still be there and break the
        // exact comparison below.
        m_statement.GetDiagManager().Clear();
        std::string const outcome = c.outcome;
        if (outcome.empty() || (outcome == "01S02"))
        {
            // An accepted value and a substituted one both return normally; only the warning
            // record tells them apart.
            store.SetAttribute(c.attribute, AsPointer(c.value), 0);
            std::vector<std::string> const expected =
                outcome.empty() ? std::vector<std::string>()
                                : std::vector<std::string>{"01S02 en-US:OptAttrValChangedWarn/1()"};
            EXPECT_EQ(expected, Records(m_statement.GetDiagManager()));
        }
        else
        {
            // The first space separates the message key from the SQLSTATE: "InvalidAttrVal HY024"
            // splits at index 14 into "InvalidAttrVal" and "HY024".
            size_t const space = outcome.find(' ');
            ExpectThrows([&] { store.SetAttribute(c.attribute, AsPointer(c.value), 0); }, outcome.substr(0, space),
                         outcome.substr(space + 1));
        }
        // Checked after refused values as well, since a throw must leave the old value in place.
        EXPECT_EQ(c.stored, Read(store, c.attribute).first);
        if (SQL_ATTR_CURSOR_TYPE == c.attribute)
        {
            // The copy every cursor reads holds the stored value, not the one asked for.
            EXPECT_EQ(c.stored, store.GetCursorType());
        }
    }
    // The rowset size is a plain number in this layer: 1000 is stored as given, with no
    // substitute.
    store.SetAttribute(SQL_ROWSET_SIZE, AsPointer(1000), 0);
    EXPECT_EQ(1000u, Read(store, SQL_ROWSET_SIZE).first);
}

TEST_F(StatementAttributesTest, ReadOnlyAsynchronousAndAutomaticIPDRules)
{
    StatementAttributes store(m_statement);
    // The implementation descriptors are read-only like the row number below, but they have an
    // error of their own, HY017 instead of HY092.
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_IMP_ROW_DESC, AsPointer(1), 0); }, "CannotSetImpDescHandle",
                 "HY017");
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_IMP_PARAM_DESC, AsPointer(1), 0); }, "CannotSetImpDescHandle",
                 "HY017");
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_ROW_NUMBER, AsPointer(1), 0); }, "CannotSetReadOnlyAttr", "HY092");
    // The connection does not offer statement-level asynchronous execution yet. The same store
    // accepts this call further down.
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_ASYNC_ENABLE, AsPointer(1), 0); }, "SetAsyncEnabNotSupported",
                 "HYC00");
    // Makes the data store report that it cannot fill the IPD automatically. Turning the feature
    // on is then refused, while turning it off still works because 0 asks for nothing.
    m_connection.Fake().SetProperty(Kadro::DAZ::DAZ_CONN_AUTO_IPD, AttributeData::MakeNewUInt32AttributeData(0));
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_ENABLE_AUTO_IPD, AsPointer(1), 0); }, "AutoPopIpdNotSupported",
                 "HYC00");
    store.SetAttribute(SQL_ATTR_ENABLE_AUTO_IPD, AsPointer(0), 0);
    // The message parameter "8" is the id of the attribute. Setting and reading an unknown
    // attribute fail in the same way.
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_KEYSET_SIZE, AsPointer(1), 0); }, "InvalidAttrIdent", "HY092",
                 {"8"});
    ExpectThrows([&] { Read(store, SQL_ATTR_KEYSET_SIZE); }, "InvalidAttrIdent", "HY092", {"8"});

    // The store was built before this change, so it has to look the mode up when the attribute is
    // set and not remember it from construction.
    m_connection.SetInfo(10021, SQL_AM_STATEMENT);
    store.SetAttribute(SQL_ATTR_ASYNC_ENABLE, AsPointer(1), 0);
    // The store must pass both changes on to the handle, on and off, besides keeping the value.
    EXPECT_TRUE(m_statement.m_async);
    store.SetAttribute(SQL_ATTR_ASYNC_ENABLE, AsPointer(0), 0);
    EXPECT_FALSE(m_statement.m_async);
}

TEST_F(StatementAttributesTest, DescriptorHeaderAttributesReachTheCurrentDescriptors)
{
    StatementAttributes store(m_statement);
    store.SetAttribute(SQL_ATTR_ROW_ARRAY_SIZE, AsPointer(10), 0);
    // The extra parentheses keep the macro from taking the comma inside the braces as the end of
    // an argument.
    EXPECT_EQ(10u, (m_statement.m_fields[{m_statement.OWN_ARD, SQL_DESC_ARRAY_SIZE}]));
    EXPECT_EQ(10u, Read(store, SQL_ATTR_ROW_ARRAY_SIZE).first);
    SQLUSMALLINT statuses[4];
    store.SetAttribute(SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    // The status array belongs to the row implementation descriptor, 0x31, while the array size
    // above went to the application one. A mix-up of the two would show here.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(statuses),
              (m_statement.m_fields[{AsPointer(0x31), SQL_DESC_ARRAY_STATUS_PTR}]));
    store.SetAttribute(SQL_ATTR_PARAMSET_SIZE, AsPointer(3), 0);
    // The parameter set size uses the same field as the row array size but on the APD, so the 10
    // stored above under OWN_ARD is not touched.
    EXPECT_EQ(3u, (m_statement.m_fields[{m_statement.OWN_APD, SQL_DESC_ARRAY_SIZE}]));
}

TEST_F(StatementAttributesTest, ApplicationDescriptorHandles)
{
    StatementAttributes store(m_statement);
    store.SetAttribute(SQL_ATTR_APP_ROW_DESC, m_statement.EXPLICIT, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_statement.EXPLICIT), Read(store, SQL_ATTR_APP_ROW_DESC).first);
    // Null is a valid request here: it gives up the explicit descriptor and returns to the
    // statement's own.
    store.SetAttribute(SQL_ATTR_APP_ROW_DESC, nullptr, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_statement.OWN_ARD), Read(store, SQL_ATTR_APP_ROW_DESC).first);

    // The handle is this statement's own, but of the row kind. An implicit descriptor is accepted
    // only in its original role, so it is refused as a parameter descriptor.
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_APP_PARAM_DESC, m_statement.OWN_ARD, 0); },
                 "ImplicitAppDescHandleNotOrig", "HY017");
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_APP_ROW_DESC, m_statement.OTHER_IMPLICIT_HANDLE, 0); },
                 "ImplicitAppDescHandleNotOrig", "HY017");
    // An explicit descriptor may be shared between statements only within one connection, and this
    // one belongs to another.
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_APP_ROW_DESC, m_statement.FOREIGN, 0); },
                 "ExplAppDescHandleNotFromSameConn", "HY024");
    // A handle that names no application descriptor (a freed one, a statement's) is refused, not followed.
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_APP_ROW_DESC, AsPointer(0x999), 0); }, "InvalidAttrVal", "HY024");
    // None of the refused handles took effect: the row descriptor is still the one that null
    // restored.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_statement.OWN_ARD), Read(store, SQL_ATTR_APP_ROW_DESC).first);
    // Implementation descriptor handles can be read even though setting them is refused.
    EXPECT_EQ(0x41u, Read(store, SQL_ATTR_IMP_PARAM_DESC).first);
}

TEST_F(StatementAttributesTest, ASubstitutedValueStaysUntilTheApplicationChangesIt)
{
    StatementAttributes store(m_statement);
    // Gives the fake data store an upper limit of 10 for the timeout, so that it replaces the 30
    // set next with 10 and the store warns.
    m_statement.GetDAZStatement().SetProperty(Kadro::DAZ::DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT,
                                              AttributeData::MakeNewUIntNativeAttributeData(10));
    store.SetAttribute(SQL_ATTR_QUERY_TIMEOUT, AsPointer(30), 0);
    EXPECT_EQ(std::vector<std::string>{"01S02 en-US:OptAttrValChangedWarn/1()"}, Records(m_statement.GetDiagManager()));
    EXPECT_EQ(10u, Read(store, SQL_ATTR_QUERY_TIMEOUT).first);
    // Closing the cursor keeps the value in force.
    store.RevertToSavedSettings();
    EXPECT_EQ(10u, Read(store, SQL_ATTR_QUERY_TIMEOUT).first);
    // Below the limit of 10, so it is kept as asked and takes the place of the substituted value.
    store.SetAttribute(SQL_ATTR_QUERY_TIMEOUT, AsPointer(5), 0);
    EXPECT_EQ(5u, Read(store, SQL_ATTR_QUERY_TIMEOUT).first);
    // A value the data store refuses without a substitute.
    ExpectThrows([&] { store.SetAttribute(SQL_ATTR_NOSCAN, AsPointer(4), 0); }, "InvalidAttrVal", "HY024");
}

TEST_F(StatementAttributesTest, AStatementLeavesTheConnectionStoreWhenDestroyed)
{
    {
        // The block ends the store's life while the connection's attributes live on. The
        // destructor has to sign the store off, because the connection passes later changes to its
        // open statements. There is no expectation to fail: a store left registered would show up
        // as access to a dead object in the call below.
        StatementAttributes store(m_statement);
    }
    // Nobody is left to notify: this would touch a destroyed store otherwise.
    m_connAttributes.SetAttribute(SQL_ATTR_MAX_ROWS, AsPointer(7), 0);
}
