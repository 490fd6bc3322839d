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
        TracedResult(ConversionState in_state, bool& out_destroyed) :
            ConversionResult(kadro_wstring(in_state == CONV_STRING_TRUNCATION ? "StrRightTrunc" : "StrRightTruncErr"),
                             false, 3, in_state),
            m_destroyed(out_destroyed)
        {
        }
        ~TracedResult() override { m_destroyed = true; }

    private:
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

    unsigned char buffer[8];
    data.SetDataPtr(buffer);
    data.SetLength(8);
    data.SetOffset(4);
    data.SetConvertedLength(3);
    data.SetNull(true);
    data.SetWriteWanted(false);
    data.GetMetadata()->SetPrecisionOverridden();
    SqlCTypeMetadata* before = data.GetMetadata();

    data.SetSqlCType(SQL_C_SLONG);
    EXPECT_EQ(before, data.GetMetadata());
    EXPECT_FALSE(data.GetMetadata()->IsPrecisionDefault());
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(8, data.GetLength());
    EXPECT_EQ(0, data.GetOffset());
    EXPECT_EQ(0, data.GetConvertedLength());
    EXPECT_FALSE(data.IsNull());
    EXPECT_TRUE(data.IsWriteWanted());

    data.SetSqlCType(SQL_C_WCHAR);
    EXPECT_EQ(SQL_C_WCHAR, data.GetMetadata()->GetCType());
    EXPECT_TRUE(data.GetMetadata()->IsPrecisionDefault());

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
    SqlCData* addresses[] = {first.Get(), second.Get(), third.Get()};
    SqlCTypeMetadata* firstMetadata = first->GetMetadata();
    first->GetMetadata()->SetLengthOrIntervalPrecision(99);

    pool.Release(first);
    pool.Release(second);
    pool.Release(third);
    EXPECT_TRUE(first.IsNull());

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
    std::atomic<int> sharedValues(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    int16_t const type = (0 == (i + t) % 2) ? SQL_C_CHAR : SQL_C_SLONG;
                    AutoPtr<SqlCData> data = pool.Get(type);
                    SqlCData* const value = data.Get();
                    {
                        std::lock_guard<std::mutex> guard(heldLock);
                        if (!held.insert(value).second)
                            ++sharedValues;
                        seen.insert(value);
                    }
                    if (type != data->GetMetadata()->GetCType())
                        ++sharedValues;
                    data->SetLength(i);
                    {
                        std::lock_guard<std::mutex> guard(heldLock);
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
    EXPECT_EQ(0, sharedValues.load());
    ASSERT_GE(4u, seen.size());

    // Every value made is back in the pool, once: taking as many gives them all, the next is new.
    std::vector<AutoPtr<SqlCData>> taken;
    std::set<SqlCData*> again;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        taken.push_back(pool.Get(SQL_C_CHAR));
        again.insert(taken.back().Get());
    }
    EXPECT_EQ(seen, again);
    taken.push_back(pool.Get(SQL_C_CHAR));
    EXPECT_EQ(0u, seen.count(taken.back().Get()));
    for (AutoPtr<SqlCData>& data : taken)
    {
        pool.Release(data);
    }
}

TEST(MultiRowsConversionListener, PostsPerRowAndRemembersTheRows)
{
    TdwTest::RecordingWarningListener diagnostics;
    unsigned long long row = 1;
    MultiRowsConversionListener listener(0, row, diagnostics);
    EXPECT_EQ(&row, &listener.GetRowNumberSource());

    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
    listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
    ++row;
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
    ++row;
    listener.OnWarning();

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

    unsigned long long restart = 40;
    listener.RegisterRowNumberSource(restart);
    EXPECT_EQ(40u, row);
    EXPECT_EQ(&row, &listener.GetRowNumberSource());

    listener.Reset();
    EXPECT_TRUE(listener.GetRowsWithWarnings().empty());
    EXPECT_TRUE(listener.GetRowsWithErrors().empty());
    listener.Post(*ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED());
    EXPECT_EQ((std::set<uint64_t>{40}), listener.GetRowsWithErrors());
    EXPECT_EQ("preformatted-error", diagnostics.m_posts.back().kind);
    EXPECT_EQ(40, diagnostics.m_posts.back().row);
}

TEST(ConversionUtilities, CheckConversionResultFreesTheResult)
{
    TdwTest::RecordingWarningListener diagnostics;
    bool destroyed = false;
    ConversionUtilities::CheckConversionResult(&diagnostics, new TracedResult(CONV_STRING_TRUNCATION, destroyed), 2, 5);
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(1u, diagnostics.m_posts.size());
    EXPECT_EQ("warning", diagnostics.m_posts[0].kind);
    EXPECT_EQ(5, diagnostics.m_posts[0].row);
    EXPECT_EQ(2, diagnostics.m_posts[0].column);

    destroyed = false;
    try
    {
        ConversionUtilities::CheckConversionResult(&diagnostics,
                                                   new TracedResult(CONV_STRING_TRUNCATION_ERR, destroyed), 2, 6);
        ADD_FAILURE() << "no exception";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("StrRightTruncErr", TdwTest::KeyOf(e));
    }
    EXPECT_TRUE(destroyed);

    const ConversionResult* shared = ConversionResult::MAKE_STRING_TRUNCATION();
    EXPECT_FALSE(ConversionUtilities::CheckConversionResultUnsafe(&diagnostics, shared, 1, 1));
    EXPECT_EQ(ConversionResult::MAKE_STRING_TRUNCATION(), shared);
}
