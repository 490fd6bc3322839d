// The connection attribute store over the fake data store's connection.

#include "BoundedThread.h"
#include "ConnectTestSupport.h"
#include "KadroText.h"

#include "Attributes/ConnectionAttributes.h"
#include "CInterface/ODBCExports.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "Exceptions/ODBCInternalException.h"

#include <atomic>
#include <cstring>
#include <memory>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using ConnectTest::ExpectThrows;
using ConnectTest::Records;
using ConnectTest::TestConnection;

namespace
{
    using KadroTest::AsPointer;

    /// Hears what the store passes on to statements.
    class RecordingListener : public IAttributeChangedListener
    {
    public:
        // Integer attributes travel inside the pointer argument itself, so the pointer is recorded
        // as a number and never followed.
        void AttributeChanged(int in_attribute, void* in_value, int) override
        {
            heard.push_back({in_attribute, reinterpret_cast<uintptr_t>(in_value)});
        }
        std::vector<std::pair<int, uint64_t>> heard;
    };

    /// A data store connection that offers 0 for an access mode it refuses.
    class SubstitutingConnection : public KadroFake::FakeConnection
    {
    public:
        using KadroFake::FakeConnection::FakeConnection;
        // Null tells the store that there is no substitute, which leaves a refused value an error.
        // For the access mode the caller receives a newly made 0.
        AttributeData* GetNewSimilarValue(Kadro::DAZ::DAZConnPropertyKey in_key, AttributeData&) override
        {
            return (Kadro::DAZ::DAZ_CONN_ACCESS_MODE == in_key) ? AttributeData::MakeNewUInt32AttributeData(0)
                                                                : nullptr;
        }
    };

    class ConnectionAttributesTest : public ConnectTest::FakeStoreTest
    {
    protected:
        /// The value and the length written, as read into an 8-byte buffer.
        std::pair<uint64_t, int> Read(int in_attribute)
        {
            // The filler shows how much was written. A 4-byte attribute of value 1 leaves
            // 0xDEADBEEF00000001 on a little-endian machine, and the mask below reduces that to 1;
            // an 8-byte attribute must overwrite all of it. A length still at -99 means that none
            // was reported.
            uint64_t value = 0xDEADBEEFDEADBEEFull;
            int length = -99;
            m_store.GetAttribute(in_attribute, &value, 8, &length);
            if (4 == length)
            {
                value &= 0xFFFFFFFFull;
            }
            return {value, length};
        }

        // Declared before the store, which is constructed from it and must be destroyed first.
        TestConnection m_connection;
        ConnectionAttributes m_store{m_connection, nullptr};
    };
}

TEST_F(ConnectionAttributesTest, ANewConnectionReadsItsOwnAttributesAtTheirWidths)
{
    // The width is part of the contract: ODBC defines this attribute as SQLULEN, 8 bytes here,
    // while the others in this test are 32-bit. An application passes a buffer of exactly that
    // size, so a wider write would overrun it.
    EXPECT_EQ(std::make_pair(uint64_t(0), 8), Read(SQL_ATTR_ASYNC_ENABLE));
    EXPECT_EQ(std::make_pair(uint64_t(0), 4), Read(SQL_ATTR_METADATA_ID));
    EXPECT_EQ(std::make_pair(uint64_t(0), 4), Read(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE));
    // Data store properties come from the data store connection (autocommit on by default).
    EXPECT_EQ(std::make_pair(uint64_t(1), 4), Read(SQL_ATTR_AUTOCOMMIT));
}

TEST_F(ConnectionAttributesTest, RefusedValuesLeaveTheStoredOneAlone)
{
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_METADATA_ID, AsPointer(2), 0); }, "InvalidAttrVal", "HY024");
    EXPECT_EQ(0u, Read(SQL_ATTR_METADATA_ID).first);
    // A valid value after the refused one shows that the attribute can be set at all, so the 0
    // read above is not simply a store that ignores writes.
    m_store.SetAttribute(SQL_ATTR_METADATA_ID, AsPointer(1), 0);
    EXPECT_EQ(std::make_pair(uint64_t(1), 4), Read(SQL_ATTR_METADATA_ID));
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_ASYNC_ENABLE, AsPointer(7), 0); }, "InvalidAttrVal", "HY024");
    // The data store refuses an autocommit of 2 and offers nothing similar.
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_AUTOCOMMIT, AsPointer(2), 0); }, "InvalidAttrVal", "HY024");
    EXPECT_EQ(1u, Read(SQL_ATTR_AUTOCOMMIT).first);
}

TEST_F(ConnectionAttributesTest, ACursorTypeOtherThanForwardOnlyWarnsAndStoresNothing)
{
    RecordingListener listener;
    m_store.RegisterListener(&listener);
    // The call returns normally: the outcome is a warning in the diagnostics, not an exception.
    // Neither the listener nor a later read sees the static cursor type.
    m_store.SetAttribute(SQL_ATTR_CURSOR_TYPE, AsPointer(SQL_CURSOR_STATIC), 0);
    EXPECT_TRUE(m_connection.GetDiagManager().HasWarning());
    EXPECT_EQ(std::vector<std::string>{"01S02 en-US:OptAttrValChangedWarn/1()"},
              Records(m_connection.GetDiagManager()));
    EXPECT_TRUE(listener.heard.empty());
    // The error parameter is the attribute's identifier in decimal; SQL_ATTR_CURSOR_TYPE is 6.
    // Having no stored value, it reads like an unknown attribute.
    ExpectThrows([&] { Read(SQL_ATTR_CURSOR_TYPE); }, "InvalidAttrIdent", "HY092", {"6"});
    m_store.UnregisterListener(&listener);
}

TEST_F(ConnectionAttributesTest, AStatementAttributeIsKeptAndPassedOnToStatements)
{
    RecordingListener listener;
    m_store.RegisterListener(&listener);
    m_store.RegisterListener(&listener);
    // A statement attribute has no value on the connection until one is set, so the read fails
    // with identifier 0 instead of giving a default. After the set below it reads back as 30 in 8
    // bytes.
    ExpectThrows([&] { Read(SQL_ATTR_QUERY_TIMEOUT); }, "InvalidAttrIdent", "HY092", {"0"});
    m_store.SetAttribute(SQL_ATTR_QUERY_TIMEOUT, AsPointer(30), 0);
    EXPECT_EQ(std::make_pair(uint64_t(30), 8), Read(SQL_ATTR_QUERY_TIMEOUT));
    // Registered twice, heard once.
    EXPECT_EQ((std::vector<std::pair<int, uint64_t>>{{SQL_ATTR_QUERY_TIMEOUT, 30}}), listener.heard);
    EXPECT_EQ(30u, m_store.GetConnectionLevelStatementAttribute(SQL_ATTR_QUERY_TIMEOUT)->GetUIntNativeValue());
    // Only the attributes the layer keeps count as its own.
    EXPECT_EQ(nullptr, m_store.GetODBCAttribute(SQL_ATTR_QUERY_TIMEOUT));
    m_store.SetAttribute(SQL_ATTR_CONCURRENCY, AsPointer(SQL_CONCUR_READ_ONLY), 0);
    // Concurrency is among the attributes the layer keeps itself, so this lookup finds it where
    // the query timeout gave null. SQL_CONCUR_READ_ONLY is 1.
    EXPECT_EQ(1u, m_store.GetODBCAttribute(SQL_ATTR_CONCURRENCY)->GetUIntNativeValue());
    // The same rules as on a statement: substituted with 01S02, optional features HYC00.
    m_store.SetAttribute(SQL_ATTR_CONCURRENCY, AsPointer(SQL_CONCUR_LOCK), 0);
    // SQL_CONCUR_LOCK is 2, yet the stored value stays 1: the request was replaced by read-only. A
    // value outside the defined ones, such as 9, is refused outright instead.
    EXPECT_EQ(1u, m_store.GetODBCAttribute(SQL_ATTR_CONCURRENCY)->GetUIntNativeValue());
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_CONCURRENCY, AsPointer(9), 0); }, "InvalidAttrVal", "HY024");
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_USE_BOOKMARKS, AsPointer(SQL_UB_VARIABLE), 0); },
                 "FeatureNotImplemented", "HYC00");
    // One removal undoes both registrations, as the listener is held once. It must happen here
    // because the listener is a local and dies before the fixture's store.
    m_store.UnregisterListener(&listener);
}

// A statement's store joins and leaves the connection's listeners as statements are made and freed
// on their own threads (a free takes no connection lock), while another thread sets a statement
// attribute on the connection, which walks the list: each listener told is alive (AddressSanitizer
// saw one freed), and the list is never changed under the walk (ThreadSanitizer).
TEST_F(ConnectionAttributesTest, ListenersJoiningAndLeavingOnOtherThreadsAreNeverToldOnceGone)
{
    // The count is a plain int: the notifications come from the thread that sets the attribute,
    // and a thread that registers a listener never reads its count.
    struct Counting : IAttributeChangedListener
    {
        void AttributeChanged(int, void*, int) override { ++heard; }
        int heard = 0;
    };
    std::atomic<bool> done{false};
    std::vector<std::unique_ptr<KadroTest::BoundedThread>> churners;
    for (int thread = 0; thread < 3; ++thread)
    {
        // The lambda captures by reference, so the flag and the store must outlive the threads;
        // the joins below ensure that on the normal path.
        churners.push_back(std::make_unique<KadroTest::BoundedThread>(
            [&]
            {
                while (!done.load())
                {
                    // The listener is freed at the end of this pass, right after it is
                    // unregistered. UnregisterListener must therefore not return while a walk of
                    // the list could still call it.
                    auto listener = std::make_unique<Counting>();
                    m_store.RegisterListener(listener.get());
                    m_store.UnregisterListener(listener.get());
                }
            }));
    }
    for (int round = 0; round < 20000; ++round)
    {
        // The values run through 1 to 7, so successive rounds set different ones. The last round
        // is 19999, which 7 divides exactly, so the final value is 1 + 0 = 1, as checked after the
        // joins.
        m_store.SetAttribute(SQL_ATTR_QUERY_TIMEOUT, AsPointer(1 + round % 7), 0);
    }
    // The threads loop until they see this flag, so it has to be set before joining, or Join would
    // wait on loops that do not end.
    done.store(true);
    for (auto& churner : churners)
    {
        churner->Join();
    }
    EXPECT_EQ(1u, m_store.GetConnectionLevelStatementAttribute(SQL_ATTR_QUERY_TIMEOUT)->GetUIntNativeValue());
}

TEST_F(ConnectionAttributesTest, DescriptorAttributesAreRefusedToODBC3ApplicationsOnly)
{
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_APP_ROW_DESC, AsPointer(0), 0); }, "InvalidAttrIdent", "HY092",
                 {"10010"});
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_ENABLE_AUTO_IPD, AsPointer(0), 0); }, "InvalidAttrIdent", "HY092",
                 {"15"});
    // The same set that failed under ODBC 3 must now pass quietly: an exception escaping the test
    // body would fail the test. The version is read at the time of the call, as the store was
    // built while it was still 3.
    m_connection.GetDiagManager().SetODBCVersion(2);
    m_store.SetAttribute(SQL_ATTR_APP_ROW_DESC, AsPointer(0), 0);
}

TEST_F(ConnectionAttributesTest, ReadOnlyAndUnknownIdentifiers)
{
    // A known attribute that cannot be written has its own message without parameters, whereas an
    // unknown identifier is reported as invalid together with its number. Both share the state
    // HY092, so the key is what tells them apart.
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_AUTO_IPD, AsPointer(1), 0); }, "CannotSetReadOnlyAttr", "HY092");
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_CONNECTION_DEAD, AsPointer(1), 0); }, "CannotSetReadOnlyAttr",
                 "HY092");
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_ROW_NUMBER, AsPointer(1), 0); }, "CannotSetReadOnlyAttr", "HY092");
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_IMP_ROW_DESC, AsPointer(1), 0); }, "CannotSetReadOnlyAttr",
                 "HY092");
    ExpectThrows([&] { m_store.SetAttribute(4242, AsPointer(1), 0); }, "InvalidAttrIdent", "HY092", {"4242"});
    EXPECT_FALSE(m_connection.Log().LinesContaining("Invalid attribute: 4242").empty());
    // 122 is read from the data store connection, but is no attribute to set.
    ExpectThrows([&] { m_store.SetAttribute(122, AsPointer(1), 0); }, "InvalidAttrIdent", "HY092", {"122"});
    // This one goes the other way: it may be set but not read back, and the failed read names its
    // identifier, 115.
    m_store.SetAttribute(SQL_ATTR_ANSI_APP, AsPointer(SQL_AA_TRUE), 0);
    ExpectThrows([&] { Read(SQL_ATTR_ANSI_APP); }, "InvalidAttrIdent", "HY092", {"115"});
    // Here the parameter is the attribute's name instead of its number.
    ExpectThrows([&] { Read(SQL_ATTR_RESET_CONNECTION); }, "InvalidAttrIdent", "HY092", {"SQL_ATTR_RESET_CONNECTION"});
}

TEST_F(ConnectionAttributesTest, AsynchronousModesNeedTheDataStoresSupport)
{
    // No answer has been set yet, so GetInfo returns null. The store has to take that as a lack of
    // support and not follow the pointer.
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_ASYNC_ENABLE, AsPointer(1), 0); }, "SetAsyncEnabNotSupported",
                 "HYC00");
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, AsPointer(1), 0); },
                 "SetAsyncEnabNotSupported", "HYC00");
    // The two modes depend on separate answers, so both are needed before the two sets below can
    // succeed. The store asks again at each set; the refusals above are not remembered.
    m_connection.SetInfo(10021, SQL_AM_STATEMENT);
    m_connection.SetInfo(SQL_ASYNC_DBC_FUNCTIONS, SQL_ASYNC_DBC_CAPABLE);
    m_store.SetAttribute(SQL_ATTR_ASYNC_ENABLE, AsPointer(1), 0);
    m_store.SetAttribute(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, AsPointer(1), 0);
    EXPECT_EQ(std::make_pair(uint64_t(1), 8), Read(SQL_ATTR_ASYNC_ENABLE));
    EXPECT_EQ(std::make_pair(uint64_t(1), 4), Read(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE));
}

TEST_F(ConnectionAttributesTest, TranslationNeedsTheDataStoreDriversConsent)
{
    // The fake driver gives no consent here, so both attributes are reported as if they were
    // unknown, with their identifiers as parameters.
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_TRANSLATE_LIB, AsPointer(0), 0); }, "InvalidAttrIdent", "HY092",
                 {"106"});
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_TRANSLATE_OPTION, AsPointer(0), 0); }, "InvalidAttrIdent", "HY092",
                 {"107"});
}

TEST_F(ConnectionAttributesTest, ResettingTheConnectionRestoresTheLayersDefaultsOnly)
{
    m_store.SetAttribute(SQL_ATTR_METADATA_ID, AsPointer(1), 0);
    m_store.SetAttribute(SQL_ATTR_QUERY_TIMEOUT, AsPointer(30), 0);
    // SQL_RESET_CONNECTION_YES is 1, and another value is refused as invalid before the question
    // of open statements arises.
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_RESET_CONNECTION, AsPointer(2), 0); }, "InvalidAttrVal", "HY024");
    m_connection.m_hasStatements = true;
    ExpectThrows([&] { m_store.SetAttribute(SQL_ATTR_RESET_CONNECTION, AsPointer(SQL_RESET_CONNECTION_YES), 0); },
                 "GenErr1", "HY000", {"SQL_ATTR_RESET_CONNECTION set when the connection has active statements."});
    // The check for statements comes before the data store is involved: a refused reset must not
    // have reached DoReset.
    EXPECT_EQ(0u, Script().CountOf("Connection::DoReset"));
    m_connection.m_hasStatements = false;
    m_store.SetAttribute(SQL_ATTR_RESET_CONNECTION, AsPointer(SQL_RESET_CONNECTION_YES), 0);
    EXPECT_EQ(1u, Script().CountOf("Connection::DoReset"));
    // The metadata attribute falls back to its default of 0, while the query timeout, a statement
    // attribute kept on the connection, survives the reset with its 30.
    EXPECT_EQ(0u, Read(SQL_ATTR_METADATA_ID).first);
    EXPECT_EQ(30u, Read(SQL_ATTR_QUERY_TIMEOUT).first);
}

TEST_F(ConnectionAttributesTest, ADataStoreSubstituteIsSetWithAWarning)
{
    // A second connection with its own store is needed because the fixture's connection is the
    // plain fake, which offers no substitute.
    TestConnection connection([](Kadro::DAZ::IEnvironment* in_environment) -> KadroFake::FakeConnection*
                              { return new SubstitutingConnection(in_environment); });
    ConnectionAttributes store(connection, nullptr);
    // The data store refuses 5 and offers 0, so the call succeeds with 01S02 and the substitute is
    // what gets stored.
    store.SetAttribute(SQL_ATTR_ACCESS_MODE, AsPointer(5), 0);
    EXPECT_EQ(std::vector<std::string>{"01S02 en-US:OptAttrValChangedWarn/1()"}, Records(connection.GetDiagManager()));
    uint32_t value = 99;
    // The buffer length of 0 and the null length pointer must not matter for an integer attribute,
    // whose width is fixed. The starting 99 proves that the 0 was really written.
    store.GetAttribute(SQL_ATTR_ACCESS_MODE, &value, 0, nullptr);
    EXPECT_EQ(0u, value);
}

TEST_F(ConnectionAttributesTest, ConnectionStringPropertyIsReadFromTheDataStore)
{
    m_connection.Fake().SetProperty(Kadro::DAZ::DAZ_CONN_CONNECTION_STRING,
                                    AttributeData::MakeNewWStringAttributeData(kadro_wstring("DSN=x;PWD=***;")));
    OdbcTest::WideBuffer buffer;
    int length = 0;
    m_store.GetAttribute(122, buffer.Data(), 200, &length);
    EXPECT_EQ("DSN=x;PWD=***;", buffer.Text());
    // The length counts bytes, not characters: the string has 14 characters of two bytes each.
    EXPECT_EQ(28, length);
}
