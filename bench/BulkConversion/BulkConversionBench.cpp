// Cells per second, bulk against single value, on the same cells: character copies of 1, 2 and
// 4-byte code units, UTF-8 to UTF-16, the server's number text into SLONG, SBIGINT, DOUBLE and
// NUMERIC(38,4), number text into a short text buffer, date and timestamp text into their
// structures, interval text into intervals, GUID, BIT and binary into hexadecimal text. The bulk
// side converts one segment of ROWS cells per iteration into a column-wise block; the single-value
// side converts the same cells one at a time through the single-value converter of the same pair
// (for the driver's text sources: a character column of the same text into the same C type); for
// the integer and double families a naive loop copies each cell into a terminated buffer and calls
// strtoll or strtod. A counting operator new reports allocations per row after the first segment.
//
// Every run is made twice: in the C locale and in a locale with a decimal comma (KADRO_BENCH_LOCALE,
// de_DE.UTF-8 unless set; generate it with `localedef -i de_DE -f UTF-8 DIR/de_DE.UTF-8` and run
// with LOCPATH=DIR). The driver's parsers read no locale, so their figures must not move; strtod
// does, and reads "3.14159" as 3 there.

#include "BulkConversion/ZEVSqlToCBulkConverterFactory.h"
#include "TypeSingletons.h"

#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Bulk/SqlToCBulkConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
    // Process-wide count, so allocations of every thread and of the benchmark library itself are
    // in it. Its initial value is a constant, so it is ready before any dynamic initialiser, such
    // as the registration at the end, calls operator new.
    std::atomic<uint64_t> s_allocations{0};
}

// Replaces the allocation function of the whole program. The standard array and nothrow forms end
// up here too by default; over-aligned allocations and direct malloc calls do not, so they stay
// uncounted.
void* operator new(size_t in_size)
{
    // Relaxed order is enough because only the total matters; no other data is published through
    // this counter.
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation here, while operator
    // new has to give a non-null pointer even for size 0. Asking for 1 byte avoids that.
    if (void* memory = std::malloc(in_size ? in_size : 1))
    {
        return memory;
    }
    throw std::bad_alloc();
}

// Has to end in free, because operator new above takes its memory from malloc. free accepts null,
// which delete requires.
void operator delete(void* in_memory) noexcept
{
    std::free(in_memory);
}

// The sized form that C++14 and later may call. It ignores the size and pairs with the same
// malloc.
void operator delete(void* in_memory, size_t) noexcept
{
    std::free(in_memory);
}

namespace
{
    using namespace Kadro::Support;
    using namespace Kadro::RuvadirERIDIZE;

    // Cells in one segment, and the factor that turns iterations into cells. The value block, the
    // length array and the single-value loop are all sized by it: with 64-byte elements the block
    // is 1024 * 64 = 65536 bytes.
    constexpr size_t ROWS = 1024;

    /// The process's type machinery, once.
    struct TypeSystem
    {
        // Members are constructed before a constructor's body runs, so the three factories exist
        // before the platform and the singletons are set up. They are first asked for anything in
        // Prepare, after both calls are done.
        TypeSystem()
        {
            Platform::InitializePlatform(false);
            KadroTest::InstallTypeSingletons();
        }

        SqlTypeMetadataFactory m_sqlMetadata;
        SqlCTypeMetadataFactory m_cMetadata;
        SqlDataFactory m_data;
    };

    // Built on the first call, which comes from Prepare while a benchmark runs. Registration,
    // which happens before main, therefore does not touch the platform, and the cost falls outside
    // the timed loops.
    TypeSystem& Types()
    {
        static TypeSystem s_types;
        return s_types;
    }

    class NullBulkListener : public IBulkConversionListener
    {
    public:
        // Drops each posted result, so conversion warnings and errors cost only the call and leave
        // no trace in the benchmark's output.
        void Post(const ConversionResult&) override {}
        // A const method that hands out a writable reference, which is why m_register has to be
        // mutable.
        unsigned long long& GetRowNumberSource() const override { return m_register; }
        // Takes over the value, not the reference: later changes to the caller's variable are not
        // seen here.
        void RegisterRowNumberSource(unsigned long long& in_value) override { m_register = in_value; }
        void Reset() override {}
        // Starts at 1, and RunBulk puts it back to 1 before each timed segment, so every iteration
        // begins from the same state.
        mutable unsigned long long m_register = 1;
    };

    using MakeBulk = AutoPtr<ISqlToCBulkConverter> (*)(const SqlTypeMetadata&, const SqlCTypeMetadata&);

    /// The driver map's converter of the pair, as its builder makes it.
    template <TDWType S, TDWType T>
    AutoPtr<ISqlToCBulkConverter> MakeDriverBulk(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
    {
        // The branch not taken is discarded at compile time for the given S and T, so a character
        // copy pair does not need a Functor<S, T> in the map.
        if constexpr (IsSqlToCCharacterCopyPair(S, T))
        {
            // The width of the copy is not part of the template arguments; the builder gets only
            // the metadata. That is why CharCopy2 and CharCopy4 can share one instantiation and
            // differ only in the encodings Prepare sets.
            return Kadro::DAZ::BuildSqlToCBulkCharacterCopy(in_source, in_target);
        }
        else
        {
            using F = ZEVSqlToCBulkConverterFunctorMap::Functor<S, T>;
            return AutoPtr<ISqlToCBulkConverter>(new SqlToCBulkConverter<F>(in_source, in_target));
        }
    }

    using MakeSingle = AutoPtr<ISqlToCConverter> (*)(const SqlTypeMetadata&, const SqlCTypeMetadata&);

    /// The single-value converter of the pair, as the single-value table builds it.
    template <TDWType S, TDWType T>
    AutoPtr<ISqlToCConverter> MakeSingleValue(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
    {
        if constexpr (IsSqlToCCharacterCopyPair(S, T))
        {
            // The pair alone does not settle the functor; the two encodings do, at run time. 0
            // takes the converting functor, while 1 and 2 take a same-encoding copy with that
            // number as its template argument.
            switch (GetCharacterCopyUnit(in_source.GetEncoding(), in_target.GetEncoding()))
            {
            case 0:
                return AutoPtr<ISqlToCConverter>(
                    new KdnSqlToCConverter<CharToFromWCharCvtFunctor>(in_source, in_target));
            case 1:
                return AutoPtr<ISqlToCConverter>(
                    new KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<1>>(in_source, in_target));
            case 2:
                return AutoPtr<ISqlToCConverter>(
                    new KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<2>>(in_source, in_target));
            // Reached for 4, and also for any other value not listed above, so a new unit size
            // needs a case of its own.
            default:
                return AutoPtr<ISqlToCConverter>(
                    new KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<4>>(in_source, in_target));
            }
        }
        else
        {
            // The functor is picked by the pair alone; encodings reach it only through the
            // metadata.
            return AutoPtr<ISqlToCConverter>(new KdnSqlToCConverter<SqlToCFunctor<S, T>>(in_source, in_target));
        }
    }

    /// One family's cells: the bytes of every row, the source and target types and encodings.
    struct Family
    {
        // Instantiated for one S and T, which have to agree with m_source and m_target below.
        // Nothing checks this: the converter comes from the template arguments, its metadata from
        // the two fields.
        MakeBulk m_make;
        TDWType m_source;
        EncodingType m_sourceEncoding;
        TDWType m_target;
        EncodingType m_targetEncoding;
        // Bytes per target cell. It serves as the stride of the block, as the size given to the
        // converter and as the octet length in the target metadata, so for a fixed-size C type it
        // has to be that type's size, such as 4 for SLONG or 6 for a date of three 16-bit fields.
        size_t m_element;
        // Must hold at least one cell, since Prepare takes the row number modulo its size. With
        // three cells, row 3 gets cell 0 again, and over 1024 rows cell 0 appears 342 times and
        // the others 341 times each. Cells are raw bytes and may contain zeros.
        std::vector<std::string> m_cells; ///< cycled over the rows
        // A negative value leaves the target metadata as created. Only the precision is tested, so
        // a scale takes effect only together with a precision.
        int16_t m_precision = -1;         ///< the target's precision and scale, when set
        int16_t m_scale = -1;
    };

    /// Runs in a locale for the length of one benchmark, and puts the previous one back.
    class ScopedLocale
    {
    public:
        // setlocale changes the whole process, not one thread, so benchmarks using this class must
        // not overlap in different locales.
        explicit ScopedLocale(const char* in_name)
        {
            // A null name only queries. The returned string may be overwritten by the next
            // setlocale call, so it is copied into m_saved before the locale is switched.
            const char* current = std::setlocale(LC_ALL, nullptr);
            m_saved = (nullptr == current) ? "C" : current;
            // On an unknown name setlocale returns null and leaves the current locale in force, so
            // after a failure the destructor merely sets the same locale again.
            m_ok = (nullptr != std::setlocale(LC_ALL, in_name));
        }
        ~ScopedLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
        bool Ok() const { return m_ok; }

    private:
        std::string m_saved;
        bool m_ok = false;
    };

    const char* CommaLocale()
    {
        const char* name = std::getenv("KADRO_BENCH_LOCALE");
        return (nullptr == name) ? "de_DE.UTF-8" : name;
    }

    /// Reports the allocations of the timed loop per converted row.
    void ReportAllocations(benchmark::State& io_state, uint64_t in_before, uint64_t in_rows)
    {
        // Divides the growth of the counter since in_before by the rows converted: 2048
        // allocations over two segments, that is 2048 rows, report 1.0. Zero rows report 0 instead
        // of dividing by zero.
        io_state.counters["allocs/row"] =
            (0 == in_rows) ? 0.0 : static_cast<double>(s_allocations.load() - in_before) / static_cast<double>(in_rows);
    }

    // Widens ASCII text to little-endian code units by appending in_unit - 1 zero bytes to each
    // character: "x" with unit 4 becomes 78 00 00 00. Bytes above 7F would not give the intended
    // characters, and in_unit must be at least 1 or the subtraction wraps.
    std::string Wide(const std::string& in_text, size_t in_unit)
    {
        std::string out;
        for (char c : in_text)
        {
            out.push_back(c);
            out.append(in_unit - 1, '\0');
        }
        return out;
    }

    struct Prepared
    {
        // The members below form a chain: m_segment points at the storage of m_columns, whose
        // entries point at the bytes in m_rows. Neither vector may change once Prepare has
        // finished, and handing the object around by unique_ptr keeps it at one address.
        std::unique_ptr<SqlTypeMetadata> m_source;
        std::unique_ptr<SqlCData> m_target;
        std::vector<std::string> m_rows;
        std::vector<DataLengthColumn> m_columns;
        DataLengthColumnSegment m_segment;
        std::vector<unsigned char> m_buffer;
        std::vector<int64_t> m_lengths;
    };

    std::unique_ptr<Prepared> Prepare(const Family& in_family)
    {
        TypeSystem& types = Types();
        auto prepared = std::make_unique<Prepared>();
        // The factory works from an SQL type code, so the family's type is mapped to one first.
        // The two setters that follow then put in the exact type and encoding of the family,
        // whatever the factory derived from the code.
        prepared->m_source.reset(types.m_sqlMetadata.CreateNewSqlTypeMetadata(
            TypeConversionInfo::GetSqlTypeForTDWType(in_family.m_source), false, TDW_BUFFER_OWNED));
        prepared->m_source->SetTDWType(in_family.m_source);
        prepared->m_source->SetEncoding(in_family.m_sourceEncoding);
        prepared->m_target.reset(
            new SqlCData(types.m_cMetadata, TypeConversionInfo::GetSqlTypeForTDWType(in_family.m_target)));
        prepared->m_target->GetMetadata()->SetTDWType(in_family.m_target);
        prepared->m_target->GetMetadata()->SetEncoding(in_family.m_targetEncoding);
        // Tells the converters how much room one cell has. It must equal the stride of m_buffer,
        // or a converter trusting it could write into the next cell.
        prepared->m_target->GetMetadata()->SetOctetLength(in_family.m_element);
        if (0 <= in_family.m_precision)
        {
            prepared->m_target->GetMetadata()->SetPrecision(in_family.m_precision);
            prepared->m_target->GetMetadata()->SetScale(in_family.m_scale);
        }
        for (size_t r = 0; r < ROWS; ++r)
        {
            prepared->m_rows.push_back(in_family.m_cells[r % in_family.m_cells.size()]);
        }
        // A separate pass, begun only when m_rows is complete. Short strings keep their bytes
        // inside the string object, so a reallocation of m_rows would leave pointers taken earlier
        // dangling.
        for (const std::string& row : prepared->m_rows)
        {
            // The length is given in bytes and no terminator is relied on, so an empty cell is a
            // value of length 0 and embedded zeros survive. "hello, world" has 12 bytes, or 24
            // after Wide with unit 2.
            prepared->m_columns.push_back(DataLengthColumn{row.data(), static_cast<int64_t>(row.size())});
        }
        prepared->m_segment.m_kind = AbstractColumnSegment::DATA_LENGTH;
        prepared->m_segment.m_rowCount = ROWS;
        prepared->m_segment.m_columns = prepared->m_columns.data();
        // One column, cells side by side: row r starts at r * m_element.
        prepared->m_buffer.resize(ROWS * in_family.m_element);
        prepared->m_lengths.resize(ROWS);
        return prepared;
    }

    /// The bulk converter of the driver's map for the family's pair.
    void RunBulk(benchmark::State& io_state, const Family& in_family)
    {
        std::unique_ptr<Prepared> prepared = Prepare(in_family);
        // Declared after prepared, so it is destroyed first and the metadata it was built from
        // outlives it.
        AutoPtr<ISqlToCBulkConverter> converter =
            in_family.m_make(*prepared->m_source, *prepared->m_target->GetMetadata());
        NullBulkListener listener;
        // One conversion before counting starts, so whatever the converter allocates once, on its
        // first segment, is not spread over the timed rows. It also touches the output block for
        // the first time outside the loop.
        converter->Convert(prepared->m_segment, prepared->m_buffer.data(), static_cast<int64_t>(in_family.m_element),
                           static_cast<int64_t>(in_family.m_element), prepared->m_lengths.data(), 8, listener);
        // Has to be read after the untimed conversion above and right before the loop, or the
        // setup would count as well.
        const uint64_t before = s_allocations.load();
        uint64_t segments = 0;
        for (auto _ : io_state)
        {
            // Undoes whatever the previous segment left in the row number register.
            listener.m_register = 1;
            converter->Convert(prepared->m_segment, prepared->m_buffer.data(),
                               static_cast<int64_t>(in_family.m_element), static_cast<int64_t>(in_family.m_element),
                               prepared->m_lengths.data(), 8, listener);
            // Makes the address of the output visible to the optimiser as used, so the conversion
            // cannot be dropped as dead work.
            benchmark::DoNotOptimize(prepared->m_buffer.data());
            ++segments;
        }
        // Counts cells, not segments, so the library's items per second is the cells per second:
        // 10 segments report 10240 items.
        io_state.SetItemsProcessed(static_cast<int64_t>(segments * ROWS));
        ReportAllocations(io_state, before, segments * ROWS);
    }

    /// The single-value converters of the same cells. The driver's text sources are given as a
    /// character column of the same text, which is how a value at a time parses them.
    void RunSingle(benchmark::State& io_state, const Family& in_family, TDWType in_singleSource, MakeSingle in_make)
    {
        // Works on a copy, as the family is shared by all runs. Only the source type changes:
        // IntegerTextToSlong goes from TDW_SQL_SINTEGER to TDW_SQL_VARCHAR, while cells, target
        // and element size stay. The copy's m_make still belongs to the bulk pair and is not
        // called here.
        Family single = in_family;
        single.m_source = in_singleSource;
        std::unique_ptr<Prepared> prepared = Prepare(single);
        TypeSystem& types = Types();
        std::vector<std::unique_ptr<SqlData>> values;
        for (const std::string& row : prepared->m_rows)
        {
            values.emplace_back(types.m_data.CreateNewSqlData(prepared->m_source.get()));
            const TDWType type = prepared->m_source->GetTDWType();
            // Character and binary values have a length of their own that must be set; other
            // types, and BIT by name, keep the length they were created with. The test relies on
            // the order of the TDWType enumerators, so a type added between these two bounds falls
            // under it too.
            if ((TDW_SQL_CHAR <= type) && (type <= TDW_SQL_LONGVARBINARY) && (TDW_SQL_BIT != type))
            {
                values.back()->SetLength(static_cast<uint32_t>(row.size()));
            }
            // Comes after SetLength because the copy is bounded by GetLength: a cell longer than
            // the value's length is cut, not written past its end.
            std::memcpy(values.back()->GetBuffer(), row.data(),
                        std::min<size_t>(row.size(), values.back()->GetLength()));
            values.back()->SetNull(false);
        }
        AutoPtr<ISqlToCConverter> converter = in_make(*prepared->m_source, *prepared->m_target->GetMetadata());
        // The same work serves as the untimed first pass and as the timed iteration, so the two
        // cannot drift apart.
        auto segment = [&]()
        {
            for (size_t r = 0; r < ROWS; ++r)
            {
                // Moves the one target object to row r's place in the block, giving the same
                // column-wise layout as the bulk side. m_lengths is not filled here.
                prepared->m_target->SetDataPtr(prepared->m_buffer.data() + r * in_family.m_element);
                // The result object is released at the end of each turn, so its handling is part
                // of the single-value figure.
                AutoPtr<ConversionResult> result = converter->Convert(*values[r], *prepared->m_target);
                benchmark::DoNotOptimize(result.Get());
            }
        };
        // Untimed first pass, the counterpart of the first Convert in RunBulk, made before the
        // counter is read.
        segment();
        const uint64_t before = s_allocations.load();
        for (auto _ : io_state)
        {
            segment();
        }
        io_state.SetItemsProcessed(static_cast<int64_t>(io_state.iterations() * ROWS));
        ReportAllocations(io_state, before, io_state.iterations() * ROWS);
    }

    /// What a hand-written loop would do: each cell copied into a terminated buffer (the cells
    /// are not terminated) and read by the C library, locale and all. No range or error checks.
    void RunNaive(benchmark::State& io_state, const Family& in_family)
    {
        std::unique_ptr<Prepared> prepared = Prepare(in_family);
        // A target other than DOUBLE is read as an integer, so this may only run for the integer
        // and double families; the registration below sees to that.
        const bool isDouble = (TDW_C_DOUBLE == in_family.m_target);
        // No untimed pass comes first: the loop works on a stack buffer and the prepared block and
        // calls no operator new.
        const uint64_t before = s_allocations.load();
        for (auto _ : io_state)
        {
            for (size_t r = 0; r < ROWS; ++r)
            {
                // Holds 63 characters and the terminator. The longest cell used here,
                // "-9223372036854775808", has 20; a longer one would be cut by the std::min below.
                char text[64];
                const std::string& cell = prepared->m_rows[r];
                const size_t length = std::min(cell.size(), sizeof(text) - 1);
                std::memcpy(text, cell.data(), length);
                text[length] = '\0';
                unsigned char* target = prepared->m_buffer.data() + r * in_family.m_element;
                if (isDouble)
                {
                    const double value = std::strtod(text, nullptr);
                    std::memcpy(target, &value, sizeof(value));
                }
                else
                {
                    const long long value = std::strtoll(text, nullptr, 10);
                    // Copies only as many bytes as the target has. For SLONG on a little-endian
                    // machine these are the low four: -2147483648 is FFFFFFFF80000000 as a long
                    // long and leaves 80000000, the same value in 32 bits.
                    std::memcpy(target, &value, std::min(sizeof(value), in_family.m_element));
                }
            }
            benchmark::DoNotOptimize(prepared->m_buffer.data());
        }
        io_state.SetItemsProcessed(static_cast<int64_t>(io_state.iterations() * ROWS));
        ReportAllocations(io_state, before, io_state.iterations() * ROWS);
    }

    // Each entry is the name, then the family, then the source type and maker for the single-value
    // side. The vector is built once and lives until exit, which matters because the registered
    // benchmarks keep references to its entries.
    const std::vector<std::pair<std::string, std::pair<Family, std::pair<TDWType, MakeSingle>>>>& Families()
    {
        // The braces fill Family in member order, so a field inserted there shifts every entry.
        // NumberTextToShortChar has an 8-byte buffer on purpose for mixed outcomes: "-0.001" fits,
        // "12345.6789" with 10 characters does not. Only NumericTextToNumeric sets the trailing
        // precision and scale.
        static const std::vector<std::pair<std::string, std::pair<Family, std::pair<TDWType, MakeSingle>>>> families = {
            {"CharCopy1",
             {{&MakeDriverBulk<TDW_SQL_VARCHAR, TDW_C_CHAR>,
               TDW_SQL_VARCHAR,
               ENC_UTF_8,
               TDW_C_CHAR,
               ENC_UTF_8,
               64,
               {"hello, world", "", "a longer value of text"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_CHAR>}}},
            {"CharCopy2",
             {{&MakeDriverBulk<TDW_SQL_WVARCHAR, TDW_C_WCHAR>,
               TDW_SQL_WVARCHAR,
               ENC_UTF_16LE,
               TDW_C_WCHAR,
               ENC_UTF_16LE,
               64,
               {Wide("hello, world", 2), Wide("x", 2)}},
              {TDW_SQL_WVARCHAR, &MakeSingleValue<TDW_SQL_WVARCHAR, TDW_C_WCHAR>}}},
            {"CharCopy4",
             {{&MakeDriverBulk<TDW_SQL_WVARCHAR, TDW_C_WCHAR>,
               TDW_SQL_WVARCHAR,
               ENC_UTF_32LE,
               TDW_C_WCHAR,
               ENC_UTF_32LE,
               128,
               {Wide("hello, world", 4), Wide("x", 4)}},
              {TDW_SQL_WVARCHAR, &MakeSingleValue<TDW_SQL_WVARCHAR, TDW_C_WCHAR>}}},
            {"Utf8ToUtf16",
             {{&MakeDriverBulk<TDW_SQL_VARCHAR, TDW_C_WCHAR>,
               TDW_SQL_VARCHAR,
               ENC_UTF_8,
               TDW_C_WCHAR,
               ENC_UTF_16LE,
               64,
               {"hello, world", "caf\xc3\xa9"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_WCHAR>}}},
            {"IntegerTextToSlong",
             {{&MakeDriverBulk<TDW_SQL_SINTEGER, TDW_C_SLONG>,
               TDW_SQL_SINTEGER,
               ENC_UTF_8,
               TDW_C_SLONG,
               ENC_UTF_8,
               4,
               {"12345", "-2147483648", "0"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_SLONG>}}},
            {"IntegerTextToSbigint",
             {{&MakeDriverBulk<TDW_SQL_SBIGINT, TDW_C_SBIGINT>,
               TDW_SQL_SBIGINT,
               ENC_UTF_8,
               TDW_C_SBIGINT,
               ENC_UTF_8,
               8,
               {"1234567890123", "-9223372036854775808", "42"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_SBIGINT>}}},
            {"NumberTextToShortChar",
             {{&MakeDriverBulk<TDW_SQL_NUMERIC, TDW_C_CHAR>,
               TDW_SQL_NUMERIC,
               ENC_UTF_8,
               TDW_C_CHAR,
               ENC_UTF_8,
               8,
               {"12345.6789", "-0.001", "123456789"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_CHAR>}}},
            {"DoubleTextToDouble",
             {{&MakeDriverBulk<TDW_SQL_DOUBLE, TDW_C_DOUBLE>,
               TDW_SQL_DOUBLE,
               ENC_UTF_8,
               TDW_C_DOUBLE,
               ENC_UTF_8,
               8,
               {"3.14159", "-1e+300", "0"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_DOUBLE>}}},
            {"NumericTextToNumeric",
             {{&MakeDriverBulk<TDW_SQL_NUMERIC, TDW_C_NUMERIC>,
               TDW_SQL_NUMERIC,
               ENC_UTF_8,
               TDW_C_NUMERIC,
               ENC_UTF_8,
               19,
               {"12345.6789", "-0.001", "99999999"},
               38,
               4},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_NUMERIC>}}},
            {"DateTextToDate",
             {{&MakeDriverBulk<TDW_SQL_TYPE_DATE, TDW_C_TYPE_DATE>,
               TDW_SQL_TYPE_DATE,
               ENC_UTF_8,
               TDW_C_TYPE_DATE,
               ENC_UTF_8,
               6,
               {"2024-02-29", "1999-12-31"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_TYPE_DATE>}}},
            {"TimestampTextToTimestamp",
             {{&MakeDriverBulk<TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP>,
               TDW_SQL_TYPE_TIMESTAMP,
               ENC_UTF_8,
               TDW_C_TYPE_TIMESTAMP,
               ENC_UTF_8,
               16,
               {"2024-02-29 23:59:58.125", "1999-12-31 00:00:00"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_TYPE_TIMESTAMP>}}},
            {"IntervalTextToDaySecond",
             {{&MakeDriverBulk<TDW_SQL_VARCHAR, TDW_C_INTERVAL_DAY_TO_SECOND>,
               TDW_SQL_VARCHAR,
               ENC_UTF_8,
               TDW_C_INTERVAL_DAY_TO_SECOND,
               ENC_UTF_8,
               28,
               {"3 04:05:06.5", "-1 00:00:01", "12 23:59:59.999999"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_INTERVAL_DAY_TO_SECOND>}}},
            {"IntervalTextToYearMonth",
             {{&MakeDriverBulk<TDW_SQL_VARCHAR, TDW_C_INTERVAL_YEAR_TO_MONTH>,
               TDW_SQL_VARCHAR,
               ENC_UTF_8,
               TDW_C_INTERVAL_YEAR_TO_MONTH,
               ENC_UTF_8,
               28,
               {"3-04", "-1-11", "99-00"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_INTERVAL_YEAR_TO_MONTH>}}},
            {"GuidTextToGuid",
             {{&MakeDriverBulk<TDW_SQL_GUID, TDW_C_GUID>,
               TDW_SQL_GUID,
               ENC_UTF_8,
               TDW_C_GUID,
               ENC_UTF_8,
               16,
               {"12345678-9abc-def0-1234-56789abcdef0"}},
              {TDW_SQL_VARCHAR, &MakeSingleValue<TDW_SQL_VARCHAR, TDW_C_GUID>}}},
            {"BitToBit",
             {{&MakeDriverBulk<TDW_SQL_BIT, TDW_C_BIT>,
               TDW_SQL_BIT,
               ENC_UTF_8,
               TDW_C_BIT,
               ENC_UTF_8,
               1,
               {std::string(1, '\1'), std::string(1, '\0')}},
              {TDW_SQL_BIT, &MakeSingleValue<TDW_SQL_BIT, TDW_C_BIT>}}},
            {"BinaryToHex",
             {{&MakeDriverBulk<TDW_SQL_VARBINARY, TDW_C_CHAR>,
               TDW_SQL_VARBINARY,
               ENC_UTF_8,
               TDW_C_CHAR,
               ENC_UTF_8,
               64,
               {std::string("\x01\x02\xFE\xFF\x10", 5)}},
              {TDW_SQL_VARBINARY, &MakeSingleValue<TDW_SQL_VARBINARY, TDW_C_CHAR>}}},
        };
        return families;
    }

    /// Runs in_body in the named locale, or reports that the locale is missing.
    template <typename Body>
    void InLocale(benchmark::State& io_state, const char* in_locale, Body in_body)
    {
        // Lives until the function returns, so the previous locale is back before the next
        // benchmark starts.
        ScopedLocale locale(in_locale);
        if (!locale.Ok())
        {
            // Only this benchmark is marked as failed; returning before in_body means nothing is
            // prepared or timed, and the runs in other locales go on.
            io_state.SkipWithError((std::string("no locale ") + in_locale).c_str());
            return;
        }
        in_body();
    }

    // The value is of no interest: initialising it runs the lambda before main, so all benchmarks
    // are registered by the time the library's main looks for them.
    const bool s_registered = []()
    {
        // "comma" is a label for the benchmark's name, as in "Bulk/CharCopy1/comma". The real
        // locale name is looked up by CommaLocale when the benchmark runs.
        for (const char* locale : {"C", "comma"})
        {
            const bool comma = (0 == std::strcmp("comma", locale));
            const std::string suffix = std::string("/") + locale;
            for (const auto& family : Families())
            {
                // The lambda outlives this loop. family may be captured by reference because it
                // names an entry of the static vector; comma is local to the loop and has to be
                // copied.
                benchmark::RegisterBenchmark(("Bulk/" + family.first + suffix).c_str(),
                                             [&family, comma](benchmark::State& io_state) {
                                                 InLocale(io_state, comma ? CommaLocale() : "C",
                                                          [&]() { RunBulk(io_state, family.second.first); });
                                             });
                // Passes the entry's own single-value source type, which differs from the bulk one
                // wherever the bulk side reads the text of a number, date, timestamp or GUID.
                benchmark::RegisterBenchmark(("SingleValue/" + family.first + suffix).c_str(),
                                             [&family, comma](benchmark::State& io_state)
                                             {
                                                 InLocale(io_state, comma ? CommaLocale() : "C",
                                                          [&]() {
                                                              RunSingle(io_state, family.second.first,
                                                                        family.second.second.first,
                                                                        family.second.second.second);
                                                          });
                                             });
                const TDWType target = family.second.first.m_target;
                // True for three of the 16 families, so each locale registers 16 + 16 + 3 = 35
                // benchmarks, 70 in all.
                if ((TDW_C_SLONG == target) || (TDW_C_SBIGINT == target) || (TDW_C_DOUBLE == target))
                {
                    benchmark::RegisterBenchmark(("Naive/" + family.first + suffix).c_str(),
                                                 [&family, comma](benchmark::State& io_state) {
                                                     InLocale(io_state, comma ? CommaLocale() : "C",
                                                              [&]() { RunNaive(io_state, family.second.first); });
                                                 });
                }
            }
        }
        return true;
    }();
}

BENCHMARK_MAIN();
