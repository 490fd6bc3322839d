// Prints the type numbering, both code maps and every standard SQL and C metadata row, and
// compares the print with a file written by hand, one line per code and metadata row.

#include "Support/ErrorException.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Kadro::Support;
using TdwTest::Narrow;

namespace
{
    // Joins the names of the set flags with commas, in the order of the table below; binary and
    // lob together give "binary,lob". The order and the word "none" are part of the golden text,
    // so changing either means changing the golden file.
    std::string FlagsOf(const TypeMetadata& in_metadata)
    {
        const struct
        {
            bool set;
            const char* name;
        } flags[] = {
            {in_metadata.IsApproximateNumericType(), "approx"},
            {in_metadata.IsBinaryType(), "binary"},
            {in_metadata.IsCharacterType(), "char"},
            {in_metadata.IsDatetimeType(), "datetime"},
            {in_metadata.IsExactNumericType(), "exact"},
            {in_metadata.IsIntegerType(), "integer"},
            {in_metadata.IsIntervalType(), "interval"},
            {in_metadata.IsLOBType(), "lob"},
            {in_metadata.IsTimeType(), "time"},
            {in_metadata.IsWideCharacterType(), "wchar"},
        };
        std::string text;
        for (const auto& flag : flags)
        {
            if (flag.set)
            {
                text += (text.empty() ? "" : ",") + std::string(flag.name);
            }
        }
        return text.empty() ? "none" : text;
    }

    // Prints one line for each TDWType number from 0 up to TDW_TYPE_COUNT. The name lookup takes a
    // metadata object and not a number, so each number gets a throwaway probe to carry it.
    void DumpTypeNumbering(std::ostream& out, SqlTypeMetadataFactory& in_sqlFactory)
    {
        const TypeConversionInfo& info = TypeConversionInfo::s_instance;
        for (int value = 0; value < TDW_TYPE_COUNT; ++value)
        {
            const TDWType type = static_cast<TDWType>(value);
            std::unique_ptr<TypeMetadata> probe;
            if (TypeConversionInfo::IsSqlType(type))
            {
                SqlTypeMetadata* sqlProbe = new SqlTypeMetadata(in_sqlFactory);
                // A custom type is named after its ODBC code, so the probe needs a fixed one to
                // make the printed name predictable. The C probe below gets 16385 for the same
                // reason.
                sqlProbe->SetSqlType(-5);
                // From here the unique_ptr owns the probe. The typed pointer was needed first,
                // because SetSqlType is called on the SQL class.
                probe.reset(sqlProbe);
            }
            else
            {
                probe.reset(new SqlCTypeMetadata(16385, false));
            }
            // Set last, so that the number under test replaces whatever the probe was built with.
            probe->SetTDWType(type);
            // Stays "-" when GetCDefaultType throws, as it does for C types. The refusal thus
            // becomes part of the print and the walk goes on.
            std::string defaultType = "-";
            try
            {
                defaultType = std::to_string(TypeConversionInfo::GetCDefaultType(type));
            }
            catch (const ErrorException&)
            {
            }
            out << "tdw " << value << " code=" << TypeConversionInfo::GetSqlTypeForTDWType(type)
                << " name=" << Narrow(info.GetNameStringForTypeMetadata(probe.get())) << " default=" << defaultType
                << "\n";
        }
    }

    // Prints the codes that have a type and leaves out the rest. A mapping that is lost or added
    // therefore changes the number of lines as well as their content.
    void DumpCodeMaps(std::ostream& out)
    {
        const TypeConversionInfo& info = TypeConversionInfo::s_instance;
        // The SQL map is walked over the same bounds as the C map, so an SQL code outside
        // C_TYPE_MIN to C_TYPE_MAX would not be printed.
        for (int code = TypeConversionInfo::C_TYPE_MIN; code <= TypeConversionInfo::C_TYPE_MAX; ++code)
        {
            const TDWType type = info.GetTDWTypeForSqlType(static_cast<int16_t>(code));
            if (TDW_SQL_NOTYPE != type)
            {
                out << "sqlmap " << code << " " << type << "\n";
            }
        }
        for (int code = TypeConversionInfo::C_TYPE_MIN; code <= TypeConversionInfo::C_TYPE_MAX; ++code)
        {
            const TDWType type = info.GetTDWTypeForCType(static_cast<int16_t>(code));
            // The C lookup also answers TDW_SQL_NOTYPE for a code without a type, so this test is
            // the same as in the loop above.
            if (TDW_SQL_NOTYPE != type)
            {
                out << "cmap " << code << " " << type << "\n";
            }
        }
    }

    void DumpSqlRow(std::ostream& out, SqlTypeMetadataFactory& in_factory, int16_t in_sqlType, bool in_isUnsigned)
    {
        // The factory hands over a raw pointer that the caller must delete.
        std::unique_ptr<SqlTypeMetadata> md(
            in_factory.CreateNewSqlTypeMetadata(in_sqlType, in_isUnsigned, TDW_BUFFER_ATTACHED));
        // Field names, order and quoting are the format of the golden file. The col and disp
        // fields show the stored sizes, while size(7) passes a length of 7 to show how the two
        // size methods treat it.
        out << "sql " << in_sqlType << (in_isUnsigned ? " u" : " s") << " tdw=" << md->GetTDWType() << " type=\""
            << Narrow(md->GetTypeName()) << "\" local=\"" << Narrow(md->GetLocalTypeName())
            << "\" col=" << md->GetStoredColumnSize() << " disp=" << md->GetStoredDisplaySize()
            << " octet=" << md->GetOctetLength() << " prec=" << md->GetPrecision() << " scale=" << md->GetScale()
            << " len=" << md->GetLengthOrIntervalPrecision() << " radix=" << md->GetNumPrecRadix() << " cp=\""
            << Narrow(md->GetCreateParams()) << "\" lit=\"" << Narrow(md->GetLiteralPrefix()) << "\"|\""
            << Narrow(md->GetLiteralSuffix()) << "\" unsigned=" << md->IsUnsigned() << " fps=" << md->IsFixedPrecScale()
            << " enc=" << md->GetEncoding() << " own=" << md->GetBufferOwnership() << " wide=" << md->IsWideType()
            << " flags=" << FlagsOf(*md) << " verbose=" << md->GetVerboseType() << " icode=" << md->GetIntervalCode()
            << " user=" << md->GetUserDataType() << " ver=" << md->GetDataTypeVersion()
            << " applies=" << md->IsPrecisionApplicable() << " size(7)=" << md->GetColumnSize(7u) << "/"
            << md->GetDisplaySize(7u) << "\n";
    }

    void DumpCRow(std::ostream& out, SqlCTypeMetadataFactory& in_factory, int16_t in_cType)
    {
        AutoPtr<SqlCTypeMetadata> md = in_factory.CreateNewSqlCTypeMetadata(in_cType);
        // The fixed octet length is asked for only when the type has one, and "-" is printed
        // otherwise.
        out << "c " << in_cType << " tdw=" << md->GetTDWType() << " fixed=" << md->IsFixedLength()
            << " fixedoctet=" << (md->IsFixedLength() ? std::to_string(md->GetFixedOctetLength()) : "-")
            << " len=" << md->GetLengthOrIntervalPrecision() << " prec=" << md->GetPrecision()
            << " scale=" << md->GetScale() << " radix=" << md->GetNumPrecRadix() << " flags=" << FlagsOf(*md)
            << " enc=" << md->GetEncoding() << " reqprec=" << md->RequiresPrecision()
            << " octet=" << md->GetOctetLength() << " defaults=" << md->IsLengthOrIntervalPrecisionDefault() << "/"
            << md->IsPrecisionDefault() << "\n";
    }

    // Drops blank lines and lines that start with '#', so the golden file can carry headings and
    // notes. Both sides go through it, which keeps the line indexes comparable.
    std::vector<std::string> ComparedLines(std::istream& in)
    {
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && ('#' != line[0]))
            {
                lines.push_back(line);
            }
        }
        return lines;
    }
}

TEST(TypeTablesGolden, DumpMatchesTheHandWrittenTables)
{
    // Both guards come before the changes below and before the factories, so they are destroyed
    // last and put the process state back even when the ASSERT leaves early.
    TdwTest::ScopedProcessEncodings encodings;
    TdwTest::ScopedTypeSingletons singletons;
    // The three database and driver manager encodings and the C one set below all differ. The enc=
    // fields thus do not depend on earlier tests, and a row that took the wrong setting shows it.
    kadro_wstring::s_databaseCharEncoding = ENC_UTF_8;
    kadro_wstring::s_databaseWCharEncoding = ENC_UTF_16LE;
    kadro_wstring::s_driverManagerEncoding = ENC_UTF_32LE;
    SqlTypeMetadataFactory sqlFactory;
    SqlCTypeMetadataFactory cFactory;
    cFactory.SetCCharEncoding(ENC_UTF_16BE);

    std::ostringstream dump;
    // The golden file has to follow this order (numbering, code maps, SQL rows, C rows), because
    // lines are compared by position.
    DumpTypeNumbering(dump, sqlFactory);
    DumpCodeMaps(dump);
    // The input lists name the codes in the order of the golden file's tables.
    const int16_t sqlCodes[] = {0,   1,   12,  -1,  -8,  -9,  -10, -7,  -2,  -3,  -4,  2,  3,   -6,
                                5,   4,   -5,  7,   6,   8,   9,   91,  10,  92,  11,  93, 101, 102,
                                103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, -11};
    for (int16_t code : sqlCodes)
    {
        // The four integer codes get a second, unsigned row right after the signed one. For -6 the
        // dump holds "sql -6 s" and then "sql -6 u".
        const bool isInteger = (-6 == code) || (5 == code) || (4 == code) || (-5 == code);
        DumpSqlRow(dump, sqlFactory, code, false);
        if (isInteger)
        {
            DumpSqlRow(dump, sqlFactory, code, true);
        }
    }
    const int16_t cCodes[] = {1, -8, -2, -11, 99, 2,  -7,  -26, -6,  -28, -15, 5,   -17, -16, 4,   -18, -25, -27, 7,  8,
                              9, 91, 10, 92,  11, 93, 101, 102, 103, 104, 105, 107, 108, 109, 111, 106, 110, 112, 113};
    for (int16_t code : cCodes)
    {
        DumpCRow(dump, cFactory, code);
    }

    // TDW_GOLDEN_DIR must be a string literal, since it is joined to the file name at compile
    // time.
    std::ifstream goldenFile(TDW_GOLDEN_DIR "/type_tables.txt");
    // Stops here, because an unreadable file would otherwise look like an empty table.
    ASSERT_TRUE(goldenFile.good()) << "cannot read " << TDW_GOLDEN_DIR "/type_tables.txt";
    std::istringstream dumpStream(dump.str());
    const std::vector<std::string> expected = ComparedLines(goldenFile);
    const std::vector<std::string> actual = ComparedLines(dumpStream);
    // Compares the part both sides have. One missing line shifts all later ones, so the first
    // mismatch is the one to look at.
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i)
    {
        // The number counts compared lines, so it is lower than the line in the golden file once
        // notes or blanks come before it.
        EXPECT_EQ(expected[i], actual[i]) << "compared line " << i + 1;
    }
    // Catches extra lines at the end of either side, which the loop does not reach.
    EXPECT_EQ(expected.size(), actual.size()) << "lines in the golden file and in the dump";
}
