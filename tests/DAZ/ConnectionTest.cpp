// The connection base: its property store and its rules, its type system and factories, reset,
// and the capability switches. The defaults are checked in PropertyTablesTest.

#include "FakeStoreFixture.h"

#include "DAZ/DAZConnProperties.h"
#include "DAZ/DAZConnection.h"
#include "DAZ/DAZDefaultMetadataFilterFactory.h"
#include "DAZ/DAZPropertyUtilities.h"
#include "DAZ/IMetadataFilterFactory.h"
#include "DAZ/ISqlToCBulkConverterFactory.h"
#include "DAZ/ODBCSemantics.h"
#include "RecordingLogger.h"
#include "Support/AttributeData.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include "ScopedState.h"

#include <stdexcept>
#include <thread>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    /// A connection that implements only what the base leaves open, with knobs for its hooks.
    class BareConnection : public DAZConnection
    {
    public:
        // Both arguments go straight to the base. With in_setDefaults false the property store
        // starts empty, so GetProperty throws for a key until a test sets it.
        BareConnection(IEnvironment* in_environment, bool in_setDefaults) :
            DAZConnection(in_environment, in_setDefaults)
        {
        }

        IStatement* CreateStatement() override { return nullptr; }
        void Disconnect() override {}

        // Counts entries into DoReset, including those that end in an exception.
        int resets = 0;
        bool failReset = false;
        // Makes DoReset call Reset while the outer Reset is still running, which the base answers
        // by ending the process.
        bool resetAgain = false;
        // Counts calls of the validation hook, so that a test can tell a checked store of a
        // catalog from an unchecked one.
        int catalogChecks = 0;
        // The single catalog name that IsValidCatalog rejects, compared as UTF-8 text.
        std::string refusedCatalog = "nowhere";
        // Counts calls of the creation hook, including those that hand back no factory.
        int filterFactories = 0;
        bool noFilterFactory = false;

    protected:
        void DoReset() override
        {
            // Counted before anything can throw, so one failed reset followed by a good one gives
            // 2.
            ++resets;
            if (resetAgain)
                Reset();
            if (failReset)
                throw std::runtime_error("the derived reset failed");
        }

        bool IsValidCatalog(kadro_wstring const& in_catalog) override
        {
            ++catalogChecks;
            return N(in_catalog) != refusedCatalog;
        }

        AutoPtr<IMetadataFilterFactory> CreateMetadataFilterFactory() override
        {
            ++filterFactories;
            // The explicit empty AutoPtr gives both branches the same type. The base version is
            // named in full because a plain call would come back to this override.
            return noFilterFactory ? AutoPtr<IMetadataFilterFactory>() : DAZConnection::CreateMetadataFilterFactory();
        }
    };

    class ConnectionTest : public FakeStoreTest
    {
    protected:
        // Made on first use and then kept, so the knobs and counters a test changes through one
        // call are seen by its later calls. Tests that use only m_connection never create it.
        BareConnection& Bare()
        {
            if (m_bare.IsNull())
                m_bare.Attach(new BareConnection(m_environment.Get(), true));
            return *m_bare;
        }

        // Only for keys that hold a wide string, since the returned pointer is dereferenced
        // without a check. A key that is not stored throws from GetProperty.
        std::string Text(IConnection& in_connection, DAZConnPropertyKey in_key)
        {
            return N(*in_connection.GetProperty(in_key)->GetWStringValue());
        }

        // As a member of the derived fixture it is destroyed before the members of the base
        // fixture.
        AutoPtr<BareConnection> m_bare;
    };
}

TEST_F(ConnectionTest, WithoutDefaultsEveryKeyIsMissingUntilSet)
{
    BareConnection connection(m_environment.Get(), false);
    // Samples the keys 0, 11, 22 and so on instead of trying each one.
    for (int32_t key = 0; key <= DAZ_CONN_ODBC_VALIDATE_PARAMETER_COUNT; key += 11)
    {
        SCOPED_TRACE(key);
        // The error must carry the name of the key, not its number, as its only parameter.
        ExpectThrows([&] { connection.GetProperty(static_cast<DAZConnPropertyKey>(key)); }, "DAZConnPropNotFound",
                     "HY000", {N(DAZConnProperties::GetPropertyName(static_cast<DAZConnPropertyKey>(key)))});
    }
    connection.SetProperty(DAZ_CONN_PACKET_SIZE, AttributeData::MakeNewUInt32AttributeData(8192));
    EXPECT_EQ(8192u, connection.GetProperty(DAZ_CONN_PACKET_SIZE)->GetUInt32Value());
    // DAZ_CONN_ALL is missing even on a connection that was built with its defaults.
    ExpectThrows([&] { Bare().GetProperty(DAZ_CONN_ALL); }, "DAZConnPropNotFound", "HY000", {"DAZ_CONN_ALL"});
}

TEST_F(ConnectionTest, ARefusedCurrentCatalogKeepsThePreviousOneButAResetStoresItsDefaultUnchecked)
{
    BareConnection& connection = Bare();
    int const checksAtConstruction = connection.catalogChecks;
    EXPECT_EQ(0, checksAtConstruction);
    connection.SetProperty(DAZ_CONN_CURRENT_CATALOG, AttributeData::MakeNewWStringAttributeData(W("dev")));
    EXPECT_EQ(1, connection.catalogChecks);

    // The exception is captured as a record because the checks below look at its separate fields,
    // the component among them.
    Thrown const refused = Catch(
        [&] {
            connection.SetProperty(DAZ_CONN_CURRENT_CATALOG, AttributeData::MakeNewWStringAttributeData(W("nowhere")));
        });
    EXPECT_EQ("InvalidCurrentCatalog", refused.key);
    EXPECT_EQ("3D000", refused.sqlState);
    EXPECT_EQ(std::vector<std::string>{"nowhere"}, refused.parameters);
    EXPECT_EQ(2, refused.component);
    // The hook has to be asked before the store is touched, otherwise the refused name would have
    // replaced "dev".
    EXPECT_EQ("dev", Text(connection, DAZ_CONN_CURRENT_CATALOG));

    connection.refusedCatalog = "";
    connection.Reset();
    // Two sets made two checks, and the count stays at 2 after the reset. Reset therefore puts the
    // default back without asking the hook.
    EXPECT_EQ(2, connection.catalogChecks);
    EXPECT_EQ("", Text(connection, DAZ_CONN_CURRENT_CATALOG));
}

TEST_F(ConnectionTest, SettingAKeyTwiceKeepsTheSecondValue)
{
    m_connection->SetProperty(DAZ_CONN_DBMS_NAME, AttributeData::MakeNewWStringAttributeData(W("first")));
    // The store holds one value for a key, so this one replaces "first" instead of being dropped
    // or kept beside it.
    m_connection->SetProperty(DAZ_CONN_DBMS_NAME, AttributeData::MakeNewWStringAttributeData(W("second")));
    EXPECT_EQ("second", Text(*m_connection, DAZ_CONN_DBMS_NAME));
}

TEST_F(ConnectionTest, AccessModeAndAutocommitAcceptOnlyZeroAndOne)
{
    struct Case
    {
        DAZConnPropertyKey key;
        uint32_t value;
        bool supported;
    };
    // The last two rows show that the limit belongs to the two keys and not to the number: 5 is
    // refused for the access mode but accepted for the packet size.
    Case const cases[] = {
        {DAZ_CONN_AUTOCOMMIT, 2, false},    {DAZ_CONN_ACCESS_MODE, 5, false}, {DAZ_CONN_AUTOCOMMIT, 0, true},
        {DAZ_CONN_AUTOCOMMIT, 1, true},     {DAZ_CONN_ACCESS_MODE, 1, true},  {DAZ_CONN_PACKET_SIZE, 5, true},
        {DAZ_CONN_LOGIN_TIMEOUT, 99, true},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(DAZTest::N(DAZConnProperties::GetPropertyName(test.key)) + " " + std::to_string(test.value));
        // The value is only lent by reference to the two queries, so the test keeps it and frees
        // it.
        AutoPtr<AttributeData> value(AttributeData::MakeNewUInt32AttributeData(test.value));
        EXPECT_EQ(test.supported, m_connection->IsValueSupported(test.key, *value));
        // No replacement is offered in any row, not even for the refused values 2 and 5.
        EXPECT_EQ(nullptr, m_connection->GetNewSimilarValue(test.key, *value));
    }
}

TEST_F(ConnectionTest, CloningEmptiesTheTargetFirstAndCopiesEveryProperty)
{
    std::map<DAZConnPropertyKey, AttributeData*> copies;
    // 999 is a key the connection does not hold. If the clone merged into the target instead of
    // emptying it, this entry would survive and the size would be 179.
    copies[static_cast<DAZConnPropertyKey>(999)] = AttributeData::MakeNewUInt32AttributeData(1);
    // This key exists in the connection too, so the stale text must give way to the connection's
    // own value, which the loop compares.
    copies[DAZ_CONN_DBMS_NAME] = AttributeData::MakeNewWStringAttributeData(W("stale"));
    m_connection->ClonePropertyMap(copies);
    EXPECT_EQ(0u, copies.count(static_cast<DAZConnPropertyKey>(999)));
    // The number of properties the connection holds. It has to change whenever a property is added
    // to the stored set or taken out of it.
    EXPECT_EQ(178u, copies.size());
    for (std::map<DAZConnPropertyKey, AttributeData*>::iterator it = copies.begin(); it != copies.end(); ++it)
    {
        // GetProperty throws for a key that is not stored, so this call also proves that each
        // copied key exists in the connection.
        AttributeData* stored = m_connection->GetProperty(it->first);
        // A different address with an equal value means a deep copy. A shared pointer would be
        // freed by the delete below while the connection still held it.
        EXPECT_NE(stored, it->second);
        EXPECT_TRUE(*stored == *it->second) << N(DAZConnProperties::GetPropertyName(it->first));
        // The copies belong to the caller, and the map holds raw pointers that it does not free.
        delete it->second;
    }
}

TEST_F(ConnectionTest, CustomPropertiesAndTransactionsAreRefused)
{
    EXPECT_FALSE(Bare().IsCustomProperty(1234));
    // The error parameter is the key in decimal, and -5 below keeps its sign.
    ExpectThrows([&] { Bare().SetCustomProperty(1234, AttributeData::MakeNewUInt32AttributeData(1)); },
                 "CustomPropNotFound", "HY000", {"1234"});
    ExpectThrows([&] { Bare().GetCustomProperty(-5); }, "CustomPropNotFound", "HY000", {"-5"});
    ExpectThrows([&] { Bare().GetCustomPropertyType(7); }, "CustomPropNotFound", "HY000", {"7"});
    // The base throws for transactions instead of quietly doing nothing, so a caller cannot take a
    // Commit for done.
    ExpectThrows([&] { Bare().BeginTransaction(); }, "FuncNotSupported", "HY000");
    ExpectThrows([&] { Bare().Commit(); }, "FuncNotSupported", "HY000");
    ExpectThrows([&] { Bare().Rollback(); }, "FuncNotSupported", "HY000");
}

TEST_F(ConnectionTest, TheMetadataFilterFactoryIsMadeOnceAndANullOneIsAnError)
{
    IMetadataFilterFactory* factory = Bare().GetMetadataFilterFactory();
    // Asserted and not merely expected, because the static_cast below is valid only for this type.
    ASSERT_NE(nullptr, dynamic_cast<DAZDefaultMetadataFilterFactory*>(factory));
    EXPECT_EQ(&Bare(), static_cast<DAZDefaultMetadataFilterFactory*>(factory)->GetConnection());
    EXPECT_EQ(factory, Bare().GetMetadataFilterFactory());
    Bare().Reset();
    // Reset keeps the factory: the address is the same and the creation hook has run only once.
    EXPECT_EQ(factory, Bare().GetMetadataFilterFactory());
    EXPECT_EQ(1, Bare().filterFactories);

    BareConnection refusing(m_environment.Get(), true);
    refusing.noFilterFactory = true;
    ExpectThrows([&] { refusing.GetMetadataFilterFactory(); }, "GenErr1", "HY000",
                 {"Kadro::DAZ::DAZConnection::GetMetadataFilterFactory returned NULL"});
    // A null result is not remembered as the factory. The second request calls the hook again,
    // which brings the count to 2, and fails with the same error.
    ExpectThrows([&] { refusing.GetMetadataFilterFactory(); }, "GenErr1", "HY000",
                 {"Kadro::DAZ::DAZConnection::GetMetadataFilterFactory returned NULL"});
    EXPECT_EQ(2, refusing.filterFactories);
}

TEST_F(ConnectionTest, TheTypeSystemIsTheConnectionsOwnAndWiredTogether)
{
    SqlTypeMetadataFactory* sqlTypes = m_connection->GetSqlTypeMetadataFactory();
    SqlCTypeMetadataFactory* cTypes = m_connection->GetSqlCTypeMetadataFactory();
    ASSERT_NE(nullptr, m_connection->GetSqlConverterFactory());
    ASSERT_NE(nullptr, m_connection->GetSqlDataFactory());
    ASSERT_NE(nullptr, m_connection->GetTypeConversionInfo());
    ASSERT_NE(nullptr, m_connection->GetSqlCDataPool());
    // The metadata factory must use the very utilities object that the connection hands out, so
    // addresses are compared, not contents.
    EXPECT_EQ(m_connection->GetSqlDataTypeUtilities(), sqlTypes->GetSqlDataTypeUtilities());
    EXPECT_EQ(m_connection->GetSqlCDataTypeUtilities(), cTypes->GetSqlCDataTypeUtilities());
    // Another connection has a type factory of its own, so nothing set on one reaches the other
    // this way.
    EXPECT_NE(sqlTypes, Bare().GetSqlTypeMetadataFactory());

    // The pieces work together: metadata and values of the connection's own factories.
    AutoPtr<SqlTypeMetadata> integer(sqlTypes->CreateNewSqlTypeMetadata(4, false, TDW_BUFFER_OWNED));
    // Declared after the metadata it was made from, so it is destroyed first.
    AutoPtr<SqlData> value(m_connection->GetSqlDataFactory()->CreateNewSqlData(integer.Get()));
    // Type code 4 with unsigned false must come out as the signed integer type.
    EXPECT_EQ(TDW_SQL_SINTEGER, value->GetMetadata()->GetTDWType());
    EXPECT_TRUE(m_connection->GetTypeConversionInfo()->CanConvertCToSql(1, 4));
}

TEST_F(ConnectionTest, TheApplicationEncodingReachesTheCTypesOnFirstUseAndAfterEachReset)
{
    EncodingType const original = kadro_wstring::s_appCharEncoding;
    // Has to differ from the process default, or the first check would pass even if the property
    // were never read. With a default of ENC_LATIN1 the test uses ENC_UTF_8, and with any other
    // default ENC_LATIN1.
    EncodingType const other = (ENC_LATIN1 == original) ? ENC_UTF_8 : ENC_LATIN1;
    BareConnection& connection = Bare();
    connection.SetProperty(DAZ_CONN_APP_CHAR_ENCODING, AttributeData::MakeNewInt16AttributeData(other));
    // This is the first request for the C type factory, and it takes the encoding from the
    // property at this moment.
    EXPECT_EQ(other, connection.GetSqlCTypeMetadataFactory()->GetCCharEncoding());

    connection.SetProperty(DAZ_CONN_APP_CHAR_ENCODING, AttributeData::MakeNewInt16AttributeData(ENC_CP1252));
    // The factory took its encoding on first use, so the later change of the property to
    // ENC_CP1252 does not reach it.
    EXPECT_EQ(other, connection.GetSqlCTypeMetadataFactory()->GetCCharEncoding());

    // A reset takes the property again, back at its default.
    connection.Reset();
    EXPECT_EQ(original, connection.GetSqlCTypeMetadataFactory()->GetCCharEncoding());
}

TEST_F(ConnectionTest, AResetWhoseDerivedPartFailsLeavesTheDefaultsAndAllowsAnother)
{
    BareConnection& connection = Bare();
    // Any value other than the default of 4096 would do. It shows below that the defaults were
    // restored.
    connection.SetProperty(DAZ_CONN_PACKET_SIZE, AttributeData::MakeNewUInt32AttributeData(1));
    connection.failReset = true;
    EXPECT_THROW(connection.Reset(), std::runtime_error);
    // The defaults are back although DoReset threw, so the base restores them without depending on
    // the derived part.
    EXPECT_EQ(4096u, connection.GetProperty(DAZ_CONN_PACKET_SIZE)->GetUInt32Value());
    connection.failReset = false;
    // The base ends the process when Reset is entered during a reset. That this call works shows
    // the mark was cleared when the exception passed through.
    connection.Reset();
    EXPECT_EQ(2, connection.resets);
}

TEST_F(ConnectionTest, NativeSqlIsTheTextUnchanged)
{
    // The second text holds an ODBC escape clause, which must stay as written, and the third holds
    // characters outside ASCII.
    for (std::string const& text :
         {std::string(""), std::string("SELECT {fn NOW()}"), std::string("\xc3\xa9t\xc3\xa9")})
    {
        // Filled beforehand, so that a method that appended to the output or left it alone would
        // be noticed.
        kadro_wstring native(W("junk"));
        Bare().ToNativeSQL(W(text), native);
        EXPECT_EQ(text, N(native));
    }
}

TEST_F(ConnectionTest, TheBulkConverterFactoryIsMadeOnceAndServesTheDefaultMap)
{
    ISqlToCBulkConverterFactory* factory = Bare().GetSqlToCBulkConverterFactory();
    ASSERT_NE(nullptr, factory);
    // The connection keeps the factory it made, so a second request gives the same address.
    EXPECT_EQ(factory, Bare().GetSqlToCBulkConverterFactory());
    AutoPtr<SqlTypeMetadata> integer(
        Bare().GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(4, false, TDW_BUFFER_OWNED));
    AutoPtr<SqlCTypeMetadata> target(Bare().GetSqlCTypeMetadataFactory()->CreateNewSqlCTypeMetadata(4));
    KadroFake::RecordingWarningListener listener;
    EXPECT_FALSE(factory->Create(*integer, *target, listener).IsNull());
    // C XML has no bulk converter: the column is then fetched value by value.
    target->SetTDWType(TDW_C_XML);
    EXPECT_TRUE(factory->Create(*integer, *target, listener).IsNull());
}

TEST_F(ConnectionTest, StatementsAskingForTheBulkFactoryAtOnceGetOneFactory)
{
    // Fetched once before the threads start, because Bare() creates the connection on first use
    // without any lock.
    IConnection& connection = Bare();
    // Sized in advance so that each thread writes only its own element. That needs no lock as long
    // as the vector does not grow.
    std::vector<ISqlToCBulkConverterFactory*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        // The index is captured by value because the loop goes on changing it. The other two are
        // captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&connection, &seen, i]() { seen[i] = connection.GetSqlToCBulkConverterFactory(); });
    }
    for (std::thread& thread : threads)
    {
        // The results may be read only after every thread has ended.
        thread.join();
    }
    // Without this check eight null pointers would also count as equal.
    ASSERT_NE(nullptr, seen[0]);
    for (ISqlToCBulkConverterFactory* factory : seen)
    {
        EXPECT_EQ(seen[0], factory);
    }
}

TEST_F(ConnectionTest, CapabilitySwitchesSetTheirGroupsOfProperties)
{
    IConnection* connection = m_connection.Get();
    // One call has to change the name flag, the term and the usage together, so that an
    // application never sees a half-disabled feature.
    DAZPropertyUtilities::SetCatalogSupport(connection, false);
    EXPECT_EQ("N", Text(*connection, DAZ_CONN_CATALOG_NAME));
    EXPECT_EQ("", Text(*connection, DAZ_CONN_CATALOG_TERM));
    EXPECT_EQ(0u, connection->GetProperty(DAZ_CONN_CATALOG_USAGE)->GetUInt32Value());

    DAZPropertyUtilities::SetStoredProcedureSupport(connection, true);
    EXPECT_EQ("procedure", Text(*connection, DAZ_CONN_PROCEDURE_TERM));
    EXPECT_EQ("Y", Text(*connection, DAZ_CONN_PROCEDURES));

    DAZPropertyUtilities::SetReadOnly(connection, false);
    EXPECT_EQ("N", Text(*connection, DAZ_CONN_DATA_SOURCE_READ_ONLY));
    // Set to 1 first, so that the 0 found below must have been written by SetReadOnly.
    connection->SetProperty(DAZ_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(1));
    DAZPropertyUtilities::SetReadOnly(connection, true);
    EXPECT_EQ("Y", Text(*connection, DAZ_CONN_DATA_SOURCE_READ_ONLY));
    EXPECT_EQ(0u, connection->GetProperty(DAZ_CONN_ACCESS_MODE)->GetUInt32Value());

    DAZPropertyUtilities::SetTransactionSupport(connection, DAZ_TC_ALL);
    // The getter has to match the stored type, so the type is checked before the 16-bit value is
    // read.
    EXPECT_EQ(ATTR_UINT16, connection->GetProperty(DAZ_CONN_TXN_CAPABLE)->GetType());
    EXPECT_EQ(2u, connection->GetProperty(DAZ_CONN_TXN_CAPABLE)->GetUInt16Value());

    DAZPropertyUtilities::SetSchemaSupport(connection, false);
    EXPECT_EQ("", Text(*connection, DAZ_CONN_SCHEMA_TERM));
    EXPECT_EQ(0u, connection->GetProperty(DAZ_CONN_MAX_SCHEMA_NAME_LEN)->GetUInt16Value());
    EXPECT_FALSE(DAZPropertyUtilities::HasSchemaSupport(connection));
    DAZPropertyUtilities::SetSchemaSupport(connection, true);
    EXPECT_TRUE(DAZPropertyUtilities::HasSchemaSupport(connection));
    // Switching schemas on again also restores the name length, from 0 to 256.
    EXPECT_EQ(256u, connection->GetProperty(DAZ_CONN_MAX_SCHEMA_NAME_LEN)->GetUInt16Value());

    // Both parts are needed.
    connection->SetProperty(DAZ_CONN_SCHEMA_USAGE, AttributeData::MakeNewUInt32AttributeData(0));
    // The answer was yes just before, and clearing the usage alone turns it into no.
    EXPECT_FALSE(DAZPropertyUtilities::HasSchemaSupport(connection));
}

TEST_F(ConnectionTest, SchemaSupportThatCannotBeReadIsLoggedAndAnswersNo)
{
    // Has to be set before the driver below is built from these options.
    Script().driver.recordingLog = true;
    KadroFake::FakeDriver driver(Script().driver);
    AutoPtr<IEnvironment> environment(driver.CreateEnvironment());
    // Built without defaults, so reading the schema properties throws. HasSchemaSupport must turn
    // that into a log line and a no.
    BareConnection connection(environment.Get(), false);
    EXPECT_FALSE(DAZPropertyUtilities::HasSchemaSupport(&connection));
    std::vector<KadroFake::LoggedLine> const lines = driver.GetRecordingLog()->Lines();
    // Asserted because the checks below index the first line.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(LOG_ERROR, lines[0].level);
    EXPECT_EQ("DAZPropertyUtilities", lines[0].className);
    EXPECT_EQ("HasSchemaSupport", lines[0].functionName);
}

TEST_F(ConnectionTest, TheNullCatalogFilterIsTheCurrentCatalog)
{
    ODBCSemantics semantics;
    // The second round changes the catalog on the same connection, so a filter remembered from the
    // first round would fail.
    for (std::string const& catalog : {std::string("dev"), std::string("")})
    {
        m_connection->SetProperty(DAZ_CONN_CURRENT_CATALOG, AttributeData::MakeNewWStringAttributeData(W(catalog)));
        for (DAZMetadataTableID table : {DAZ_TABLES_METADATA, DAZ_COLUMNS_METADATA, DAZ_PROCEDURES_METADATA})
            EXPECT_EQ(catalog, N(semantics.GetFilterForNullCatalog(table, *m_statement)));
    }
}

TEST_F(ConnectionTest, ParentLogAndMessagesComeFromTheEnvironmentAndDriver)
{
    EXPECT_EQ(m_environment.Get(), m_connection->GetParentEnvironment());
    EXPECT_EQ(m_driver->GetDriverLog(), m_connection->GetLog());
    // Two shared pointers are compared by the object they point to.
    EXPECT_EQ(m_driver->GetMessageSource().Get(), m_connection->GetMessageSource().Get());
    EXPECT_EQ(&m_connectionListener, m_connection->GetWarningListener());
    EXPECT_TRUE(m_connection->GetConnectionSettingInfo().empty());
}

TEST_F(ConnectionTest, InternalFaultsEndTheProcess)
{
    // EXPECT_DEATH runs the statement in a child process and matches the pattern against its error
    // output. Here the patterns are pieces of the failing conditions.
    EXPECT_DEATH(BareConnection(nullptr, true), "m_environment");
    EXPECT_DEATH(Bare().SetProperty(DAZ_CONN_PACKET_SIZE, nullptr), "in_value");
    // The knob is turned only in the child process, so Bare() in the test itself stays unchanged.
    EXPECT_DEATH(
        {
            Bare().resetAgain = true;
            Bare().Reset();
        },
        "!m_isBeingReset");
    // 5 is not a transaction level the switch knows, and it falls through to the check of the last
    // one.
    EXPECT_DEATH(DAZPropertyUtilities::SetTransactionSupport(m_connection.Get(), 5), "DAZ_TC_NONE == in_txnLevel");
    EXPECT_DEATH(DAZPropertyUtilities::SetReadOnly(nullptr, true), "NULL != in_connection");
}

TEST_F(ConnectionTest, TheDefaultCollationSequenceNamesTheWideEncodingAndTheDefaultCollation)
{
    // The encoding is shared by the whole process, so it is changed only for this scope.
    KadroTest::ScopedValue<EncodingType> wide(kadro_wstring::s_databaseWCharEncoding, ENC_UTF_32LE);
    kadro_wstring sequence;
    DAZConnection::FindDefaultCollationSeq(sequence);
    EXPECT_EQ("UTF-32LE_BINARY", N(sequence));
    // Built after the encoding was switched, so that its defaults are set under UTF-32LE.
    BareConnection connection(m_environment.Get(), true);
    EXPECT_EQ("UTF-32LE_BINARY", N(*connection.GetProperty(DAZ_CONN_COLLATION_SEQ)->GetWStringValue()));
}
