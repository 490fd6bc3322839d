/*
 * Checks column descriptions, the columns built on them and the lists that hold those columns. A
 * DAZColumnMetadata is filled in and handed, together with a type description, to a column that
 * takes both over; the column then goes into a DAZResultSetColumns, which deletes it only when
 * created as owning. Some helper classes count living objects through a reference to an int, so
 * deletion can be observed from outside. Exceptions are caught as Thrown records and compared
 * field by field, while failed assertions are checked as the death of the process.
 */
#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZCustomMetadataColumn.h"
#include "DAZ/DAZResultSetColumn.h"
#include "DAZ/DAZResultSetColumns.h"

#include "DAZ/DAZBinaryCollation.h"
#include "DataSideTestSupport.h"
#include "Support/SupportException.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DataSideTest::Catch;
using DataSideTest::Narrow;
using DataSideTest::Thrown;

namespace
{
    /// Another kind of collation, so that equality must look at the kind.
    class ForeignCollation : public DAZBinaryCollation
    {
    public:
        // Apart from the type id and the comparison, everything is inherited from the binary
        // collation, so a difference found by the tests must come from these two.
        ForeignCollation() : m_id("11111111-2222-3333-4444-555555555555", true) {}
        TDWGuid const& GetTypeID() const override { return m_id; }
        // Compares ids and not addresses, so two separate objects of this class count as equal.
        bool IsEqual(ICollation const& in_other) const override { return in_other.GetTypeID() == m_id; }

    private:
        TDWGuid m_id;
    };

    // Metadata whose GetType answers a chosen number. It lets the equality tests vary the kind
    // alone, and also supply numbers outside the reserved range.
    class TypedMetadata : public DAZColumnMetadata
    {
    public:
        explicit TypedMetadata(int32_t in_type) : m_type(in_type) {}
        int32_t GetType() const override { return m_type; }

    private:
        int32_t m_type;
    };

    /// A column that counts how many of its kind are alive.
    class CountedColumn : public DAZResultSetColumn
    {
    public:
        // The counter is kept by reference, so the int must outlive every column that was given
        // it.
        CountedColumn(SqlTypeMetadata* in_metadata, DAZColumnMetadata* in_columnMetadata, int& io_alive) :
            DAZResultSetColumn(in_metadata, in_columnMetadata), m_alive(io_alive)
        {
            // Runs only after the base constructor has succeeded, so a column that was refused
            // there is never counted.
            ++m_alive;
        }
        ~CountedColumn() override { --m_alive; }

    private:
        int& m_alive;
    };

    class ColumnsTest : public ::testing::Test
    {
    protected:
        /// A new VARCHAR column of that name (and, when given, base name), owned by the caller.
        DAZResultSetColumn* NewColumn(std::string const& in_name, int16_t in_sqlType = SQL_VARCHAR)
        {
            // The column takes over this object and the type metadata made below, so a caller has
            // just the column to delete.
            DAZColumnMetadata* metadata = new DAZColumnMetadata();
            metadata->m_name = kadro_wstring(in_name);
            return new DAZResultSetColumn(m_maker.NewMetadata(in_sqlType), metadata);
        }

        std::unique_ptr<DAZResultSetColumns> List(std::vector<std::string> const& in_names)
        {
            // Created as owning, so the columns added below are deleted along with the list and
            // tests need not keep them.
            std::unique_ptr<DAZResultSetColumns> list(new DAZResultSetColumns(true));
            for (std::string const& name : in_names)
            {
                list->AddColumn(NewColumn(name));
            }
            return list;
        }

        DataSideTest::TypeMaker m_maker;
    };
}

TEST(DAZColumnMetadata, FreshMetadataHasTheDefaults)
{
    // A null collation is passed on purpose: the constructor must replace it with the default one.
    // The braces matter, because with parentheses this line would declare a function.
    DAZColumnMetadata metadata{SharedPtr<ICollation>()};
    EXPECT_EQ(DAZColumnMetadata::GetDefaultCollation().Get(), metadata.m_collation.Get());
    EXPECT_EQ(DAZBinaryCollation::Name(), metadata.m_collation->GetCollationName());
    // These four names start as empty strings, while the label and both base names start as null.
    // The difference counts, since a column's base names fall back to its own names only on null.
    EXPECT_FALSE(metadata.m_name.IsNull());
    EXPECT_EQ(0, metadata.m_name.GetLength());
    for (kadro_wstring const* empty :
         {&metadata.m_name, &metadata.m_tableName, &metadata.m_schemaName, &metadata.m_catalogName})
    {
        EXPECT_FALSE(empty->IsNull());
        EXPECT_EQ(0, empty->GetLength());
    }
    EXPECT_TRUE(metadata.m_label.IsNull());
    EXPECT_TRUE(metadata.m_baseColumnName.IsNull());
    EXPECT_TRUE(metadata.m_baseTableName.IsNull());
    EXPECT_EQ(2, metadata.m_nullable);
    EXPECT_EQ(3, metadata.m_searchable);
    EXPECT_EQ(0, metadata.m_updatable);
    EXPECT_EQ(2, metadata.m_collatingCoercibility);
    EXPECT_EQ(0u, metadata.m_charOrBinarySize);
    EXPECT_FALSE(metadata.m_autoUnique);
    EXPECT_FALSE(metadata.m_caseSensitive);
    EXPECT_TRUE(metadata.m_unnamed);
    EXPECT_TRUE(metadata.m_sortable);
    EXPECT_EQ(0, metadata.GetType());

    // A collation that is not null is kept as given, which the comparison of addresses proves.
    SharedPtr<ICollation> own(new ForeignCollation());
    EXPECT_EQ(own.Get(), DAZColumnMetadata(own).m_collation.Get());
}

TEST(DAZColumnMetadata, EqualityComparesKindCollationAndEveryField)
{
    // Each case changes one field of otherwise default metadata, so a field that the comparison
    // forgets shows up under its own name. Two cases only swap null and empty: a null label
    // becomes "", and an empty name becomes null. Both must count as a difference.
    struct Case
    {
        char const* name;
        std::function<void(DAZColumnMetadata&)> change;
    } const cases[] = {
        {"collation kind", [](DAZColumnMetadata& m) { m.m_collation = new ForeignCollation(); }},
        {"label", [](DAZColumnMetadata& m) { m.m_label = kadro_wstring("x"); }},
        {"label null to empty", [](DAZColumnMetadata& m) { m.m_label = kadro_wstring(""); }},
        {"base column name", [](DAZColumnMetadata& m) { m.m_baseColumnName = kadro_wstring("x"); }},
        {"name", [](DAZColumnMetadata& m) { m.m_name = kadro_wstring("x"); }},
        {"name empty to null", [](DAZColumnMetadata& m) { m.m_name.Clear(); }},
        {"base table name", [](DAZColumnMetadata& m) { m.m_baseTableName = kadro_wstring("x"); }},
        {"table name", [](DAZColumnMetadata& m) { m.m_tableName = kadro_wstring("x"); }},
        {"schema name", [](DAZColumnMetadata& m) { m.m_schemaName = kadro_wstring("x"); }},
        {"catalog name", [](DAZColumnMetadata& m) { m.m_catalogName = kadro_wstring("x"); }},
        {"nullable", [](DAZColumnMetadata& m) { m.m_nullable = 1; }},
        {"searchable", [](DAZColumnMetadata& m) { m.m_searchable = 2; }},
        {"updatable", [](DAZColumnMetadata& m) { m.m_updatable = 1; }},
        {"coercibility", [](DAZColumnMetadata& m) { m.m_collatingCoercibility = 0; }},
        {"size", [](DAZColumnMetadata& m) { m.m_charOrBinarySize = 5; }},
        {"auto-unique", [](DAZColumnMetadata& m) { m.m_autoUnique = true; }},
        {"case-sensitive", [](DAZColumnMetadata& m) { m.m_caseSensitive = true; }},
        {"unnamed", [](DAZColumnMetadata& m) { m.m_unnamed = false; }},
        {"sortable", [](DAZColumnMetadata& m) { m.m_sortable = false; }},
    };
    // Two default objects must be equal first; otherwise the inequalities in the loop would prove
    // nothing about the changed field.
    EXPECT_TRUE(DAZColumnMetadata() == DAZColumnMetadata());
    // Another binary collation object is the same kind of collation.
    EXPECT_TRUE(DAZColumnMetadata() == DAZColumnMetadata(SharedPtr<ICollation>(new DAZBinaryCollation())));
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        DAZColumnMetadata changed;
        c.change(changed);
        // Asked in both directions, because each operand calls its own collation and a one-sided
        // check could answer differently when swapped.
        EXPECT_FALSE(DAZColumnMetadata() == changed);
        EXPECT_FALSE(changed == DAZColumnMetadata());
        // The same table also tests cloning: a field that Clone left out would keep its default
        // and make the clone differ from the changed object.
        std::unique_ptr<DAZColumnMetadata> clone(changed.Clone());
        EXPECT_TRUE(*clone == changed);
        // Equality would accept another collation of the same kind, so the address is compared to
        // show that the clone shares the very same object.
        EXPECT_EQ(changed.m_collation.Get(), clone->m_collation.Get());
    }
    // Default metadata has type 0, so type 1 differs although all fields match.
    EXPECT_FALSE(DAZColumnMetadata() == TypedMetadata(1));
    // The upper bound itself still belongs to the range; the first refused number is one higher,
    // as the death test below shows.
    EXPECT_TRUE(TypedMetadata(KADRO_RESERVED_TYPE_UPPER) == TypedMetadata(KADRO_RESERVED_TYPE_UPPER));
}

TEST(DAZColumnMetadataDeathTest, TypesOutsideTheReservedRangeStopTheProcess)
{
    // The bad type is on the right here and on the left in the next line, so both operands have to
    // be checked. Together they cover one past the upper bound and one below zero.
    EXPECT_DEATH((void)(DAZColumnMetadata() == TypedMetadata(KADRO_RESERVED_TYPE_UPPER + 1)), "Assertion Failed");
    EXPECT_DEATH((void)(TypedMetadata(-1) == DAZColumnMetadata()), "Assertion Failed");
}

TEST_F(ColumnsTest, ColumnAnswersFromItsMetadata)
{
    // The column will own this object, but the test keeps the pointer to compare addresses while
    // the column lives. The values set below differ from the defaults, for example nullable 0
    // instead of 2 and sortable false instead of true, so a getter that answered with a default
    // would be noticed.
    DAZColumnMetadata* metadata = new DAZColumnMetadata();
    metadata->m_name = kadro_wstring("amount");
    metadata->m_label = kadro_wstring("Amount");
    metadata->m_tableName = kadro_wstring("sales");
    metadata->m_schemaName = kadro_wstring("public");
    metadata->m_catalogName = kadro_wstring("dev");
    metadata->m_nullable = 0;
    metadata->m_searchable = 1;
    metadata->m_updatable = 2;
    metadata->m_collatingCoercibility = 4;
    metadata->m_charOrBinarySize = 50;
    metadata->m_autoUnique = true;
    metadata->m_caseSensitive = true;
    metadata->m_unnamed = false;
    metadata->m_sortable = false;
    SqlTypeMetadata* type = m_maker.NewMetadata(SQL_VARCHAR);
    // The last argument is a tag that the column just hands back, as the final check of this test
    // shows.
    DAZCustomMetadataColumn column(type, metadata, 7);

    // One string serves all the getters in turn, so each of them must replace the text left by the
    // one before.
    kadro_wstring text;
    column.GetName(text);
    EXPECT_EQ("amount", Narrow(text));
    // The name where the column keeps it, for readers that need no copy.
    ASSERT_NE(nullptr, column.PeekName());
    // Comparing addresses shows that this is the metadata's own string. The pointer is therefore
    // of use only while the column and its metadata live.
    EXPECT_EQ(&metadata->m_name, column.PeekName());
    column.GetLabel(text);
    EXPECT_EQ("Amount", Narrow(text));
    column.GetTableName(text);
    EXPECT_EQ("sales", Narrow(text));
    column.GetSchemaName(text);
    EXPECT_EQ("public", Narrow(text));
    column.GetCatalogName(text);
    EXPECT_EQ("dev", Narrow(text));
    EXPECT_EQ(0, column.IsNullable());
    EXPECT_EQ(1, column.GetSearchable());
    EXPECT_EQ(2, column.GetUpdatable());
    EXPECT_EQ(4, column.GetCollatingCoercibility());
    EXPECT_EQ(50u, column.GetColumnSize());
    EXPECT_TRUE(column.IsAutoUnique());
    EXPECT_TRUE(column.IsCaseSensitive());
    EXPECT_FALSE(column.IsUnnamed());
    EXPECT_FALSE(column.IsSortable());
    EXPECT_EQ(type, column.GetMetadata());
    EXPECT_EQ(metadata, column.GetColumnMetadata());
    EXPECT_EQ(metadata->m_collation.Get(), column.GetCollation().Get());
    EXPECT_EQ(7, column.GetCustomMetadataColumnTag());
}

TEST_F(ColumnsTest, BaseNamesFallBackOnlyWhenNull)
{
    // With name "c" and table "t", null base names give "c" and "t", but empty ones give "" and
    // "". An empty base name is thus an answer in its own right and must not trigger the fallback.
    struct Case
    {
        char const* name;
        std::function<void(DAZColumnMetadata&)> set;
        char const* baseName;
        char const* baseTableName;
    } const cases[] = {
        {"fresh", [](DAZColumnMetadata&) {}, "c", "t"},
        {"empty bases stay empty",
         [](DAZColumnMetadata& m)
         {
             m.m_baseColumnName = kadro_wstring("");
             m.m_baseTableName = kadro_wstring("");
         },
         "", ""},
        {"set bases",
         [](DAZColumnMetadata& m)
         {
             m.m_baseColumnName = kadro_wstring("bc");
             m.m_baseTableName = kadro_wstring("bt");
         },
         "bc", "bt"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because the column below takes it over and destroys it at the
        // end of the pass.
        DAZColumnMetadata* metadata = new DAZColumnMetadata();
        metadata->m_name = kadro_wstring("c");
        metadata->m_tableName = kadro_wstring("t");
        // Applied after the plain names are set and before the column is built, so the column sees
        // the finished description.
        c.set(*metadata);
        DAZResultSetColumn column(m_maker.NewMetadata(SQL_INTEGER), metadata);
        // Checked apart from the text, since null and empty could look alike once narrowed.
        EXPECT_FALSE(column.GetBaseName().IsNull());
        EXPECT_EQ(c.baseName, Narrow(column.GetBaseName()));
        EXPECT_EQ(c.baseTableName, Narrow(column.GetBaseTableName()));
    }
}

TEST_F(ColumnsTest, ColumnWithoutACollationIsRefusedAndFreesBoth)
{
    DAZColumnMetadata* metadata = new DAZColumnMetadata();
    // The null has to be assigned afterwards, because the metadata constructor would turn a null
    // argument into the default collation.
    metadata->m_collation = nullptr;
    // An object whose constructor throws never has its own destructor run, so the failing
    // construction itself must release both arguments. The caller must not delete them again.
    Thrown const thrown = Catch([&] { DAZResultSetColumn(m_maker.NewMetadata(SQL_INTEGER), metadata); });
    EXPECT_EQ("InvalidArgumentException", thrown.type);
    EXPECT_EQ("HY000", thrown.sqlState);
    EXPECT_EQ(SUPPORT_ERROR, thrown.component);
    EXPECT_EQ("InvalidArgument", thrown.key);
    ASSERT_EQ(2u, thrown.parameters.size());
    // Only the file name is looked for, as any directory in front of it depends on the build.
    EXPECT_NE(std::string::npos, thrown.parameters[0].find("DAZColumn.cpp"));
    EXPECT_FALSE(thrown.parameters[1].empty());
    // Neither metadata object leaks (the leak checker runs at exit).
}

TEST_F(ColumnsTest, ColumnsAreFoundByPositionAndName)
{
    // The cases fix the matching rules. Letter case counts, so "ID" is found at 1 behind "id" and
    // not at all in a list holding only "id". Of two equal names the first wins, a trailing blank
    // is part of the name, and an empty name can be found like any other.
    struct Case
    {
        std::vector<std::string> names;
        std::string sought;
        int index; ///< -1: not found
    } const cases[] = {
        {{"id", "ID"}, "ID", 1},
        {{"id", "ID"}, "id", 0},
        {{"id"}, "ID", -1},
        {{"a", "b", "a"}, "a", 0},
        {{"a", "b", "a"}, "b", 1},
        {{"ab "}, "ab", -1},
        {{}, "a", -1},
        {{"", "x"}, "", 0},
        {{"caf\xC3\xA9"}, "caf\xC3\xA9", 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE("'" + c.sought + "' among " + std::to_string(c.names.size()));
        std::unique_ptr<DAZResultSetColumns> list = List(c.names);
        // Decoded explicitly as UTF-8 with a byte count. In the last case five bytes become four
        // characters, and the wide and narrow lookups must still agree on the position.
        kadro_wstring const wide(reinterpret_cast<unsigned char const*>(c.sought.data()),
                                 static_cast<int>(c.sought.size()), ENC_UTF_8);
        if (c.index < 0)
        {
            // Whether a column or an index is asked for, and in either string form, an unknown
            // name must raise the same exception, with the sought name as its single parameter.
            for (std::function<void()> const& lookup :
                 std::vector<std::function<void()>>{
                     [&] { list->GetColumn(wide); },
                     [&] { list->GetColumnIndex(wide); },
                     [&] { list->GetColumnIndex(c.sought); },
                 })
            {
                Thrown const thrown = Catch(lookup);
                EXPECT_EQ("BadColumnException", thrown.type);
                EXPECT_EQ("HY000", thrown.sqlState);
                EXPECT_EQ(DAZ_ERROR, thrown.component);
                EXPECT_EQ("InvalidColumnName", thrown.key);
                EXPECT_EQ(std::vector<std::string>{c.sought}, thrown.parameters);
            }
            // There is no valid position to compare for a name that was not found.
            continue;
        }
        EXPECT_EQ(c.index, list->GetColumnIndex(wide));
        EXPECT_EQ(c.index, list->GetColumnIndex(c.sought));
        // Lookup by name must give the same object as lookup by position, not merely one with an
        // equal name.
        EXPECT_EQ(list->GetColumn(static_cast<uint16_t>(c.index)), list->GetColumn(wide));
        EXPECT_EQ(list->GetColumn(static_cast<uint16_t>(c.index)), list->GetColumn(c.sought));
    }
}

TEST_F(ColumnsTest, PositionsAtOrPastTheCountAreRefused)
{
    // Positions count from 0, so 3 is the first one refused in a list of three. The other cases
    // are an empty list, where even 0 is refused, and the largest sixteen-bit number.
    struct Case
    {
        size_t count;
        uint16_t position;
    } const cases[] = {{3, 3}, {0, 0}, {3, 65535}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.position) + " of " + std::to_string(c.count));
        std::unique_ptr<DAZResultSetColumns> list = List(std::vector<std::string>(c.count, "c"));
        EXPECT_EQ(c.count, list->GetColumnCount());
        Thrown const thrown = Catch([&] { list->GetColumn(c.position); });
        EXPECT_EQ("BadColumnException", thrown.type);
        EXPECT_EQ("HY000", thrown.sqlState);
        EXPECT_EQ("InvalidColumnNum", thrown.key);
        // The refused position is reported as decimal text, for example "65535".
        EXPECT_EQ(std::vector<std::string>{std::to_string(c.position)}, thrown.parameters);
    }
}

TEST_F(ColumnsTest, NarrowLookupsGoThroughTheWideForm)
{
    // Overrides the wide lookup alone and adds a prefix to the name. A narrow lookup that searched
    // by itself would bypass the override.
    class Renaming : public DAZResultSetColumns
    {
    public:
        using DAZResultSetColumns::GetColumnIndex;
        // Declaring this overload would hide the narrow one of the base, which is why the using
        // declaration above is needed for the call at the end.
        uint16_t GetColumnIndex(kadro_wstring const& in_name) const override
        {
            // The call is qualified with the base class; without that it would call itself
            // forever.
            return DAZResultSetColumns::GetColumnIndex(kadro_wstring("real_") + in_name);
        }
    } list;
    list.AddColumn(NewColumn("x"));
    list.AddColumn(NewColumn("real_x"));
    // "x" becomes "real_x", which is at position 1. An answer of 0 would mean that the override
    // had been skipped.
    EXPECT_EQ(1, list.GetColumnIndex(std::string("x")));
}

TEST_F(ColumnsTest, OnlyAnOwningListDeletesItsColumns)
{
    for (bool owns : {true, false})
    {
        SCOPED_TRACE(owns);
        int alive = 0;
        // Declared outside the inner block so that these columns outlive the list, and after the
        // counter so that they are destroyed before it.
        std::vector<std::unique_ptr<IColumn>> kept;
        {
            DAZResultSetColumns list(owns);
            for (int i = 0; i < 3; ++i)
            {
                IColumn* column = new CountedColumn(m_maker.NewMetadata(SQL_INTEGER), new DAZColumnMetadata(), alive);
                list.AddColumn(column);
                // Only columns the list does not own may be held here; holding the others too
                // would delete them twice.
                if (!owns)
                {
                    kept.emplace_back(column);
                }
            }
            EXPECT_EQ(3, alive);
        }
        // The list is gone by now: an owning one has taken its three columns with it, the other
        // has left all three alive.
        EXPECT_EQ(owns ? 0 : 3, alive);
        kept.clear();
        EXPECT_EQ(0, alive);
    }
}

TEST_F(ColumnsTest, AListStopsAtTheLastSixteenBitPosition)
{
    /// A column of no substance, counting the live ones.
    class Bare : public IColumn
    {
    public:
        // Implements the interface directly and allocates no metadata, which keeps it cheap to
        // create tens of thousands of them. The getters return fixed values because the test needs
        // nothing but the count.
        explicit Bare(int& io_alive) : m_alive(io_alive) { ++m_alive; }
        ~Bare() override { --m_alive; }
        uint64_t GetColumnSize() const override { return 0; }
        int32_t GetSearchable() const override { return 0; }
        void GetLabel(kadro_wstring&) const override {}
        kadro_wstring GetBaseName() const override { return kadro_wstring(); }
        void GetName(kadro_wstring&) const override {}
        kadro_wstring GetBaseTableName() const override { return kadro_wstring(); }
        void GetTableName(kadro_wstring&) const override {}
        void GetCatalogName(kadro_wstring&) const override {}
        void GetSchemaName(kadro_wstring&) const override {}
        SqlTypeMetadata* GetMetadata() const override { return nullptr; }
        DAZColumnMetadata* GetColumnMetadata() const override { return nullptr; }
        int32_t GetUpdatable() const override { return 0; }
        void LogColumn(ILogger*) const override {}
        bool IsAutoUnique() const override { return false; }
        bool IsCaseSensitive() const override { return false; }
        int32_t IsNullable() const override { return 0; }
        bool IsUnnamed() const override { return true; }
        bool IsSortable() const override { return true; }
        int32_t GetCollatingCoercibility() const override { return 0; }
        SharedPtr<ICollation> GetCollation() const override { return SharedPtr<ICollation>(); }
        AutoPtr<IHasher> CreateHasher(uint32_t) const override { return AutoPtr<IHasher>(); }

    private:
        int& m_alive;
    };

    int alive = 0;
    {
        DAZResultSetColumns list(true);
        // Fills positions 0 to 65534, which makes 65535 columns. One more would bring the count to
        // 65536, which no longer fits in sixteen bits.
        for (int i = 0; i < 65535; ++i)
        {
            list.AddColumn(new Bare(alive));
        }
        EXPECT_EQ(65535, list.GetColumnCount());
        // The extra column raises the counter to 65536 before it is refused. The next check
        // expects 65535 again, so an owning list must delete a column that it turns away, and the
        // caller must not.
        EXPECT_EQ("InvalidOperationException", Catch([&] { list.AddColumn(new Bare(alive)); }).type);
        EXPECT_EQ(65535, alive);
        // The refusal leaves the list as it was, still full and usable.
        EXPECT_EQ(65535, list.GetColumnCount());
    }
    EXPECT_EQ(0, alive);
}

TEST_F(ColumnsTest, ColumnsLogTheirNameAndTypeAsTraceLines)
{
    std::unique_ptr<DAZResultSetColumns> list = List({"id", "note"});
    // Read from the column instead of being written out, so the expected lines follow whatever
    // name the type has. Both columns are VARCHAR, so one name serves for both.
    std::string const typeName = Narrow(list->GetColumn(uint16_t(0))->GetMetadata()->GetTypeName());
    // An empty name would make the expected type lines meaningless, so the test stops here.
    ASSERT_FALSE(typeName.empty());
    struct Case
    {
        // The name and type lines appear at LOG_DEBUG already. LOG_TRACE adds one entrance line
        // for the list and one for each column, placed before that column's own lines.
        LogLevel level;
        std::vector<std::string> calls;
    } const cases[] = {
        {LOG_DEBUG,
         {"trace Kadro::DAZ::DAZColumn::LogColumn \tName: id",
          "trace Kadro::DAZ::DAZColumn::LogColumn \tType: " + typeName,
          "trace Kadro::DAZ::DAZColumn::LogColumn \tName: note",
          "trace Kadro::DAZ::DAZColumn::LogColumn \tType: " + typeName}},
        {LOG_TRACE,
         {"entrance Kadro::DAZ::DAZResultSetColumns::LogColumns ", "entrance Kadro::DAZ::DAZColumn::LogColumn ",
          "trace Kadro::DAZ::DAZColumn::LogColumn \tName: id",
          "trace Kadro::DAZ::DAZColumn::LogColumn \tType: " + typeName, "entrance Kadro::DAZ::DAZColumn::LogColumn ",
          "trace Kadro::DAZ::DAZColumn::LogColumn \tName: note",
          "trace Kadro::DAZ::DAZColumn::LogColumn \tType: " + typeName}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.level);
        DataSideTest::CallRecordingLogger log(c.level);
        list->LogColumns(&log);
        std::vector<std::string> calls;
        for (DataSideTest::CallRecordingLogger::Call const& call : log.m_calls)
        {
            // The parts are joined by single blanks. An entrance has no text, which is why the
            // expected entrance strings end in a blank.
            calls.push_back(call.kind + " " + call.where + " " + call.text);
        }
        // Comparing whole vectors checks the order of the calls and that there are no extra ones.
        EXPECT_EQ(c.calls, calls);
    }
}

TEST_F(ColumnsTest, BrokenCallersStopTheProcess)
{
    DAZResultSetColumns list;
    // The statement under test runs in a child process, so the failed assertion ends that process
    // and this one goes on to the next check.
    EXPECT_DEATH(list.AddColumn(nullptr), "Assertion Failed: nullptr != in_column");
    EXPECT_DEATH(list.LogColumns(nullptr), "Assertion Failed: nullptr != in_log");
}
