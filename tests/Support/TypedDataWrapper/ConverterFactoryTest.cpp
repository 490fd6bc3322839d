/*
 * Checks how a converter factory picks a converter for a pair of source and target types. A
 * request goes to the driver's hook first, then to a table of builder functions indexed by source
 * and target, and ends in an exception naming both types when neither answers. Small stand-alone
 * converters and builders replace real conversions, and the builders log the types they receive in
 * a list shared by the tests. The fixture creates and owns the data objects passed to the
 * factories, and empties that list before each test.
 */
#include "Support/TypedDataWrapper/SqlConverterFactory.h"

#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include "TDWTestHelpers.h"
#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // Builders record the pair of types they were called with and name themselves.
    struct BuiltPair
    {
        std::string builder;
        TDWType source;
        TDWType target;
    };
    // Global because builders are plain functions stored in the tables and have no object in which
    // to keep a log. The fixture's constructor clears it, so entries from one test do not reach
    // the next.
    std::vector<BuiltPair> g_built;

    // Does no conversion; its name lets a test tell which builder or hook created it.
    class NamedSqlToC : public ISqlToCConverter
    {
    public:
        explicit NamedSqlToC(std::string in_name) : m_name(std::move(in_name)) {}
        AutoPtr<ConversionResult> Convert(SqlData&, SqlCData&) override { return AutoPtr<ConversionResult>(); }
        std::string m_name;
    };

    // Has no name, since the tests check only whether one was created at all.
    class NamedCToSql : public ICToSqlConverter
    {
    public:
        AutoPtr<ConversionResult> Convert(SqlCData&, SqlData&) override { return AutoPtr<ConversionResult>(); }
    };

    class NamedSqlToSql : public ISqlToSqlConverter
    {
    public:
        AutoPtr<ConversionResult> Convert(SqlData&, SqlData&) override { return AutoPtr<ConversionResult>(); }
    };

    AutoPtr<ISqlToCConverter> BuildNumericToChar(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
    {
        // Logs the types as they stand in the metadata received, which is how the default type
        // test sees that the builder gets the unresolved type.
        g_built.push_back({"numeric-to-char", in_source.GetTDWType(), in_target.GetTDWType()});
        return AutoPtr<ISqlToCConverter>(new NamedSqlToC("numeric-to-char"));
    }

    AutoPtr<ICToSqlConverter> BuildSlongToInteger(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target)
    {
        g_built.push_back({"slong-to-integer", in_source.GetTDWType(), in_target.GetTDWType()});
        return AutoPtr<ICToSqlConverter>(new NamedCToSql());
    }

    AutoPtr<ISqlToSqlConverter> BuildVarcharToInteger(const SqlTypeMetadata& in_source,
                                                      const SqlTypeMetadata& in_target)
    {
        g_built.push_back({"varchar-to-integer", in_source.GetTDWType(), in_target.GetTDWType()});
        return AutoPtr<ISqlToSqlConverter>(new NamedSqlToSql());
    }

    // A factory with three builders of its own, placed so that a swapped index misses them.
    class TableFactory : public SqlConverterFactory
    {
    public:
        // The base constructor has finished before this body runs, so these entries replace
        // whatever it put into the three cells. In each table the first index is the source and
        // the second is the target.
        TableFactory()
        {
            m_sqlToCTable[TDW_SQL_NUMERIC][TDW_C_CHAR] = &BuildNumericToChar;
            m_cToSqlTable[TDW_C_SLONG][TDW_SQL_SINTEGER] = &BuildSlongToInteger;
            m_sqlToSqlTable[TDW_SQL_VARCHAR][TDW_SQL_SINTEGER] = &BuildVarcharToInteger;
        }
    };

    // A driver factory whose hook answers for GUID to C double only.
    class DriverFactory : public SqlConverterFactory
    {
    public:
        // Counts calls to all three hooks, including those that decline.
        int m_hookCalls = 0;

    protected:
        AutoPtr<ISqlToCConverter> CreateNewCustomSqlToCConverter(const SqlData& in_source, const SqlCData& in_target,
                                                                 IWarningListener*) override
        {
            ++m_hookCalls;
            if ((TDW_SQL_GUID == in_source.GetMetadata()->GetTDWType()) &&
                (TDW_C_DOUBLE == in_target.GetMetadata()->GetTDWType()))
            {
                return AutoPtr<ISqlToCConverter>(new NamedSqlToC("driver"));
            }
            // An empty pointer means that the hook declines, and the factory carries on with its
            // table.
            return AutoPtr<ISqlToCConverter>();
        }
        AutoPtr<ICToSqlConverter> CreateNewCustomCToSqlConverter(const SqlCData&, const SqlData& in_target,
                                                                 IWarningListener*) override
        {
            ++m_hookCalls;
            // Answers for a custom SQL target and declines for the rest by wrapping a null
            // pointer.
            return AutoPtr<ICToSqlConverter>(
                (TDW_SQL_CUSTOM == in_target.GetMetadata()->GetTDWType()) ? new NamedCToSql() : nullptr);
        }
        AutoPtr<ISqlToSqlConverter> CreateNewCustomSqlToSqlConverter(const SqlData&, const SqlData&,
                                                                     IWarningListener*) override
        {
            // Declines in every case, so SQL to SQL requests always go on to the table.
            ++m_hookCalls;
            return AutoPtr<ISqlToSqlConverter>();
        }
    };

    // Owns what the tests pass to a factory. Members are destroyed in reverse order of
    // declaration, so the data objects go before the metadata they were made from, and the type
    // singletons, declared first, go last.
    class ConverterFactoryTest : public ::testing::Test
    {
    protected:
        ConverterFactoryTest() { g_built.clear(); }

        // Makes an SQL value of the given type and keeps it, with its metadata, until the test
        // ends. The vectors hold pointers, so a reference returned earlier stays valid when a
        // later call makes them grow. That matters because one factory call often uses this twice.
        SqlData& Sql(int16_t in_sqlType)
        {
            m_sqlMetadata.emplace_back(
                m_sqlMetadataFactory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
            m_sqlData.emplace_back(m_dataFactory.CreateNewSqlData(m_sqlMetadata.back().get()));
            return *m_sqlData.back();
        }

        SqlCData& C(int16_t in_cType)
        {
            m_cData.emplace_back(new SqlCData(m_cMetadataFactory, in_cType));
            return *m_cData.back();
        }

        // Runs the call and requires an unsupported conversion error whose parameters are the
        // source and target names, in that order. An exception of another type is not caught here
        // and fails the test by escaping.
        void ExpectUnsupported(const std::function<void()>& in_call, const char* in_source, const char* in_target)
        {
            try
            {
                in_call();
                ADD_FAILURE() << "no exception";
            }
            catch (const InvalidTypeConversionException& e)
            {
                EXPECT_EQ("DataConvAlgorithmNotSupported", TdwTest::KeyOf(e));
                EXPECT_EQ(in_source, TdwTest::Param(e, 0));
                EXPECT_EQ(in_target, TdwTest::Param(e, 1));
                EXPECT_EQ(63, e.GetStateKey()); // HY000
            }
        }

        TdwTest::ScopedTypeSingletons m_singletons;
        TdwTest::RecordingWarningListener m_listener;
        SqlTypeMetadataFactory m_sqlMetadataFactory;
        SqlCTypeMetadataFactory m_cMetadataFactory;
        SqlDataFactory m_dataFactory;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_sqlMetadata;
        std::vector<std::unique_ptr<SqlData>> m_sqlData;
        std::vector<std::unique_ptr<SqlCData>> m_cData;
    };
}

TEST_F(ConverterFactoryTest, UnsupportedPairsNameBothTypes)
{
    SqlConverterFactory factory;
    // The base factory has no builder for this pair. The driver hook test requests the same pair
    // and gets a converter, so the difference comes from the hook.
    ExpectUnsupported([&] { factory.CreateNewSqlToCConverter(Sql(SQL_GUID), C(SQL_C_DOUBLE), &m_listener); },
                      "SQL_GUID", "SQL_C_DOUBLE");
    ExpectUnsupported([&] { factory.CreateNewCToSqlConverter(C(SQL_C_GUID), Sql(SQL_BINARY), &m_listener); },
                      "SQL_C_GUID", "SQL_BINARY");
    ExpectUnsupported([&] { factory.CreateNewSqlToSqlConverter(Sql(SQL_TYPE_DATE), Sql(SQL_TYPE_TIME), &m_listener); },
                      "SQL_TYPE_DATE", "SQL_TYPE_TIME");
    // The names come from the associated type conversion info once there is one.
    TypeConversionInfo info(nullptr, nullptr, &factory);
    factory.AssociateTypeConversionInfo(info);
    ExpectUnsupported([&] { factory.CreateNewSqlToCConverter(Sql(SQL_TYPE_DATE), C(SQL_C_GUID), &m_listener); },
                      "SQL_TYPE_DATE", "SQL_C_GUID");
    // An unsupported pair is reported by the exception alone; nothing is posted to the listener as
    // well.
    EXPECT_TRUE(m_listener.m_posts.empty());
}

TEST_F(ConverterFactoryTest, TablesAreLookedUpSourceByTarget)
{
    TableFactory factory;
    AutoPtr<ISqlToCConverter> sqlToC = factory.CreateNewSqlToCConverter(Sql(SQL_NUMERIC), C(SQL_C_CHAR), &m_listener);
    // The cast relies on this cell holding BuildNumericToChar, which creates a NamedSqlToC.
    EXPECT_EQ("numeric-to-char", static_cast<NamedSqlToC*>(sqlToC.Get())->m_name);
    EXPECT_FALSE(factory.CreateNewCToSqlConverter(C(SQL_C_SLONG), Sql(SQL_INTEGER), &m_listener).IsNull());
    EXPECT_FALSE(factory.CreateNewSqlToSqlConverter(Sql(SQL_VARCHAR), Sql(SQL_INTEGER), &m_listener).IsNull());
    // One entry per request shows that each converter came from this test's builders and not from
    // one the base factory supplies.
    ASSERT_EQ(3u, g_built.size());
    EXPECT_EQ(TDW_SQL_NUMERIC, g_built[0].source);
    EXPECT_EQ(TDW_C_CHAR, g_built[0].target);
    EXPECT_EQ(TDW_C_SLONG, g_built[1].source);
    EXPECT_EQ(TDW_SQL_SINTEGER, g_built[1].target);

    ExpectUnsupported([&] { factory.CreateNewSqlToSqlConverter(Sql(SQL_INTEGER), Sql(SQL_TYPE_DATE), &m_listener); },
                      "SQL_INTEGER", "SQL_TYPE_DATE");
    EXPECT_EQ(&BuildNumericToChar, factory.GetSqlToCBuilder(TDW_SQL_NUMERIC, TDW_C_CHAR));
    // With source and target exchanged the lookup must find nothing, which would not hold if the
    // table were indexed the wrong way round.
    EXPECT_EQ(nullptr, factory.GetSqlToCBuilder(TDW_C_CHAR, TDW_SQL_NUMERIC));
    EXPECT_EQ(nullptr, factory.GetSqlToCBuilder(static_cast<TDWType>(81), TDW_C_CHAR));
}

// SQL_C_DEFAULT resolves to the default C type before the lookup; the builder and the names
// still see the metadata as passed in.
TEST_F(ConverterFactoryTest, DefaultCTypeIsResolvedForTheLookup)
{
    // NUMERIC with the default C type has to reach the NUMERIC to C CHAR cell set by TableFactory,
    // yet the log must show TDW_C_DEFAULT as the target.
    TableFactory factory;
    EXPECT_FALSE(factory.CreateNewSqlToCConverter(Sql(SQL_NUMERIC), C(SQL_C_DEFAULT), &m_listener).IsNull());
    ASSERT_EQ(1u, g_built.size());
    EXPECT_EQ(TDW_C_DEFAULT, g_built[0].target);
    // In this direction the default is the source and is resolved from the SQL target: INTEGER
    // leads to C SLONG, the cell that TableFactory filled.
    EXPECT_FALSE(factory.CreateNewCToSqlConverter(C(SQL_C_DEFAULT), Sql(SQL_INTEGER), &m_listener).IsNull());
    EXPECT_EQ(TDW_C_DEFAULT, g_built[1].source);

    // DECIMAL's default C type (C CHAR) has a cell of the factory's own table.
    EXPECT_FALSE(factory.CreateNewSqlToCConverter(Sql(SQL_DECIMAL), C(SQL_C_DEFAULT), &m_listener).IsNull());
    // Still two entries, because the DECIMAL converter came from a builder that does not write to
    // the log.
    EXPECT_EQ(2u, g_built.size());
    // A value of no type (the data factory makes none; a driver's would).
    SqlData& noType = Sql(SQL_GUID);
    noType.GetMetadata()->SetTDWType(TDW_SQL_NOTYPE);
    try
    {
        // There is no default C type for a value without a type, so the request fails as an
        // invalid argument while the default is being resolved, before any pair is looked up.
        factory.CreateNewSqlToCConverter(noType, C(SQL_C_DEFAULT), &m_listener);
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidArgumentException& e)
    {
        EXPECT_EQ("InvalidArgumentParam", TdwTest::KeyOf(e));
    }
    // With an explicit C type nothing needs resolving. The same value now gets as far as the
    // lookup and fails as an unsupported pair instead.
    ExpectUnsupported([&] { factory.CreateNewSqlToCConverter(noType, C(SQL_C_CHAR), &m_listener); }, "SQL_NOTYPE",
                      "SQL_C_CHAR");
}

TEST_F(ConverterFactoryTest, DriverHookAnswersFirst)
{
    DriverFactory factory;
    AutoPtr<ISqlToCConverter> fromHook = factory.CreateNewSqlToCConverter(Sql(SQL_GUID), C(SQL_C_DOUBLE), &m_listener);
    EXPECT_EQ("driver", static_cast<NamedSqlToC*>(fromHook.Get())->m_name);

    // The type is overwritten after creation to get a value of the driver's own type, for which
    // the C to SQL hook answers.
    SqlData& custom = Sql(SQL_GUID);
    custom.GetMetadata()->SetTDWType(TDW_SQL_CUSTOM);
    EXPECT_FALSE(factory.CreateNewCToSqlConverter(C(SQL_C_CHAR), custom, &m_listener).IsNull());
    // A hook that declines falls back to the tables.
    ExpectUnsupported([&] { factory.CreateNewSqlToCConverter(Sql(SQL_GUID), C(SQL_C_BIT), &m_listener); }, "SQL_GUID",
                      "SQL_C_BIT");
    ExpectUnsupported([&] { factory.CreateNewSqlToSqlConverter(Sql(SQL_GUID), Sql(SQL_BIT), &m_listener); }, "SQL_GUID",
                      "SQL_BIT");
    // Two requests were answered by a hook and two were declined, and each asked a hook exactly
    // once.
    EXPECT_EQ(4, factory.m_hookCalls);
    // DriverFactory does not override these two queries, so the inherited answer is no.
    EXPECT_FALSE(factory.CanConvertSqlToCustomCType(TDW_SQL_CHAR, 16384));
    EXPECT_FALSE(factory.CanConvertCustomCTypeToSql(16384, TDW_SQL_CHAR));
}

// Compares two separately built factories cell by cell, then checks the cells that must stay empty
// in all three tables.
TEST_F(ConverterFactoryTest, EveryFactoryFillsEqualTables)
{
    SqlConverterFactory first;
    SqlConverterFactory second;
    for (int s = 0; s < TDW_TYPE_COUNT; ++s)
    {
        for (int t = 0; t < TDW_TYPE_COUNT; ++t)
        {
            const TDWType source = static_cast<TDWType>(s);
            const TDWType target = static_cast<TDWType>(t);
            // ASSERT ends the test at the first difference, so a wrong table does not produce one
            // failure for each of its cells.
            ASSERT_EQ(first.GetSqlToCBuilder(source, target), second.GetSqlToCBuilder(source, target));
            ASSERT_EQ(first.GetCToSqlBuilder(source, target), second.GetCToSqlBuilder(source, target));
            ASSERT_EQ(first.GetSqlToSqlBuilder(source, target), second.GetSqlToSqlBuilder(source, target));
        }
    }
    // No type and driver types are served by the hooks only.
    for (int i = 0; i < TDW_TYPE_COUNT; ++i)
    {
        const TDWType other = static_cast<TDWType>(i);
        for (TDWType edge : {TDW_SQL_NOTYPE, TDW_SQL_CUSTOM})
        {
            // These types are on the SQL side, so they are tried as the source of SQL to C, as the
            // target of C to SQL, and on both sides of SQL to SQL.
            EXPECT_EQ(nullptr, first.GetSqlToCBuilder(edge, other));
            EXPECT_EQ(nullptr, first.GetCToSqlBuilder(other, edge));
            EXPECT_EQ(nullptr, first.GetSqlToSqlBuilder(edge, other));
            EXPECT_EQ(nullptr, first.GetSqlToSqlBuilder(other, edge));
        }
    }
}
