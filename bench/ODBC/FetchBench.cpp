// Rows per second of the fetch path over an in-memory result of 1,000,000 rows and 10 character
// columns: bound block fetch (rowsets of 1000, column-wise), bound row-by-row fetch (rowsets of 1)
// and per-row SQLGetData of every column, as SQL_C_CHAR and as SQL_C_WCHAR (transcoded to UTF-16).
// A timing program: run it from the release build.

#include "BulkTestSupport.h"
#include "MemoryResultSet.h"
#include "TypeSingletons.h"

#include "CInterface/ODBCExports.h"
#include "Diagnostics/DiagManager.h"
#include "QueryExecution/ForwardOnlyCursor.h"

#include "Support/IMessageSource.h"
#include "Support/Platform.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Support/kadro_wstring.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Kadro;
using namespace Kadro::ODBC;
using namespace QueryExecutionTest;

namespace
{
    // Rows the result serves, not rows it stores: MakeResult builds 1000 and has them repeated up
    // to this number.
    const uint64_t ROWS = 1000000;
    const uint16_t COLUMNS = 10;
    // Bytes per cell for both C types. The longest value is "value 9999", 10 characters: 11 bytes
    // with its terminator as SQL_C_CHAR and 22 as UTF-16, so nothing is truncated.
    const int64_t CELL = 32;

    // Stands in for a message catalogue: each message's text is its own key, parameters are
    // ignored and native codes are 0, so no message files are needed.
    class SilentMessages : public Support::IMessageSource
    {
    public:
        int GetNativeErrorCode(Support::kadro_wstring const&, int) override { return 0; }
        void LoadMessage(std::string const&, Support::kadro_wstring const& in_key, int,
                         Support::kadro_wstring& out_text) override
        {
            out_text = in_key;
        }
        void LoadMessage(std::string const&, Support::kadro_wstring const& in_key, int,
                         Support::kadro_wstring& out_text, int& out_native) override
        {
            out_text = in_key;
            out_native = 0;
        }
        void LoadMessage(std::string const&, Support::kadro_wstring const& in_key, int,
                         std::vector<Support::kadro_wstring> const&, Support::kadro_wstring& out_text) override
        {
            out_text = in_key;
        }
        void LoadMessage(std::string const&, Support::kadro_wstring const& in_key, int,
                         std::vector<Support::kadro_wstring> const&, Support::kadro_wstring& out_text,
                         int& out_native) override
        {
            out_text = in_key;
            out_native = 0;
        }
    };

    std::unique_ptr<MemoryResultSet> MakeResult()
    {
        std::vector<MemoryColumn> columns(COLUMNS, MemoryColumn{SQL_VARCHAR, Support::ENC_UTF_8});
        std::vector<MemoryRow> rows;
        for (int r = 0; r < 1000; ++r)
        {
            MemoryRow row;
            for (uint16_t c = 0; c < COLUMNS; ++c)
            {
                // Numbers the cells through the whole block: row 3, column 4 holds "value 34".
                row.push_back("value " + std::to_string(r * COLUMNS + c));
            }
            rows.push_back(row);
        }
        auto result = std::make_unique<MemoryResultSet>(columns, rows);
        // Keeps memory small while the cursor still sees a million rows; without it the result
        // would have only the 1000 built above.
        result->cycledRows = ROWS;
        return result;
    }

    // The clock runs around the whole of in_run, so building the result, the cursor and the
    // buffers is included. That cost is fixed and small beside a million rows.
    void Report(char const* in_name, std::function<uint64_t()> const& in_run)
    {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t rows = in_run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-28s %10llu rows in %7.3f s: %12.0f rows/s\n", in_name, static_cast<unsigned long long>(rows),
                    seconds, rows / seconds);
    }
}

int main()
{
    // Set before the first kadro_wstring is made below. The same two encodings appear again in the
    // services and must agree with these.
    Support::kadro_wstring::s_appCharEncoding = Support::ENC_UTF_8;
    Support::kadro_wstring::s_driverManagerEncoding = Support::ENC_UTF_16LE;
    Support::Platform::InitializePlatform(false);
    KadroTest::InstallTypeSingletons();
    {
        // The inner block ends the life of everything that uses the singletons before they are
        // removed below.
        SilentMessages messages;
        DiagManager diagnostics(messages, Support::kadro_wstring(""), Support::kadro_wstring(""));
        TextFactory bulkFactory;
        // Dereferences the singleton instances, so InstallTypeSingletons has to come first.
        const FetchServices services{*Support::SingletonWrapperT<Support::SqlDataFactory>::GetInstance(),
                                     *Support::SingletonWrapperT<Support::SqlConverterFactory>::GetInstance(),
                                     *Support::SingletonWrapperT<Support::SqlCTypeMetadataFactory>::GetInstance(),
                                     Support::TypeConversionInfo::s_instance,
                                     &bulkFactory,
                                     {Support::ENC_UTF_8, Support::ENC_UTF_16LE}};

        auto fetchBound = [&](uint64_t in_rowsetSize, int16_t in_cType)
        {
            auto result = MakeResult();
            ForwardOnlyCursor cursor(result.get(), diagnostics, services);
            // Column-wise layout: all rows of column 0, then all of column 1. With rowsets of 1000
            // this is 10 * 1000 * 32 = 320000 bytes; column 3 starts at byte 96000 and its lengths
            // at index 3000.
            std::vector<char> data(COLUMNS * in_rowsetSize * CELL);
            std::vector<int64_t> lengths(COLUMNS * in_rowsetSize);
            RowBindings bindings;
            for (uint16_t c = 0; c < COLUMNS; ++c)
            {
                bindings.columns.push_back(ColumnBinding{in_cType, data.data() + c * in_rowsetSize * CELL, CELL,
                                                         lengths.data() + c * in_rowsetSize, nullptr, 1});
            }
            uint64_t total = 0;
            uint64_t fetched = 0;
            // The last fetch reports SQL_NO_DATA and is not added. Rowsets of 1000 take a thousand
            // successful calls, rowsets of 1 a million, which is the difference the two bound
            // reports show.
            while (SQL_NO_DATA != cursor.FetchRowset(SQL_FETCH_NEXT, 0, in_rowsetSize, bindings, nullptr, &fetched))
            {
                total += fetched;
            }
            return total;
        };
        auto getData = [&](int16_t in_cType)
        {
            auto result = MakeResult();
            ForwardOnlyCursor cursor(result.get(), diagnostics, services);
            // With nothing bound, FetchRowset only moves to the next row; the values are then
            // taken out by GetData.
            RowBindings none;
            char buffer[CELL];
            int64_t length = 0;
            uint64_t total = 0;
            while (SQL_NO_DATA != cursor.FetchRowset(SQL_FETCH_NEXT, 0, 1, none, nullptr, nullptr))
            {
                // GetData numbers columns from 1, unlike the binding loop above, which uses c as
                // an offset from 0.
                for (uint16_t c = 1; c <= COLUMNS; ++c)
                {
                    // One buffer is reused for every cell. A single call per column is enough
                    // because each value fits in CELL bytes.
                    cursor.GetData(none, c, in_cType, buffer, CELL, &length);
                }
                ++total;
            }
            return total;
        };
        Report("bound block fetch (1000)", [&] { return fetchBound(1000, SQL_C_CHAR); });
        Report("bound row-by-row fetch", [&] { return fetchBound(1, SQL_C_CHAR); });
        Report("per-row SQLGetData", [&] { return getData(SQL_C_CHAR); });
        // UTF-8 values into UTF-16 buffers go through the stream transcoder.
        Report("bound row-by-row WCHAR", [&] { return fetchBound(1, SQL_C_WCHAR); });
        Report("per-row SQLGetData WCHAR", [&] { return getData(SQL_C_WCHAR); });
    }
    // Teardown runs in the reverse order of the setup: singletons first, then the platform.
    KadroTest::RemoveTypeSingletons();
    Support::Platform::UninitializePlatform();
    return 0;
}
