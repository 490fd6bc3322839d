// The extended row description written from a standard one.

#include "RowDescription.h"
#include "Wire.h"

#include "StandinTestSupport.h"

#include <gtest/gtest.h>

using namespace Kadro::Standin;
using StandinTest::Bytes;
using StandinTest::Int16;
using StandinTest::Int32;

namespace
{
    // Builds standard row description bodies by hand, passes them through ParseRowDescription, and
    // gives the resulting layout to AppendExtendedRowDescription, whose output is compared byte
    // for byte. The layout carries each column's table OID and column number, and the attributes
    // are matched to the columns by position. Malformed bodies must stop at the parser with the
    // expected error text.
    std::string Column(const std::string& in_name, uint32_t in_table, uint16_t in_number, uint32_t in_type = 23)
    {
        return in_name + '\0' + Int32(in_table) + Int16(in_number) + Int32(in_type) + Int16(4) + Int32(0xffffffff) +
               Int16(0);
    }

}

TEST(RowDescription, WritesNamesCatalogAndFlagsAfterEachColumn)
{
    // Two columns come from table 16384 and the third from no table, which OID 0 marks. The second
    // is sent as "label" but its attributes call it "name", as for a column selected under an
    // alias.
    const std::string body = Int16(3) + Column("id", 16384, 1) + Column("label", 16384, 2, 25) + Column("one", 0, 0);
    RowDescriptionLayout layout;
    std::string error;
    ASSERT_TRUE(ParseRowDescription(Bytes(body), body.size(), layout, error)) << error;
    ASSERT_EQ(layout.keys.size(), 3u);
    EXPECT_EQ(layout.keys[1].tableOid, 16384u);
    EXPECT_EQ(layout.keys[1].columnNumber, 2);
    EXPECT_EQ(layout.keys[2].tableOid, 0u);

    std::vector<ColumnAttributes> attributes(3);
    attributes[0] = {"s", "t", "id", COLUMN_NOT_NULL | COLUMN_AUTOINCREMENT};
    attributes[1] = {"s", "t", "name", 0};
    // These values must not reach the output, because the column's table OID is 0.
    attributes[2] = {"ignored", "for", "computed", 0xffff};
    std::vector<uint8_t> out;
    AppendExtendedRowDescription(Bytes(body), body.size(), layout, attributes, "db", out);

    // The explicit lengths keep the embedded zero bytes, where a plain literal would end at the
    // first one: s, t, id and db with their terminators make 2 + 2 + 3 + 3 = 10. The flags 0x0011
    // are those of the not-null, autoincrement column. The column without a table gets four empty
    // strings and zero flags.
    const std::string expectedBody = Int16(3) + Column("id", 16384, 1) + std::string("s\0t\0id\0db\0", 10) +
                                     Int16(0x0011) + Column("label", 16384, 2, 25) +
                                     std::string("s\0t\0name\0db\0", 12) + Int16(0) + Column("one", 0, 0) +
                                     std::string("\0\0\0\0", 4) + Int16(0);
    EXPECT_EQ(std::string(out.begin(), out.end()), StandinTest::Message('T', expectedBody));
    // ExtendedPartSize is held to be an upper bound, not the exact size. The 5 is the type byte
    // and the four-byte length in front of the body.
    EXPECT_LE(out.size(), 5 + body.size() + ExtendedPartSize(attributes, "db"));
}

TEST(RowDescription, NoColumnsStaysEmpty)
{
    const std::string body = Int16(0);
    RowDescriptionLayout layout;
    std::string error;
    ASSERT_TRUE(ParseRowDescription(Bytes(body), body.size(), layout, error));
    std::vector<uint8_t> out;
    AppendExtendedRowDescription(Bytes(body), body.size(), layout, {}, "db", out);
    EXPECT_EQ(std::string(out.begin(), out.end()), StandinTest::Message('T', body));
}

TEST(RowDescription, RefusesMalformedBodies)
{
    // One well-formed column; the cases below spoil it by a wrong count, a missing last byte or a
    // byte too many, so each fails for a single reason.
    const std::string one = Column("a", 1, 1);
    const struct
    {
        const char* name;
        std::string body;
        const char* error;
    } cases[] = {
        {"empty", std::string(), "insufficient data in \"T\" message"},
        {"count only half", std::string(1, '\0'), "insufficient data in \"T\" message"},
        {"fewer columns than counted", Int16(2) + one, "insufficient data in \"T\" message"},
        {"name without end", Int16(1) + "abc", "insufficient data in \"T\" message"},
        {"column cut short", Int16(1) + one.substr(0, one.size() - 1), "insufficient data in \"T\" message"},
        {"bytes after the last column", Int16(1) + one + "x", "extraneous data in \"T\" message"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RowDescriptionLayout layout;
        std::string error;
        EXPECT_FALSE(ParseRowDescription(Bytes(c.body), c.body.size(), layout, error));
        EXPECT_EQ(error, c.error);
    }
}
