// Statements through the driver's data engine: each server type's ODBC metadata under the type
// settings, and cells read in pieces, parsed and decoded.

#include "StatementLiveTestSupport.h"

// One query serves both passes: its 30 columns line up one to one with the entries of rows, so a
// type added to the select list needs an entry at the same position. The first pass reads the
// metadata under the default settings, the second with the switches off and in the ODBC 2 form.
// Some checks further down address columns by fixed index, so inserting a type in the middle
// shifts those as well.
TEST_F(StatementLiveTest, EveryServerTypeMapsToItsOdbcTypeUnderTheTypeSettings)
{
    char const* const sql =
        "select true::bool, '\\x01'::bytea, 1::int8, 1::int2, 1::int4, 'a'::text, 1::oid, 1.5::float4, 1.5::float8, "
        "1::money, current_date, '10:00'::time, now()::timestamp, now(), '10:00+01'::timetz, 1.5::numeric, "
        "1.5::numeric(10,2), gen_random_uuid(), 'a'::char, 'a'::varchar, 'a'::varchar(300), 'a'::varchar(255), "
        "'1 day'::interval, '{}'::json, 'a'::name, '1.2.3.4'::inet, 'a'::bpchar, 'abc'::char(3), "
        "'(1,2)'::point, '[1,2)'::int4range";
    struct Row
    {
        // The type name the metadata reports, which can differ from the name in the cast:
        // 'a'::char comes back as "bpchar".
        char const* m_name;
        int16_t m_defaults;    // UseUnicode, TextAsLongVarchar, BoolsAsChar on (ODBC 3)
        int16_t m_settingsOff; // all three off, ByteaAsLongVarBinary off, ODBC 2
        uint64_t m_size;       // column size under the defaults (0: not checked)
    };
    // With UseUnicode on, the character types report -8, -9 and -10, and with it off 1, 12 and -1.
    // Length decides too: varchar(255) gives -9 while varchar(300) gives -10, and with the
    // settings off 12 and -1. The text column goes from -10 to 12, because TextAsLongVarchar is
    // switched off along with UseUnicode.
    Row const rows[] = {
        {"bool", 12, -7, 5},       {"bytea", -4, -3, 0},       {"int8", -5, -5, 0},      {"int2", 5, 5, 0},
        {"int4", 4, 4, 0},         {"text", -10, 12, 8190},    {"oid", 4, 4, 0},         {"float4", 7, 7, 9},
        {"float8", 6, 6, 17},      {"money", 3, 3, 0},         {"date", 91, 9, 0},       {"time", 92, 10, 0},
        {"timestamp", 93, 11, 0},  {"timestamptz", 93, 11, 0}, {"timetz", 92, 10, 0},    {"numeric", 2, 2, 0},
        {"numeric", 2, 2, 0},      {"uuid", -11, -11, 0},      {"bpchar", -8, 1, 1},     {"varchar", -9, 12, 255},
        {"varchar", -10, -1, 300}, {"varchar", -9, 12, 255},   {"interval", -9, 12, 32}, {"json", -9, 12, 255},
        {"name", -9, 12, 63},      {"inet", -9, 12, 50},       {"bpchar", -8, 1, 255},   {"bpchar", -8, 1, 3},
        {"point", -9, 12, 255},    {"int4range", -9, 12, 255}};

    Session on = Open();
    std::unique_ptr<ZEVResultSet> result = on.Run(sql);
    ASSERT_NE(nullptr, result);
    IColumns* const columns = result->GetSelectColumns();
    // This must stop the test on a mismatch, since the loop below indexes rows by column number
    // and would read past its end if the query had more columns.
    ASSERT_EQ(sizeof rows / sizeof rows[0], columns->GetColumnCount());
    for (uint16_t i = 0; i < columns->GetColumnCount(); ++i)
    {
        SqlTypeMetadata* const metadata = columns->GetColumn(i)->GetMetadata();
        EXPECT_EQ(rows[i].m_name, N(metadata->GetTypeName())) << i;
        EXPECT_EQ(rows[i].m_defaults, metadata->GetSqlType()) << i << " " << rows[i].m_name;
        if (0 != rows[i].m_size)
        {
            EXPECT_EQ(rows[i].m_size, columns->GetColumn(i)->GetColumnSize()) << i << " " << rows[i].m_name;
        }
    }
    // Column 15 is a numeric without a declared precision and reports 28 and 6, while column 16
    // keeps the 10 and 2 of its own declaration. Column 12 is the timestamp, whose 6 is its count
    // of fractional digits.
    EXPECT_EQ(28, columns->GetColumn(15)->GetMetadata()->GetPrecision());
    EXPECT_EQ(6, columns->GetColumn(15)->GetMetadata()->GetScale());
    EXPECT_EQ(10, columns->GetColumn(16)->GetMetadata()->GetPrecision());
    EXPECT_EQ(2, columns->GetColumn(16)->GetMetadata()->GetScale());
    EXPECT_EQ(6, columns->GetColumn(12)->GetMetadata()->GetPrecision());
    // The result object is released before the statement's pending results are discarded, so no
    // ZEVResultSet is alive while the connection's queue is emptied.
    result.reset();
    on.Client().DiscardPendingResults(on.Number());

    // MaxBytea is not one of the switches: it sets the column size that the bytea column must
    // report, checked as 300 after the loop.
    Session off = Open({{"UseUnicode", "0"},
                        {"TextAsLongVarchar", "0"},
                        {"BoolsAsChar", "0"},
                        {"ByteaAsLongVarBinary", "0"},
                        {"MaxBytea", "300"}});
    // The statement is sent once through the client and its first result deleted, as the caller
    // owns what GetNextResult hands out. The rest is discarded so that the connection is idle
    // before libpq is called on it directly.
    off.Client().SendQuery(sql, off.Number());
    // An ODBC 2 application gets the ODBC 2 date and time codes.
    delete off.Client().GetNextResult(off.Number());
    off.Client().DiscardPendingResults(off.Number());
    // The query runs again straight through libpq, because the result set is built by hand below
    // to get its ODBC 2 form. The test keeps ownership of raw and must clear it itself.
    pg_result* const raw = PQexec(off.Client().GetPGConn(), sql);
    std::unique_ptr<ZEVResultSet> odbc2(
        ZEVResultSet::CreateZEVResultSet(off.Client(), raw, nullptr, false, false, off.Number(), 0));
    // The SQL text is the one whose column count was checked against rows in the first pass, so
    // the same indexes hold here.
    for (uint16_t i = 0; i < odbc2->GetSelectColumns()->GetColumnCount(); ++i)
        EXPECT_EQ(rows[i].m_settingsOff, odbc2->GetSelectColumns()->GetColumn(i)->GetMetadata()->GetSqlType())
            << i << " " << rows[i].m_name;
    EXPECT_EQ(300u, odbc2->GetSelectColumns()->GetColumn(1)->GetColumnSize());
    // The result set was built on raw, so it has to go before PQclear frees the memory under it.
    odbc2.reset();
    PQclear(raw);
}

// Offsets and lengths count bytes of the decoded value, not of the text the server sent.
// RetrieveData returns true while more of the cell remains and false once the piece reaches its
// end.
TEST_F(StatementLiveTest, CellsReadInPiecesAndBinaryFormsDecode)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result =
        session.Run("select 'abcdefghij'::text, '\\x414243'::bytea, true, false, null::int");
    // A result starts before its first row, so a Move has to come before the first cell is read.
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    IColumns* const columns = result->GetSelectColumns();
    SqlDataFactory& factory = *SingletonWrapperT<SqlDataFactory>::GetInstance();
    std::unique_ptr<SqlData> text(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
    std::string pieces;
    std::vector<bool> more;
    // Ten characters in pieces of four: offset 0 gives "abcd" and offset 4 "efgh", both with more
    // to come, and offset 8 gives the short piece "ij" and returns false.
    for (int64_t offset = 0; offset < 10; offset += 4)
    {
        more.push_back(result->RetrieveData(0, text.get(), offset, 4));
        // The string is built from GetLength, so each piece counts only its own bytes and nothing
        // depends on a terminator in the buffer.
        pieces += std::string(static_cast<char*>(text->GetBuffer()), text->GetLength()) + "/";
    }
    EXPECT_EQ("abcd/efgh/ij/", pieces);
    EXPECT_EQ((std::vector<bool>{true, true, false}), more);
    std::unique_ptr<SqlData> bytes(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
    // The hex text \x414243 decodes to the three bytes "ABC". Two bytes from offset 0 give "AB"
    // with one left, and offset 2 gives "C", although in the hex text that position would fall on
    // the first digit.
    EXPECT_TRUE(result->RetrieveData(1, bytes.get(), 0, 2));
    EXPECT_EQ("AB", std::string(static_cast<char*>(bytes->GetBuffer()), bytes->GetLength()));
    EXPECT_FALSE(result->RetrieveData(1, bytes.get(), 2, 2));
    EXPECT_EQ("C", std::string(static_cast<char*>(bytes->GetBuffer()), bytes->GetLength()));
    EXPECT_EQ("1", Cell(*result, 2));
    EXPECT_EQ("0", Cell(*result, 3));
    EXPECT_EQ("<null>", Cell(*result, 4));
    result.reset();
    session.Client().DiscardPendingResults(session.Number());

    // From here the server writes bytea in its escape form instead of hex, so the same column type
    // goes through the other decoder.
    session.Exec("set bytea_output = 'escape'");
    // After C++ unescaping, the literal holds a doubled backslash and an octal \001, which make
    // four bytes: a, one backslash, b and 0x01.
    result = session.Run("select 'a\\\\b\\001'::bytea");
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    std::unique_ptr<SqlData> escaped(factory.CreateNewSqlData(result->GetSelectColumns()->GetColumn(0)->GetMetadata()));
    EXPECT_FALSE(result->RetrieveData(0, escaped.get(), 0, RETRIEVE_ALL_DATA));
    EXPECT_EQ(std::string("a\\b\x01", 4), std::string(static_cast<char*>(escaped->GetBuffer()), escaped->GetLength()));
    // Offset 2 skips "a" and the single decoded backslash. Counted in the escaped text it would
    // land on the second backslash instead of on "b".
    EXPECT_FALSE(result->RetrieveData(0, escaped.get(), 2, RETRIEVE_ALL_DATA));
    EXPECT_EQ(std::string("b\x01", 2), std::string(static_cast<char*>(escaped->GetBuffer()), escaped->GetLength()));
}

TEST_F(StatementLiveTest, NumberAndDateCellsParseWhenReadAndAgainForEachRow)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result =
        session.Run("select i, i * 1.5::float8, date '2020-01-01' + i from generate_series(1, 2) i");
    SqlDataFactory& factory = *SingletonWrapperT<SqlDataFactory>::GetInstance();
    IColumns* const columns = result->GetSelectColumns();
    // The three values are made once and reused for both rows, so a value that kept its first
    // parse would fail on row 2. Each is built from its column's metadata, which is what makes the
    // casts to int32_t, double and TDWDate below valid.
    std::unique_ptr<SqlData> integer(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
    std::unique_ptr<SqlData> real(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
    std::unique_ptr<SqlData> date(factory.CreateNewSqlData(columns->GetColumn(2)->GetMetadata()));
    for (int row = 1; row <= 2; ++row)
    {
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
        result->RetrieveData(0, integer.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(1, real.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(2, date.get(), 0, RETRIEVE_ALL_DATA);
        EXPECT_EQ(row, *static_cast<int32_t*>(integer->GetBuffer()));
        // 1.5 and 3.0 are exact in binary, so comparing doubles for equality is sound here. The
        // date is 2020-01-01 plus the row number, giving day 2 and then day 3.
        EXPECT_EQ(row * 1.5, *static_cast<double*>(real->GetBuffer()));
        EXPECT_EQ(1 + row, static_cast<TDWDate*>(date->GetBuffer())->m_day);
    }
}

TEST_F(StatementLiveTest, ALaterCellOfAColumnKeepsTheRulesOfItsFirst)
{
    // After its first cell a column's text goes straight to its value; the infinity words, NULLs
    // and a value of another kind must still read as they do first.
    Session session = Open();
    // The order by k matters, as the rows are compared with the table below by position. NULLs
    // fall in different rows for the two columns, so each value goes from set to NULL and back to
    // set.
    std::unique_ptr<ZEVResultSet> result =
        session.Run("select t, n from (values (1, timestamp '2020-01-02 03:04:05', 1.5), (2, 'infinity', null), "
                    "(3, null, 2.5), (4, '-infinity', 3.5), (5, '2021-02-03 04:05:06', 4.5)) v(k, t, n) order by k");
    SqlDataFactory& factory = *SingletonWrapperT<SqlDataFactory>::GetInstance();
    IColumns* const columns = result->GetSelectColumns();
    // These two live across the whole loop and so carry whatever they learned from earlier rows,
    // while the fresh pair made inside the loop has seen nothing.
    std::unique_ptr<SqlData> stamp(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
    std::unique_ptr<SqlData> number(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
    struct Expected
    {
        char const* stamp; // nullptr: NULL
        char const* number;
    };
    // The texts only say which cells are NULL and label a failure. The contents are checked
    // against the fresh value, not against these strings.
    Expected const rows[] = {{"2020-01-02 03:04:05", "1.5"},
                             {"infinity", nullptr},
                             {nullptr, "2.5"},
                             {"-infinity", "3.5"},
                             {"2021-02-03 04:05:06", "4.5"}};
    for (Expected const& row : rows)
    {
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
        result->RetrieveData(0, stamp.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(1, number.get(), 0, RETRIEVE_ALL_DATA);
        // A mismatch stops the test here, before the buffer of a NULL value could be read as a
        // timestamp or a number.
        ASSERT_EQ(nullptr == row.stamp, stamp->IsNull()) << row.stamp;
        ASSERT_EQ(nullptr == row.number, number->IsNull()) << row.number;
        // The same cell read into a value that has seen no other: the rules of a first cell.
        std::unique_ptr<SqlData> freshStamp(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
        std::unique_ptr<SqlData> freshNumber(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
        result->RetrieveData(0, freshStamp.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(1, freshNumber.get(), 0, RETRIEVE_ALL_DATA);
        if (nullptr != row.stamp)
        {
            TDWTimestamp const& seen = *static_cast<TDWTimestamp*>(stamp->GetBuffer());
            TDWTimestamp const& first = *static_cast<TDWTimestamp*>(freshStamp->GetBuffer());
            // Field by field, the reused value must equal the fresh one. That also covers the
            // infinity rows without fixing which date stands for infinity.
            EXPECT_EQ(std::make_tuple(first.m_year, first.m_month, first.m_day, first.m_hour, first.m_minute,
                                      first.m_second, first.m_fraction),
                      std::make_tuple(seen.m_year, seen.m_month, seen.m_day, seen.m_hour, seen.m_minute, seen.m_second,
                                      seen.m_fraction))
                << row.stamp;
        }
        if (nullptr != row.number)
        {
            EXPECT_EQ(0, static_cast<TDWExactNumericType*>(freshNumber->GetBuffer())
                             ->Compare(*static_cast<TDWExactNumericType*>(number->GetBuffer())))
                << row.number;
        }
    }
    ASSERT_FALSE(result->Move(DAZ_DIR_NEXT, 0));
}

TEST_F(StatementLiveTest, ABoolCellReadsAsOneOrZeroWhateverTheTargetsMetadataSays)
{
    Session session = Open();
    // The server sends "t" for both cells, so only the column's type can tell the bool from the
    // text.
    std::unique_ptr<ZEVResultSet> result = session.Run("select true, 't'::text");
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // A target value of the caller's own, whose metadata knows nothing of the server's types.
    std::unique_ptr<SqlTypeMetadata> plain(
        SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance()->CreateNewSqlTypeMetadata(12, true,
                                                                                           TDW_BUFFER_ATTACHED));
    std::unique_ptr<SqlData> value(SingletonWrapperT<SqlDataFactory>::GetInstance()->CreateNewSqlData(plain.get()));
    result->RetrieveData(0, value.get(), 0, RETRIEVE_ALL_DATA);
    EXPECT_EQ("1", std::string(static_cast<char*>(value->GetBuffer()), value->GetLength()));
    // A text column whose cell reads "t" stays "t".
    plain->SetDataSourceType(16);
    // Changing the data source type on the target must not turn this cell into "1": the column
    // being read decides, not the value that receives it.
    result->RetrieveData(1, value.get(), 0, RETRIEVE_ALL_DATA);
    EXPECT_EQ("t", std::string(static_cast<char*>(value->GetBuffer()), value->GetLength()));
}
