/*
 * Exercises the C-side value object, the pool that recycles such objects, the listener that posts
 * conversion results per row, and the helper that turns a conversion result into a warning or an
 * exception. Most value and pool cases build on the fixture's factory, change a value's state,
 * then re-type it or pass it through the pool and compare what survived. Because the pool re-types
 * a returned value when it hands it out again, the re-typing rules also decide what a pooled value
 * looks like. The listener shares one row counter with its caller by reference, and advancing that
 * counter moves later posts to the next row.
 */
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/MultiRowsConversionListener.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"

#include "Support/ConversionUtilities.h"
#include "Support/ErrorException.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"

#include "TDWTestHelpers.h"
#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // The singletons guard is declared before the factory, so it is constructed first and
    // destroyed last, and the factory lives wholly inside it.
    class SqlCDataTest : public ::testing::Test
    {
    protected:
        TdwTest::ScopedTypeSingletons m_singletons;
        SqlCTypeMetadataFactory m_factory;
    };

    // A result that tells when it is destroyed.
    class TracedResult : public ConversionResult
    {
    public:
        // The state chooses the message key: CONV_STRING_TRUNCATION gives "StrRightTrunc" and any
        // other state gives "StrRightTruncErr", which the exception test below reads back as the
        // error key.
        TracedResult(ConversionState in_state, bool& out_destroyed) :
            ConversionResult(kadro_wstring(in_state == CONV_STRING_TRUNCATION ? "StrRightTrunc" : "StrRightTruncErr"),
                             false, 3, in_state),
            m_destroyed(out_destroyed)
        {
        }
        // Overrides a virtual base destructor, so a delete through a ConversionResult pointer sets
        // the flag too.
        ~TracedResult() override { m_destroyed = true; }

    private:
        // A reference to the caller's flag, because the flag must be readable after this object is
        // gone. The flag has to outlive the object.
        bool& m_destroyed;
    };
}

TEST_F(SqlCDataTest, NewValueAndRetyping)
{
    SqlCData data(m_factory, SQL_C_SLONG);
    EXPECT_EQ(SQL_C_SLONG, data.GetMetadata()->GetCType());
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(0, data.GetLength());
    EXPECT_EQ(0, data.GetOffset());
    EXPECT_EQ(0, data.GetConvertedLength());
    EXPECT_FALSE(data.IsNull());
    EXPECT_TRUE(data.IsWriteWanted());

    // Each setting is moved away from its starting value, so one that re-typing fails to restore
    // shows up in the checks that follow.
    unsigned char buffer[8];
    data.SetDataPtr(buffer);
    data.SetLength(8);
    data.SetOffset(4);
    data.SetConvertedLength(3);
    data.SetNull(true);
    data.SetWriteWanted(false);
    data.GetMetadata()->SetPrecisionOverridden();
    // Kept to tell a description that is reused from one that is newly made.
    SqlCTypeMetadata* before = data.GetMetadata();

    // Re-typing to the same C type keeps the metadata object along with its overridden precision
    // flag. The buffer pointer, offset, converted length, null flag and write flag go back to
    // their starting values, but the length stays at 8, so a caller that needs another length must
    // set it.
    data.SetSqlCType(SQL_C_SLONG);
    EXPECT_EQ(before, data.GetMetadata());
    EXPECT_FALSE(data.GetMetadata()->IsPrecisionDefault());
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(8, data.GetLength());
    EXPECT_EQ(0, data.GetOffset());
    EXPECT_EQ(0, data.GetConvertedLength());
    EXPECT_FALSE(data.IsNull());
    EXPECT_TRUE(data.IsWriteWanted());

    // With a different C type the overridden flag does not carry over: the precision counts as
    // default again.
    data.SetSqlCType(SQL_C_WCHAR);
    EXPECT_EQ(SQL_C_WCHAR, data.GetMetadata()->GetCType());
    EXPECT_TRUE(data.GetMetadata()->IsPrecisionDefault());

    // Detaching clears the pointer but leaves the C type alone.
    data.SetDataPtr(buffer);
    data.DetachBuffer();
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(SQL_C_WCHAR, data.GetMetadata()->GetCType());
}

TEST_F(SqlCDataTest, PoolReusesLastReleasedFirst)
{
    SqlCDataPool pool(m_factory);
    AutoPtr<SqlCData> first = pool.Get(SQL_C_CHAR);
    AutoPtr<SqlCData> second = pool.Get(SQL_C_CHAR);
    AutoPtr<SqlCData> third = pool.Get(SQL_C_CHAR);
    // Release empties the AutoPtr it is given, so the raw addresses are saved now to recognise the
    // values when they come out again.
    SqlCData* addresses[] = {first.Get(), second.Get(), third.Get()};
    SqlCTypeMetadata* firstMetadata = first->GetMetadata();
    // 99 is a marker: if it can still be read after the value has been through the pool, the reset
    // missed it.
    first->GetMetadata()->SetLengthOrIntervalPrecision(99);

    // The order of these calls matters: third goes in last and is therefore expected out first.
    pool.Release(first);
    pool.Release(second);
    pool.Release(third);
    EXPECT_TRUE(first.IsNull());

    // a gets third, b gets second and c gets first. All three were SQL_C_CHAR values, yet a and b
    // come back as SQL_C_DOUBLE, so the pool takes the value on top and re-types it instead of
    // searching for one of the wanted type.
    AutoPtr<SqlCData> a = pool.Get(SQL_C_DOUBLE);
    AutoPtr<SqlCData> b = pool.Get(SQL_C_DOUBLE);
    AutoPtr<SqlCData> c = pool.Get(SQL_C_CHAR);
    EXPECT_EQ(addresses[2], a.Get());
    EXPECT_EQ(addresses[1], b.Get());
    EXPECT_EQ(addresses[0], c.Get());
    EXPECT_EQ(SQL_C_DOUBLE, a->GetMetadata()->GetCType());
    // The same C type keeps its metadata object, reset to the type's values.
    EXPECT_EQ(firstMetadata, c->GetMetadata());
    EXPECT_EQ(1u, c->GetMetadata()->GetLengthOrIntervalPrecision());

    // a, b and c have taken the three released values, so the pool has nothing left to re-type and
    // must make a new value.
    AutoPtr<SqlCData> fresh = pool.Get(SQL_C_BIT);
    EXPECT_NE(nullptr, fresh.Get());
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);
    pool.Release(fresh); // the pool destroys what it holds
}

TEST_F(SqlCDataTest, PoolDestroysAValueWhoseRetypingFails)
{
    SqlCDataPool pool(m_factory);
    AutoPtr<SqlCData> data = pool.Get(SQL_C_CHAR);
    pool.Release(data);
    // The factory does not know code 200. The first call has the released value waiting to be
    // re-typed; the second call and the Get after it check that the pool still works once that has
    // failed.
    EXPECT_TDW_ERROR(pool.Get(200), KD_ERR_INVALID_ARG_PARAM);
    EXPECT_TDW_ERROR(pool.Get(200), KD_ERR_INVALID_ARG_PARAM);
    AutoPtr<SqlCData> next = pool.Get(SQL_C_CHAR);
    EXPECT_EQ(SQL_C_CHAR, next->GetMetadata()->GetCType());
    pool.Release(next);
}

TEST_F(SqlCDataTest, ProcessPoolUsesTheProcessFactory)
{
    SqlCDataPool pool;
    AutoPtr<SqlCData> data = pool.Get(SQL_C_TYPE_TIMESTAMP);
    // The ODBC timestamp structure has six 2-byte fields and a 4-byte fraction, which makes 12 + 4
    // = 16 octets.
    EXPECT_EQ(16u, data->GetMetadata()->GetFixedOctetLength());
    pool.Release(data);
}

// Threads take and return values at once: no value is ever held by two threads, the pool makes
// no more values than were held at one time, and every value comes back.
TEST_F(SqlCDataTest, PoolIsSharedBetweenThreads)
{
    SqlCDataPool pool(m_factory);
    std::mutex heldLock;
    std::set<SqlCData*> held;
    std::set<SqlCData*> seen;
    // Counts both kinds of failure: a value held by two threads, and a value whose C type is not
    // the one asked for. It is atomic because the type check runs outside the lock.
    std::atomic<int> sharedValues(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    // Each thread alternates between the two types and neighbouring threads start
                    // on different ones, so values keep being re-typed. For t = 1, i = 0 gives
                    // SQL_C_SLONG and i = 1 gives SQL_C_CHAR.
                    int16_t const type = (0 == (i + t) % 2) ? SQL_C_CHAR : SQL_C_SLONG;
                    AutoPtr<SqlCData> data = pool.Get(type);
                    SqlCData* const value = data.Get();
                    {
                        std::lock_guard<std::mutex> guard(heldLock);
                        // insert reports false when the address is already in the set, which means
                        // that another thread holds this value at the moment.
                        if (!held.insert(value).second)
                            ++sharedValues;
                        seen.insert(value);
                    }
                    if (type != data->GetMetadata()->GetCType())
                        ++sharedValues;
                    data->SetLength(i);
                    {
                        std::lock_guard<std::mutex> guard(heldLock);
                        // The address must leave the set before the value is released. The other
                        // way round, another thread could get the value and find it still listed,
                        // and a correct pool would be counted as sharing.
                        held.erase(value);
                    }
                    pool.Release(data);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // All threads have ended, so the sets can be read without the lock from here on.
    EXPECT_EQ(0, sharedValues.load());
    // Four threads hold at most one value each, so four is the upper limit on values made, though
    // fewer may do if the threads do not overlap.
    ASSERT_GE(4u, seen.size());

    // Every value made is back in the pool, once: taking as many gives them all, the next is new.
    std::vector<AutoPtr<SqlCData>> taken;
    std::set<SqlCData*> again;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        taken.push_back(pool.Get(SQL_C_CHAR));
        again.insert(taken.back().Get());
    }
    // Equal sets show that no value was lost and none was handed out twice: a repeated address
    // would leave again smaller than seen.
    EXPECT_EQ(seen, again);
    taken.push_back(pool.Get(SQL_C_CHAR));
    EXPECT_EQ(0u, seen.count(taken.back().Get()));
    // Taken by reference, because Release empties the AutoPtr it is given.
    for (AutoPtr<SqlCData>& data : taken)
    {
        pool.Release(data);
    }
}

TEST(MultiRowsConversionListener, PostsPerRowAndRemembersTheRows)
{
    TdwTest::RecordingWarningListener diagnostics;
    // The listener reads this variable through a reference, so each ++row below moves the posts
    // that follow to the next row.
    unsigned long long row = 1;
    MultiRowsConversionListener listener(0, row, diagnostics);
    EXPECT_EQ(&row, &listener.GetRowNumberSource());

    // Row 1 gets a truncation, which is a warning, and an out-of-range number, which is an error.
    // It therefore ends up in both row sets.
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
    listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
    ++row;
    // Two errors on row 2 make two posts, but the set remembers the row once.
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
    ++row;
    // OnWarning marks row 3 as having a warning without posting anything, which is why there are
    // four posts and yet three rows recorded.
    listener.OnWarning();

    // An assert and not an expectation, since the lines below index into the posts.
    ASSERT_EQ(4u, diagnostics.m_posts.size());
    EXPECT_EQ("warning", diagnostics.m_posts[0].kind);
    EXPECT_EQ("01004", diagnostics.m_posts[0].sqlState);
    EXPECT_EQ(1, diagnostics.m_posts[0].row);
    EXPECT_EQ(1, diagnostics.m_posts[0].column); // column index 0 is column 1
    EXPECT_EQ("error", diagnostics.m_posts[1].kind);
    EXPECT_EQ("22003", diagnostics.m_posts[1].sqlState);
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), diagnostics.m_posts[1].parameters);
    EXPECT_EQ("22001", diagnostics.m_posts[2].sqlState);
    EXPECT_EQ(2, diagnostics.m_posts[2].row);

    EXPECT_EQ((std::set<uint64_t>{1, 3}), listener.GetRowsWithWarnings());
    EXPECT_EQ((std::set<uint64_t>{1, 2}), listener.GetRowsWithErrors());

    // Registering another source copies its value, 40, into the variable given to the constructor.
    // The listener does not switch to the new variable, so row stays the counter to advance.
    unsigned long long restart = 40;
    listener.RegisterRowNumberSource(restart);
    EXPECT_EQ(40u, row);
    EXPECT_EQ(&row, &listener.GetRowNumberSource());

    // Reset empties both sets but leaves the row number alone, so the next post is for row 40.
    listener.Reset();
    EXPECT_TRUE(listener.GetRowsWithWarnings().empty());
    EXPECT_TRUE(listener.GetRowsWithErrors().empty());
    listener.Post(*ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED());
    EXPECT_EQ((std::set<uint64_t>{40}), listener.GetRowsWithErrors());
    // For the row sets this result is an error like the earlier ones, but the recorder logs it
    // under a kind of its own.
    EXPECT_EQ("preformatted-error", diagnostics.m_posts.back().kind);
    EXPECT_EQ(40, diagnostics.m_posts.back().row);
}

TEST(ConversionUtilities, CheckConversionResultFreesTheResult)
{
    TdwTest::RecordingWarningListener diagnostics;
    bool destroyed = false;
    // The call takes ownership of the result and has destroyed it by the time it returns. Of the
    // last two arguments, 2 is the column and 5 is the row.
    ConversionUtilities::CheckConversionResult(&diagnostics, new TracedResult(CONV_STRING_TRUNCATION, destroyed), 2, 5);
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(1u, diagnostics.m_posts.size());
    EXPECT_EQ("warning", diagnostics.m_posts[0].kind);
    EXPECT_EQ(5, diagnostics.m_posts[0].row);
    EXPECT_EQ(2, diagnostics.m_posts[0].column);

    // The first result has set the flag, so without this line the check after the catch would pass
    // even if the second result leaked.
    destroyed = false;
    try
    {
        // An error state leaves the call as an exception, and the result has to be freed on that
        // path too, since the caller kept no pointer to it.
        ConversionUtilities::CheckConversionResult(&diagnostics,
                                                   new TracedResult(CONV_STRING_TRUNCATION_ERR, destroyed), 2, 6);
        ADD_FAILURE() << "no exception";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("StrRightTruncErr", TdwTest::KeyOf(e));
    }
    EXPECT_TRUE(destroyed);

    // MAKE_STRING_TRUNCATION returns the same object on each call, as the pointer comparison
    // shows, so it must not go to a function that destroys its argument. The Unsafe variant serves
    // here and returns false for this warning.
    const ConversionResult* shared = ConversionResult::MAKE_STRING_TRUNCATION();
    EXPECT_FALSE(ConversionUtilities::CheckConversionResultUnsafe(&diagnostics, shared, 1, 1));
    EXPECT_EQ(ConversionResult::MAKE_STRING_TRUNCATION(), shared);
}

namespace
{
    /// Every field of a C type description, as one line to compare.
    std::string DescribeCType(SqlCTypeMetadata const& in_metadata)
    {
        std::string text = std::to_string(in_metadata.GetCType());
        // The casts give flags, enumerations and sizes one type, so that a single list can hold
        // them. The order is fixed, so the position of a differing number tells which getter it
        // came from. A getter added to the metadata class has to be added here as well, or a
        // leftover in it goes unnoticed.
        for (int64_t field : {int64_t(in_metadata.GetTDWType()),
                              int64_t(in_metadata.GetNumPrecRadix()),
                              int64_t(in_metadata.GetOctetLength()),
                              int64_t(in_metadata.GetEncoding()),
                              int64_t(in_metadata.GetFixedOctetLength()),
                              int64_t(in_metadata.IsFixedLength()),
                              int64_t(in_metadata.GetLengthOrIntervalPrecision()),
                              int64_t(in_metadata.GetPrecision()),
                              int64_t(in_metadata.GetScale()),
                              int64_t(in_metadata.RequiresPrecision()),
                              int64_t(in_metadata.IsLengthOrIntervalPrecisionDefault()),
                              int64_t(in_metadata.IsPrecisionDefault()),
                              int64_t(in_metadata.IsApproximateNumericType()),
                              int64_t(in_metadata.IsBinaryType()),
                              int64_t(in_metadata.IsCharacterType()),
                              int64_t(in_metadata.IsDatetimeType()),
                              int64_t(in_metadata.IsExactNumericType()),
                              int64_t(in_metadata.IsIntegerType()),
                              int64_t(in_metadata.IsIntervalType()),
                              int64_t(in_metadata.IsLOBType()),
                              int64_t(in_metadata.IsTimeType()),
                              int64_t(in_metadata.IsWideCharacterType())})
        {
            text += " " + std::to_string(field);
        }
        return text;
    }
}

// A value re-typed to another C type describes it exactly as a new value of that type would,
// whatever was changed in the old description.
TEST_F(SqlCDataTest, RetypingToAnotherTypeLeavesNothingOfTheOld)
{
    // The 39 codes make 39 * 38 = 1482 ordered pairs. Codes that convert alike, such as
    // SQL_C_SHORT and SQL_C_SSHORT, are separate entries because the code itself is part of the
    // description.
    const int16_t codes[] = {SQL_C_CHAR,
                             SQL_C_WCHAR,
                             SQL_C_BINARY,
                             SQL_C_GUID,
                             SQL_C_DEFAULT,
                             SQL_C_NUMERIC,
                             SQL_C_BIT,
                             SQL_C_STINYINT,
                             SQL_C_TINYINT,
                             SQL_C_UTINYINT,
                             SQL_C_SSHORT,
                             SQL_C_SHORT,
                             SQL_C_USHORT,
                             SQL_C_SLONG,
                             SQL_C_LONG,
                             SQL_C_ULONG,
                             SQL_C_SBIGINT,
                             SQL_C_UBIGINT,
                             SQL_C_FLOAT,
                             SQL_C_DOUBLE,
                             SQL_C_DATE,
                             SQL_C_TYPE_DATE,
                             SQL_C_TIME,
                             SQL_C_TYPE_TIME,
                             SQL_C_TIMESTAMP,
                             SQL_C_TYPE_TIMESTAMP,
                             SQL_C_INTERVAL_YEAR,
                             SQL_C_INTERVAL_MONTH,
                             SQL_C_INTERVAL_DAY,
                             SQL_C_INTERVAL_HOUR,
                             SQL_C_INTERVAL_MINUTE,
                             SQL_C_INTERVAL_SECOND,
                             SQL_C_INTERVAL_YEAR_TO_MONTH,
                             SQL_C_INTERVAL_DAY_TO_HOUR,
                             SQL_C_INTERVAL_DAY_TO_MINUTE,
                             SQL_C_INTERVAL_DAY_TO_SECOND,
                             SQL_C_INTERVAL_HOUR_TO_MINUTE,
                             SQL_C_INTERVAL_HOUR_TO_SECOND,
                             SQL_C_INTERVAL_MINUTE_TO_SECOND};
    for (int16_t from : codes)
    {
        for (int16_t to : codes)
        {
            // Re-typing to the same type keeps the overridden flags, as NewValueAndRetyping shows,
            // so it would not match a new description.
            if (from == to)
            {
                continue;
            }
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            SqlCData data(m_factory, from);
            // Refers to the description held now. It must not be used after SetSqlCType, which may
            // replace the object.
            SqlCTypeMetadata& old = *data.GetMetadata();
            old.SetOctetLength(77);
            old.SetLengthOrIntervalPrecision(55);
            old.SetLengthOrIntervalPrecisionOverridden();
            old.SetPrecision(9);
            old.SetPrecisionOverridden();
            old.SetScale(4);
            old.SetFixedOctetLength(33);
            // Inverted instead of set to a constant, so that it changes whichever value the old
            // type gave it.
            old.SetIsFixedLength(!old.IsFixedLength());
            old.SetIsLOBType(true);
            old.SetEncoding(ENC_UTF_32BE);

            data.SetSqlCType(to);
            // The expected text comes from the same factory, so this check needs no table of
            // values of its own.
            AutoPtr<SqlCTypeMetadata> fresh = m_factory.CreateNewSqlCTypeMetadata(to);
            EXPECT_EQ(DescribeCType(*fresh), DescribeCType(*data.GetMetadata()));
        }
    }
}

// A driver's own description class is never re-typed in place, and a type without standard
// values leaves the old description whole.
TEST_F(SqlCDataTest, RetypingADriversDescriptionMakesANewOne)
{
    // Adds nothing to the base class. It exists so that dynamic_cast and typeid can tell the
    // driver's object from a plain one.
    class DriverMetadata : public SqlCTypeMetadata
    {
    public:
        explicit DriverMetadata(int16_t in_cType) : SqlCTypeMetadata(in_cType, false) {}
    };
    class DriverUtilities : public SqlCDataTypeUtilities
    {
    public:
        bool IsSupportedCustomType(int16_t in_cType) const override { return 16400 == in_cType; }
    } utilities;
    class DriverFactory : public SqlCTypeMetadataFactory
    {
    protected:
        // The hook that the factory calls for a code the utilities accept. It returns the driver's
        // own class, marked as TDW_C_CUSTOM.
        AutoPtr<SqlCTypeMetadata> CreateNewCustomSqlCTypeMetadata(int16_t in_cType) override
        {
            AutoPtr<SqlCTypeMetadata> metadata(new DriverMetadata(in_cType));
            metadata->SetTDWType(TDW_C_CUSTOM);
            return metadata;
        }
    } factory;
    // The factory is given a pointer, and utilities is declared before the factory, so it is still
    // alive for as long as the factory is.
    factory.SetSqlCDataTypeUtilities(&utilities);

    SqlCData data(factory, 16400);
    ASSERT_NE(nullptr, dynamic_cast<DriverMetadata*>(data.GetMetadata()));
    data.SetSqlCType(SQL_C_SLONG);
    SqlCTypeMetadata const* const retyped = data.GetMetadata();
    // The exact class is compared, because a dynamic_cast to SqlCTypeMetadata would succeed for a
    // DriverMetadata as well and so would not notice one refilled in place.
    EXPECT_EQ(typeid(SqlCTypeMetadata), typeid(*retyped));
    EXPECT_EQ(TDW_C_SLONG, data.GetMetadata()->GetTDWType());

    data.SetSqlCType(16400);
    EXPECT_NE(nullptr, dynamic_cast<DriverMetadata*>(data.GetMetadata()));

    SqlCData plain(m_factory, SQL_C_DOUBLE);
    EXPECT_THROW(plain.SetSqlCType(200), InvalidArgumentException);
    // Code and TDW type are both checked, since a description changed halfway could have one of
    // them new and the other old.
    EXPECT_EQ(SQL_C_DOUBLE, plain.GetMetadata()->GetCType());
    EXPECT_EQ(TDW_C_DOUBLE, plain.GetMetadata()->GetTDWType());
}
