#include "SqlToCTestSupport.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    TDWGuid SampleGuid()
    {
        return TDWGuid("12345678-9ABC-DEF0-0123-456789ABCDEF", true);
    }

    const char* const SAMPLE_TEXT = "12345678-9ABC-DEF0-0123-456789ABCDEF";

    template <TDWType S>
    std::function<void(SqlToCFunctor<S, TDW_C_WCHAR>&)> Encoding(EncodingType in_encoding)
    {
        return [=](SqlToCFunctor<S, TDW_C_WCHAR>& io_functor) { io_functor.m_targetEncoding = in_encoding; };
    }

    // Builds little-endian text by following each character with in_unit - 1 zero bytes, which is
    // correct for ASCII only. A zero unit at the end serves as the terminator.
    std::vector<unsigned char> Wide(const std::string& in_text, int in_unit)
    {
        std::vector<unsigned char> bytes;
        for (char c : in_text)
        {
            bytes.push_back(static_cast<unsigned char>(c));
            bytes.insert(bytes.end(), static_cast<size_t>(in_unit - 1), 0);
        }
        bytes.insert(bytes.end(), static_cast<size_t>(in_unit), 0);
        return bytes;
    }
}

TEST(FixedCopyGuidTest, FixedSizeValuesCopyWholeIntoBinaryOrAreRefused)
{
    TDWDate leapDay;
    leapDay.m_year = 2024;
    leapDay.m_month = 2;
    leapDay.m_day = 29;
    TDWSingleFieldInterval minusFiveDays;
    minusFiveDays.m_value = 5;
    minusFiveDays.m_isNegative = true;
    TDWDaySecondInterval daySecond;
    daySecond.m_day = 1;
    daySecond.m_hour = 2;
    daySecond.m_minute = 3;
    daySecond.m_second = 4;
    daySecond.m_fraction = 5;
    // The five 32-bit fields take 20 bytes, and four zero bytes after them bring the image to 24,
    // the size that the 23-byte buffer fails to reach.
    std::vector<unsigned char> daySecondImage;
    for (uint32_t field : {1u, 2u, 3u, 4u, 5u})
    {
        const std::vector<unsigned char> bytes = BytesOf(field);
        daySecondImage.insert(daySecondImage.end(), bytes.begin(), bytes.end());
    }
    daySecondImage.insert(daySecondImage.end(), {0, 0, 0, 0});
    // A larger buffer does not change the result: 24 bytes are reported for a buffer of 30. In the
    // DAY image the value 5 is followed by the negative flag 1 and three zero padding bytes. A
    // null target skips the copy but not the size check, so 3 bytes for a 4-byte integer are still
    // refused.
    RunCases({
        {"SBIGINT 1 into 8 bytes", Conv<TDW_SQL_SBIGINT, TDW_C_BINARY>(int64_t(1), 8), "", {1, 0, 0, 0, 0, 0, 0, 0}, 8},
        {"SBIGINT 1 into 7 bytes", Conv<TDW_SQL_SBIGINT, TDW_C_BINARY>(int64_t(1), 7), "22003:I", {}, 7},
        {"UTINYINT into 1 byte", Conv<TDW_SQL_UTINYINT, TDW_C_BINARY>(uint8_t(200), 1), "", {200}, 1},
        {"REAL into 4 bytes", Conv<TDW_SQL_REAL, TDW_C_BINARY>(1.0f, 4), "", BytesOf(1.0f), 4},
        {"DATE 2024-02-29",
         Conv<TDW_SQL_TYPE_DATE, TDW_C_BINARY>(leapDay, 6),
         "",
         {0xE8, 0x07, 0x02, 0x00, 0x1D, 0x00},
         6},
        {"DAY -5 with zero padding",
         Conv<TDW_SQL_INTERVAL_DAY, TDW_C_BINARY>(minusFiveDays, 8),
         "",
         {5, 0, 0, 0, 1, 0, 0, 0},
         8},
        {"DAY_TO_SECOND needs 24 bytes",
         Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_BINARY>(daySecond, 23),
         "22003:I",
         {},
         23},
        {"DAY_TO_SECOND into 30 bytes", Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_BINARY>(daySecond, 30), "",
         daySecondImage, 24},
        {"null target reports the size", Conv<TDW_SQL_SINTEGER, TDW_C_BINARY>(int32_t(9), 4, {}, true), "", {}, 4},
        {"null target still refuses a short buffer",
         Conv<TDW_SQL_SINTEGER, TDW_C_BINARY>(int32_t(9), 3, {}, true),
         "22003:I",
         {},
         3},
    });
}

TEST(FixedCopyGuidTest, GuidAsTextBinaryAndGuid)
{
    const TDWGuid guid = SampleGuid();
    std::vector<unsigned char> image = BytesOf(guid);
    // Bytes 17 to 19 are padding after the flag at offset 16. Their content in the local object is
    // not defined, so they are cleared to match the zeros that the conversion has to write.
    image[17] = image[18] = image[19] = 0;
    std::vector<unsigned char> sqlGuid(image.begin(), image.begin() + 16);
    EXPECT_EQ(1, image[16]) << "the validity flag of a parsed GUID";
    // The text has 36 characters, so with its terminator it needs 37 bytes as CHAR, 74 in UTF-16
    // and 148 in UTF-32, and the reported length leaves the terminator out. BINARY receives all 20
    // bytes including the flag, while the C GUID receives only the first 16.
    RunCases({
        {"to BINARY, 20 bytes", Conv<TDW_SQL_GUID, TDW_C_BINARY>(guid, 20), "", image, 20},
        {"to BINARY, 19 bytes", Conv<TDW_SQL_GUID, TDW_C_BINARY>(guid, 19), "22003:I", {}, 19},
        {"to CHAR, 37 bytes", Conv<TDW_SQL_GUID, TDW_C_CHAR>(guid, 37), "", Text(SAMPLE_TEXT), 36},
        {"to CHAR, 36 bytes", Conv<TDW_SQL_GUID, TDW_C_CHAR>(guid, 36), "22003:I", {}, 36},
        {"to UTF-16 WCHAR, 74 bytes", Conv<TDW_SQL_GUID, TDW_C_WCHAR>(guid, 74, Encoding<TDW_SQL_GUID>(ENC_UTF_16LE)),
         "", Wide(SAMPLE_TEXT, 2), 72},
        {"to UTF-16 WCHAR, 73 bytes",
         Conv<TDW_SQL_GUID, TDW_C_WCHAR>(guid, 73, Encoding<TDW_SQL_GUID>(ENC_UTF_16LE)),
         "22003:I",
         {},
         73},
        {"to UTF-32 WCHAR, 148 bytes", Conv<TDW_SQL_GUID, TDW_C_WCHAR>(guid, 148, Encoding<TDW_SQL_GUID>(ENC_UTF_32LE)),
         "", Wide(SAMPLE_TEXT, 4), 144},
        {"to GUID", Conv<TDW_SQL_GUID, TDW_C_GUID>(guid, 16), "", sqlGuid, 16},
        {"to GUID without buffer", Conv<TDW_SQL_GUID, TDW_C_GUID>(guid, 16, {}, true), "", {}, 16},
    });
}
