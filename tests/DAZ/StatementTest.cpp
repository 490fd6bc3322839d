// The statement base: limits and substitutes of its properties, cloning and custom properties.
// The defaults are checked in PropertyTablesTest.

#include "FakeStoreFixture.h"

#include "DAZ/DAZStatement.h"
#include "DAZ/DAZStmtProperties.h"
#include "DAZ/IDataEngine.h"
#include "Support/AttributeData.h"

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    // Wraps plain numbers as attribute values, so the tests can state limits and expected
    // substitutes as integers.
    class StatementTest : public FakeStoreTest
    {
    protected:
        bool Supported(DAZStmtPropertyKey in_key, uint64_t in_value)
        {
            // IsValueSupported only looks at the value; the AutoPtr here frees it afterwards.
            AutoPtr<AttributeData> value(AttributeData::MakeNewUIntNativeAttributeData(in_value));
            return m_statement->IsValueSupported(in_key, value.Get());
        }

        /// The substitute as a number, or -1 for none.
        int64_t Similar(DAZStmtPropertyKey in_key, uint64_t in_value)
        {
            AutoPtr<AttributeData> value(AttributeData::MakeNewUIntNativeAttributeData(in_value));
            // A substitute is a new object that belongs to the caller, and null means there is
            // none. The limits used in these tests are far below 2^63, so none of them can be
            // mistaken for -1.
            AutoPtr<AttributeData> similar(m_statement->GetNewSimilarValue(in_key, value.Get()));
            return similar.IsNull() ? -1 : static_cast<int64_t>(similar->GetUIntNativeValue());
        }

        void SetLimit(DAZStmtPropertyKey in_key, uint64_t in_value)
        {
            // No AutoPtr here: the statement keeps the very object it is given.
            m_statement->SetProperty(in_key, AttributeData::MakeNewUIntNativeAttributeData(in_value));
        }
    };
}

TEST_F(StatementTest, WithTheDefaultsOnlyTheMaximumLengthIsBounded)
{
    // One more than an unsigned 32-bit number can hold. The maximum length refuses it and offers
    // 4294967295, the largest value it accepts.
    uint64_t const twoTo32 = 4294967296u;
    EXPECT_FALSE(Supported(DAZ_STMT_MAX_LENGTH, twoTo32));
    EXPECT_EQ(4294967295, Similar(DAZ_STMT_MAX_LENGTH, twoTo32));
    EXPECT_TRUE(Supported(DAZ_STMT_MAX_LENGTH, 0));
    EXPECT_TRUE(Supported(DAZ_STMT_MAX_LENGTH, 4294967295u));
    // An accepted value needs no substitute, so none is offered.
    EXPECT_EQ(-1, Similar(DAZ_STMT_MAX_LENGTH, 17));

    for (DAZStmtPropertyKey key : {DAZ_STMT_MAX_ROWS, DAZ_STMT_QUERY_TIMEOUT, DAZ_STMT_ROWSET_SIZE})
    {
        // Both ends of the 64-bit range are tried, as these keys have no effective limit until one
        // is set.
        for (uint64_t value : {uint64_t(0), uint64_t(1), twoTo32, UINT64_MAX})
        {
            SCOPED_TRACE(std::to_string(key) + " " + std::to_string(value));
            EXPECT_TRUE(Supported(key, value));
            EXPECT_EQ(-1, Similar(key, value));
        }
    }
}

TEST_F(StatementTest, LimitsNarrowTheRangeAndOfferTheLimitCrossed)
{
    // With both limits at 1000 just that one value is left. The row limit refuses 5 and 5000 but
    // offers no substitute for either, unlike the timeout below.
    SetLimit(DAZ_STMT_MAX_ROWS_MAX_LIMIT, 1000);
    SetLimit(DAZ_STMT_MAX_ROWS_MIN_LIMIT, 1000);
    EXPECT_TRUE(Supported(DAZ_STMT_MAX_ROWS, 1000));
    EXPECT_FALSE(Supported(DAZ_STMT_MAX_ROWS, 5));
    EXPECT_FALSE(Supported(DAZ_STMT_MAX_ROWS, 5000));
    EXPECT_EQ(-1, Similar(DAZ_STMT_MAX_ROWS, 5));
    EXPECT_EQ(-1, Similar(DAZ_STMT_MAX_ROWS, 5000));

    // Limits are inclusive: 3600 is accepted, while 7200 is refused and answered with 3600, the
    // limit it crossed.
    SetLimit(DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT, 3600);
    EXPECT_FALSE(Supported(DAZ_STMT_QUERY_TIMEOUT, 7200));
    EXPECT_EQ(3600, Similar(DAZ_STMT_QUERY_TIMEOUT, 7200));
    EXPECT_TRUE(Supported(DAZ_STMT_QUERY_TIMEOUT, 3600));

    // The lower side works the same way: 5 is refused and answered with 10.
    SetLimit(DAZ_STMT_QUERY_TIMEOUT_MIN_LIMIT, 10);
    EXPECT_FALSE(Supported(DAZ_STMT_QUERY_TIMEOUT, 5));
    EXPECT_EQ(10, Similar(DAZ_STMT_QUERY_TIMEOUT, 5));
    EXPECT_TRUE(Supported(DAZ_STMT_QUERY_TIMEOUT, 10));

    // The rowset size has no stored limits by default: a minimum applies as soon as it is set.
    SetLimit(DAZ_STMT_ROWSET_SIZE_MIN_LIMIT, 2);
    EXPECT_FALSE(Supported(DAZ_STMT_ROWSET_SIZE, 1));
    EXPECT_EQ(2, Similar(DAZ_STMT_ROWSET_SIZE, 1));
}

TEST_F(StatementTest, FlagsAcceptZeroAndOneAndKeysWithoutLimitsAreRefused)
{
    for (DAZStmtPropertyKey key : {DAZ_STMT_RETRIEVE_DATA, DAZ_STMT_NOSCAN})
    {
        EXPECT_TRUE(Supported(key, 0));
        EXPECT_TRUE(Supported(key, 1));
        EXPECT_FALSE(Supported(key, 2));
        // A flag outside 0 and 1 is refused without guessing which of the two was meant.
        EXPECT_EQ(-1, Similar(key, 2));
    }
    AutoPtr<AttributeData> zero(AttributeData::MakeNewUIntNativeAttributeData(0));
    // A key that has no limits raises an error whose parameter is the key's number, here 4. Asking
    // for a substitute for the same key does not throw and simply gives none.
    ExpectThrows([&] { m_statement->IsValueSupported(DAZ_STMT_ADVANCED_CURSOR_TYPES, zero.Get()); },
                 "DAZStmtPropLimitNotFound", "HY000", {"4"});
    ExpectThrows([&] { m_statement->IsValueSupported(DAZ_STMT_MAX_LENGTH_MAX_LIMIT, zero.Get()); },
                 "DAZStmtPropLimitNotFound", "HY000", {"100"});
    EXPECT_EQ(-1, Similar(DAZ_STMT_ADVANCED_CURSOR_TYPES, 0));
}

TEST_F(StatementTest, CloningEmptiesTheTargetFirstAndCopiesEveryProperty)
{
    std::map<DAZStmtPropertyKey, AttributeData*> copies;
    // An entry under a key the statement does not use. It must be gone afterwards, so the 15
    // entries counted are all the statement's own.
    copies[static_cast<DAZStmtPropertyKey>(55)] = AttributeData::MakeNewUInt32AttributeData(1);
    m_statement->ClonePropertyMap(copies);
    EXPECT_EQ(15u, copies.size());
    EXPECT_EQ(0u, copies.count(static_cast<DAZStmtPropertyKey>(55)));
    for (std::map<DAZStmtPropertyKey, AttributeData*>::iterator it = copies.begin(); it != copies.end(); ++it)
    {
        // Compares contents, not addresses. The copies are separate objects that the caller has to
        // delete, while the statement keeps its originals.
        EXPECT_TRUE(*it->second == *m_statement->GetProperty(it->first));
        delete it->second;
    }
}

// Every key, the ones read on each execution among them, reads what its last store put, however
// often it is stored, and the defaults stored again replace them all.
TEST_F(StatementTest, AKeyReadsWhatItsLastStorePut)
{
    DAZStmtPropertyKey const keys[] = {
        DAZ_STMT_MAX_LENGTH,    DAZ_STMT_MAX_ROWS,    DAZ_STMT_QUERY_TIMEOUT,      DAZ_STMT_ADVANCED_CURSOR_TYPES,
        DAZ_STMT_RETRIEVE_DATA, DAZ_STMT_ROWSET_SIZE, DAZ_STMT_MAX_ROWS_MAX_LIMIT, DAZ_STMT_NOSCAN};
    for (DAZStmtPropertyKey const key : keys)
    {
        SCOPED_TRACE(static_cast<int>(key));
        // Ending with 0 shows that a stored zero replaces the 9 and is not taken for a missing
        // value.
        for (uint64_t const value : {7u, 9u, 0u})
        {
            AttributeData* const stored = AttributeData::MakeNewUIntNativeAttributeData(value);
            m_statement->SetProperty(key, stored);
            // The same pointer comes back, so SetProperty stores the object itself and not a copy.
            EXPECT_EQ(stored, m_statement->GetProperty(key));
            EXPECT_EQ(value, m_statement->GetProperty(key)->GetUIntNativeValue());
        }
    }
    // The loop left all of these keys at 0, so the rowset size of 1 can only come from the
    // defaults.
    m_statement->SetDefaultPropertyValuesAndLimitations();
    EXPECT_EQ(1u, m_statement->GetProperty(DAZ_STMT_ROWSET_SIZE)->GetUIntNativeValue());
    EXPECT_EQ(0u, m_statement->GetProperty(DAZ_STMT_MAX_ROWS)->GetUIntNativeValue());
    EXPECT_EQ(0u, m_statement->GetProperty(DAZ_STMT_QUERY_TIMEOUT)->GetUIntNativeValue());
}

TEST_F(StatementTest, WithoutDefaultsNothingIsStoredAndCustomPropertiesAreRefused)
{
    // The false passed to the base leaves out the defaults. The engine is null because this test
    // never executes the statement.
    class BareStatement : public DAZStatement
    {
    public:
        explicit BareStatement(IConnection* in_connection) : DAZStatement(in_connection, false) {}
        AutoPtr<IDataEngine> CreateDataEngine() override { return AutoPtr<IDataEngine>(); }
    };
    BareStatement statement(m_connection.Get());
    // Reading a property that was never stored throws and names the key's number, 2 here; it does
    // not fall back to a default.
    ExpectThrows([&] { statement.GetProperty(DAZ_STMT_MAX_ROWS); }, "DAZStmtPropNotFound", "HY000", {"2"});
    statement.SetDefaultPropertyValuesAndLimitations();
    EXPECT_EQ(1u, statement.GetProperty(DAZ_STMT_ROWSET_SIZE)->GetUIntNativeValue());
    // Clearing removes the defaults as well, so the rowset size, key 6, is missing again.
    statement.ClearPropertyValues();
    ExpectThrows([&] { statement.GetProperty(DAZ_STMT_ROWSET_SIZE); }, "DAZStmtPropNotFound", "HY000", {"6"});

    EXPECT_FALSE(statement.IsCustomProperty(1227));
    ExpectThrows([&] { statement.GetCustomProperty(1227); }, "CustomPropNotFound", "HY092", {"1227"});
    ExpectThrows([&] { statement.GetCustomPropertyType(1227); }, "CustomPropNotFound", "HY092", {"1227"});
    // Storing an unknown custom property reports state HY000, whereas reading it or asking for its
    // type reports HY092.
    ExpectThrows([&] { statement.SetCustomProperty(1227, AttributeData::MakeNewUInt32AttributeData(1)); },
                 "CustomPropNotFound", "HY000", {"1227"});

    // The log and the message source are those of the parent connection, so the statement has none
    // of its own.
    EXPECT_EQ(m_connection.Get(), statement.GetParentConnection());
    EXPECT_EQ(m_connection->GetLog(), statement.GetLog());
    EXPECT_EQ(m_connection->GetMessageSource().Get(), statement.GetMessageSource().Get());
    EXPECT_EQ(nullptr, statement.GetWarningListener());
    // The base class accepts these notifications even when no engine or listener exists; the test
    // requires only that they return without throwing.
    statement.NotifyCursorNameChange(W("C1"));
    statement.OnCancel();
    statement.ClearCancel();
}
