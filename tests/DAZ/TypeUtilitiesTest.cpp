/*
 * Checks the conversion between bytes and hex text, and the delivery of string values in pieces
 * into a SqlData. Each delivery call gets the full source value, a byte offset into the converted
 * value and a size limit, and answers whether more remains; the caller keeps the running offset.
 * Expected bytes come from Encode, which converts the whole text at once, so pieces are measured
 * against an independent result. Null values, sizes past 32 bits and calls that must end the
 * process are covered too.
 */
#include "DAZ/DAZTypeUtilities.h"

#include "DAZ/DAZResultTypes.h"
#include "DataSideTestSupport.h"
#include "Support/WideStringConverter.h"

#include <gtest/gtest.h>

#include <sqlext.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DataSideTest::Catch;
using DataSideTest::Thrown;

namespace
{
    // The pointer is into the string's own storage, so it is valid only while that string lives
    // and is unchanged.
    unsigned char const* Bytes(std::string const& in_text)
    {
        return reinterpret_cast<unsigned char const*>(in_text.data());
    }

    // Gives the converter exactly two characters per byte. The '?' filling makes a digit that was
    // not written stand out in the comparison.
    std::string Hex(std::string const& in_bytes)
    {
        std::string text(2 * in_bytes.size(), '?');
        DAZTypeUtilities::BinaryToHexString(Bytes(in_bytes), in_bytes.size(), &text[0]);
        return text;
    }

    /// UTF-8 text in an encoding, through the platform converter.
    std::string Encode(std::string const& in_utf8, EncodingType in_encoding)
    {
        kadro_wstring const text(Bytes(in_utf8), static_cast<int>(in_utf8.size()), ENC_UTF_8);
        // Needs a platform to be installed. The tests that call Encode all run on the fixture
        // below, which holds one.
        WideStringConverter* converter = Platform::s_platform->GetWStringConverter();
        // An upper bound and not the exact length, so the buffer is made this large and then cut
        // down to the bytes really written.
        int const size = converter->GetUpperBoundLengthAsEncoding(text, in_encoding);
        std::string out(static_cast<size_t>(size), '\0');
        bool truncated = false;
        int const written = converter->ConvertFromWString(text, reinterpret_cast<unsigned char*>(&out[0]), size,
                                                          in_encoding, truncated);
        EXPECT_FALSE(truncated);
        out.resize(static_cast<size_t>(written));
        return out;
    }

    // Takes the length from the data instead of looking for a terminator, since UTF-16 and UTF-32
    // text contains zero bytes.
    std::string Content(SqlData* in_data)
    {
        return std::string(static_cast<char const*>(in_data->GetBuffer()), in_data->GetLength());
    }

    /// One call: what it delivered and whether more remains.
    struct Piece
    {
        std::string bytes;
        bool more;
        // Kept apart from an empty piece, because an empty string and a null value deliver the
        // same zero bytes.
        bool null;
    };

    class TypeUtilitiesTest : public ::testing::Test
    {
    protected:
        // Makes one delivery call into new data, so that nothing is left over from an earlier
        // piece. The null mark is cleared beforehand, which means that a null result can only come
        // from the call. The buffer is read only when the data is not null.
        Piece Output(std::string const& in_value, EncodingType in_source, EncodingType in_target, int64_t in_offset,
                     int64_t in_maxSize)
        {
            SqlData* data = m_maker.CharData(SQL_WVARCHAR, in_target);
            data->SetNull(false);
            bool const more = DAZTypeUtilities::OutputConvertedStringData(Bytes(in_value), in_value.size(), in_source,
                                                                          data, in_offset, in_maxSize);
            return Piece{data->IsNull() ? std::string() : Content(data), more, data->IsNull()};
        }

        // Declared before the maker, so the platform is there before the maker is built and is
        // removed after it.
        DataSideTest::ScopedPlatform m_platform;
        DataSideTest::TypeMaker m_maker;
    };

    /// Text with characters of one to four UTF-8 bytes, and a surrogate pair in UTF-16.
    std::string const MIXED = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xC3\xBC!";
}

TEST(DAZTypeUtilitiesHex, BytesBecomeUpperCaseDigitsAndBack)
{
    struct Case
    {
        // The zero byte needs the constructor with a length; from a plain literal the string would
        // end before it and be empty.
        std::string bytes;
        std::string hex;
    } const cases[] = {
        {"", ""},
        {"\x0A\xFF", "0AFF"},
        {std::string("\x00", 1), "00"},
        {"\x12\x34\xAB\xCD", "1234ABCD"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(c.hex, Hex(c.bytes));
    }

    // All 256 byte values, so that each pair of digits occurs once.
    std::string all;
    for (int i = 0; i < 256; ++i)
    {
        all.push_back(static_cast<char>(i));
    }
    std::string const upper = Hex(all);
    std::string lower = upper;
    for (char& c : lower)
    {
        c = static_cast<char>(tolower(c));
    }
    // BinaryToHexString writes upper case only, but reading back has to accept both.
    for (std::string const& text : {upper, lower})
    {
        std::string back(all.size(), '\0');
        DAZTypeUtilities::HexStringToBinary(text.data(), text.size(), reinterpret_cast<unsigned char*>(&back[0]));
        EXPECT_EQ(all, back);
    }
}

// Text is decoded pair by pair, and a bad character stops it with the earlier bytes already
// written. An odd length is found before anything is written: "ABC" leaves the area untouched
// although "AB" is a good pair.
TEST(DAZTypeUtilitiesHex, BadTextIsRefusedWithTheBytesBeforeItWritten)
{
    struct Case
    {
        // One literal is split after \xE9 because the escape would otherwise take the following 0
        // as a further hex digit.
        std::string text;
        std::string key;
        // The offending character as UTF-8: the byte 0xE9 is reported as the two bytes C3 A9, and
        // a zero byte as a string of length one.
        std::vector<std::string> parameters;
        std::string written; ///< the output area afterwards (3 bytes, preset to 0xEE)
    } const cases[] = {
        {"ABC", "DAZHexToBinaryConversionOddLengthError", {}, "\xEE\xEE\xEE"},
        {"0", "DAZHexToBinaryConversionOddLengthError", {}, "\xEE\xEE\xEE"},
        {"0G", "DAZHexToBinaryConversionInvalidCharacterError", {"G"}, "\xEE\xEE\xEE"},
        {"G0", "DAZHexToBinaryConversionInvalidCharacterError", {"G"}, "\xEE\xEE\xEE"},
        {"AB0 ", "DAZHexToBinaryConversionInvalidCharacterError", {" "}, "\xAB\xEE\xEE"},
        {"ABCDx1", "DAZHexToBinaryConversionInvalidCharacterError", {"x"}, "\xAB\xCD\xEE"},
        {"AB\xE9"
         "0",
         "DAZHexToBinaryConversionInvalidCharacterError",
         {"\xC3\xA9"},
         "\xAB\xEE\xEE"},
        {std::string("A\0", 2),
         "DAZHexToBinaryConversionInvalidCharacterError",
         {std::string("\0", 1)},
         "\xEE\xEE\xEE"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The preset value shows which bytes were written. For "ABCDx1" the first two become AB
        // and CD and the third keeps 0xEE.
        std::string out(3, '\xEE');
        Thrown const thrown = Catch(
            [&] {
                DAZTypeUtilities::HexStringToBinary(c.text.data(), c.text.size(),
                                                    reinterpret_cast<unsigned char*>(&out[0]));
            });
        EXPECT_EQ("DAZException", thrown.type);
        EXPECT_EQ("HY000", thrown.sqlState);
        EXPECT_EQ(DAZ_ERROR, thrown.component);
        EXPECT_EQ(c.key, thrown.key);
        EXPECT_EQ(c.parameters, thrown.parameters);
        EXPECT_EQ(c.written, out);
    }
    std::string out(1, '\xEE');
    // Empty text has an even length and no bad character, so it is accepted and writes nothing.
    DAZTypeUtilities::HexStringToBinary("", 0, reinterpret_cast<unsigned char*>(&out[0]));
    EXPECT_EQ("\xEE", out);
}

// Each call passes exactly one null pointer, and the expected output names that parameter. This
// shows that the check of that parameter, and not another one, ended the process.
TEST(DAZTypeUtilitiesHex, NullBuffersStopTheProcess)
{
    char text[2];
    unsigned char bytes[1] = {0};
    EXPECT_DEATH(DAZTypeUtilities::BinaryToHexString(nullptr, 1, text), "in_buffer");
    EXPECT_DEATH(DAZTypeUtilities::BinaryToHexString(bytes, 1, nullptr), "out_buffer");
    EXPECT_DEATH(DAZTypeUtilities::HexStringToBinary(nullptr, 2, bytes), "in_hexString");
    EXPECT_DEATH(DAZTypeUtilities::HexStringToBinary("00", 2, nullptr), "out_buffer");
}

// With equal encodings no conversion is needed, and a piece is a plain section of the value cut to
// whole code units.
TEST_F(TypeUtilitiesTest, SameEncodingPiecesEndOnCodeUnits)
{
    std::string const utf16 = Encode("abcde", ENC_UTF_16LE);
    std::string const utf32 = Encode("abc", ENC_UTF_32LE);
    struct Case
    {
        char const* name;
        std::string const& value;
        EncodingType encoding;
        int64_t offset;
        // A limit of 5 on UTF-16 is rounded down to 4 bytes, so the ten bytes of "abcde" come as
        // 4, 4 and 2. A limit of 1 gives nothing and still reports more, so a caller that loops
        // with it would not advance. In UTF-8 a code unit is one byte, and a cut inside a
        // character is allowed.
        int64_t maxSize;
        std::string bytes;
        bool more;
    } const cases[] = {
        {"first", utf16, ENC_UTF_16LE, 0, 5, utf16.substr(0, 4), true},
        {"second", utf16, ENC_UTF_16LE, 4, 5, utf16.substr(4, 4), true},
        {"last", utf16, ENC_UTF_16LE, 8, 5, utf16.substr(8), false},
        {"whole rest", utf16, ENC_UTF_16LE, 2, RETRIEVE_ALL_DATA, utf16.substr(2), false},
        {"exactly the rest", utf16, ENC_UTF_16LE, 2, 8, utf16.substr(2), false},
        {"empty rest", utf16, ENC_UTF_16LE, 10, RETRIEVE_ALL_DATA, "", false},
        {"empty rest with a size", utf16, ENC_UTF_16LE, 10, 4, "", false},
        {"below one code unit", utf16, ENC_UTF_16LE, 0, 1, "", true},
        {"nothing asked", utf16, ENC_UTF_16LE, 0, 0, "", true},
        {"UTF-32 aligned from the start", utf32, ENC_UTF_32LE, 4, 7, utf32.substr(4, 4), true},
        {"UTF-8 any byte", MIXED, ENC_UTF_8, 1, 1, MIXED.substr(1, 1), true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Piece const piece = Output(c.value, c.encoding, c.encoding, c.offset, c.maxSize);
        // An empty piece, even at the very end, is still a value and not null.
        EXPECT_FALSE(piece.null);
        EXPECT_EQ(c.bytes, piece.bytes);
        EXPECT_EQ(c.more, piece.more);
    }
}

TEST_F(TypeUtilitiesTest, NullValuesMarkTheDataNull)
{
    // 100 lies beyond the stated length of 10. A null value is answered before the offset is
    // examined, so this does not stop the process.
    for (int64_t offset : {0, 3, 100})
    {
        SqlData* data = m_maker.CharData(SQL_VARCHAR, ENC_UTF_8);
        data->SetNull(false);
        EXPECT_FALSE(DAZTypeUtilities::OutputConvertedStringData(nullptr, 10, ENC_UTF_16LE, data, offset, 4));
        EXPECT_TRUE(data->IsNull());
    }
    SqlData* data = m_maker.CharData(SQL_VARCHAR, ENC_UTF_8);
    // A default-constructed string is null, which differs from the empty text in the next test.
    kadro_wstring const null;
    EXPECT_FALSE(DAZTypeUtilities::OutputWVarCharStringData(null, data, 0, RETRIEVE_ALL_DATA));
    EXPECT_TRUE(data->IsNull());
    // Cleared again, as the call before has just set it and the next check would otherwise pass by
    // itself.
    data->SetNull(false);
    EXPECT_FALSE(DAZTypeUtilities::OutputWVarCharStringData(nullptr, data, 0, RETRIEVE_ALL_DATA));
    EXPECT_TRUE(data->IsNull());
}

TEST_F(TypeUtilitiesTest, WideStringsAreDeliveredInTheDataEncoding)
{
    struct Case
    {
        std::string text;
        EncodingType target;
    } const cases[] = {
        {"abc", ENC_UTF_8}, {"", ENC_UTF_8}, {MIXED, ENC_UTF_8}, {MIXED, ENC_UTF_16LE}, {MIXED, ENC_UTF_32LE},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.target));
        SqlData* data = m_maker.CharData(SQL_WVARCHAR, c.target);
        // Starts as null so that the call itself has to clear the mark, for the empty text as
        // well.
        data->SetNull(true);
        kadro_wstring const text(Bytes(c.text), static_cast<int>(c.text.size()), ENC_UTF_8);
        EXPECT_FALSE(DAZTypeUtilities::OutputWVarCharStringData(text, data, 0, RETRIEVE_ALL_DATA));
        EXPECT_FALSE(data->IsNull());
        EXPECT_EQ(Encode(c.text, c.target), Content(data));
    }
}

// Any offset at all gives the rest of the converted value, or a prefix of it no longer than asked;
// an offset inside a character starts with the rest of that character.
TEST_F(TypeUtilitiesTest, ConvertedPiecesAreSuffixesOfTheWholeValue)
{
    struct Pair
    {
        EncodingType source;
        EncodingType target;
        std::string text;
    } const pairs[] = {
        {ENC_UTF_16LE, ENC_UTF_8, MIXED},          {ENC_UTF_8, ENC_UTF_16LE, MIXED},
        {ENC_UTF_8, ENC_UTF_32LE, MIXED},          {ENC_UTF_32LE, ENC_UTF_16BE, MIXED},
        {ENC_UTF_16LE, ENC_LATIN1, "caf\xC3\xA9"}, {ENC_LATIN1, ENC_UTF_8, "\xC3\xA9t\xC3\xA9"},
        {ENC_UTF_16LE, ENC_UTF_8, "plain"},
    };
    for (Pair const& p : pairs)
    {
        std::string const value = Encode(p.text, p.source);
        // The reference for the pieces, converted in one go without offset or limit.
        std::string const whole = Encode(p.text, p.target);
        SCOPED_TRACE(std::to_string(p.source) + " to " + std::to_string(p.target));
        Piece const all = Output(value, p.source, p.target, 0, RETRIEVE_ALL_DATA);
        EXPECT_EQ(whole, all.bytes);
        EXPECT_FALSE(all.more);
        // Steps through single bytes, so offsets also fall inside characters and code units. The
        // last one equals the size and leaves an empty rest.
        for (size_t offset = 0; offset <= whole.size(); ++offset)
        {
            // The casts give the list one element type. 1 and 3 are smaller than some characters,
            // while 1000 is larger than any value here.
            for (int64_t maxSize : {int64_t(1), int64_t(3), int64_t(4), int64_t(7), int64_t(1000), RETRIEVE_ALL_DATA})
            {
                SCOPED_TRACE("offset " + std::to_string(offset) + " size " + std::to_string(maxSize));
                Piece const piece = Output(value, p.source, p.target, static_cast<int64_t>(offset), maxSize);
                std::string const rest = whole.substr(offset);
                // The piece must be a prefix of the rest. A piece longer than the rest fails too,
                // since substr then returns only the rest.
                EXPECT_EQ(rest.substr(0, piece.bytes.size()), piece.bytes);
                if (RETRIEVE_ALL_DATA != maxSize)
                {
                    EXPECT_LE(piece.bytes.size(), static_cast<size_t>(maxSize));
                }
                // More must be reported exactly when bytes are left over, also when the piece came
                // out shorter than the limit.
                EXPECT_EQ(piece.bytes.size() < rest.size(), piece.more);
                // Smaller limits may give less than asked, as a piece stops before a character
                // that does not fit. With no limit or a very large one there is no such reason,
                // and the whole rest is due.
                if ((RETRIEVE_ALL_DATA == maxSize) || (1000 == maxSize))
                {
                    EXPECT_EQ(rest, piece.bytes);
                }
            }
        }
    }
}

// The running offset of the caller walks the value piece by piece; the pieces make the whole.
TEST_F(TypeUtilitiesTest, PiecesReassembleTheWholeValue)
{
    EncodingType const encodings[] = {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE};
    for (EncodingType source : encodings)
    {
        for (EncodingType target : encodings)
        {
            std::string const value = Encode(MIXED, source);
            std::string const whole = Encode(MIXED, target);
            // Starts at 4 because the longest character takes four bytes in all these encodings.
            // Any smaller limit could meet a character that does not fit and stand still.
            for (int64_t maxSize : {4, 5, 6, 9, 64})
            {
                SCOPED_TRACE(std::to_string(source) + " to " + std::to_string(target) + " by " +
                             std::to_string(maxSize));
                std::string joined;
                bool more = true;
                // The cap ends a delivery that goes on without finishing. The text has seven
                // characters and at most 28 bytes, so a correct run stays far below 64 calls.
                for (int calls = 0; more && calls < 64; ++calls)
                {
                    // The offset counts bytes delivered so far, not bytes requested. Adding
                    // maxSize instead would skip what a short piece left out.
                    Piece const piece = Output(value, source, target, static_cast<int64_t>(joined.size()), maxSize);
                    ASSERT_FALSE(piece.bytes.empty() && piece.more) << "no progress at " << joined.size();
                    joined += piece.bytes;
                    more = piece.more;
                }
                EXPECT_FALSE(more);
                EXPECT_EQ(whole, joined);
            }
        }
    }
}

TEST_F(TypeUtilitiesTest, ThreeTwoByteCharactersInPiecesOfThree)
{
    std::string const value = Encode("\xC3\xA9\xC3\xA0\xC3\xBC", ENC_UTF_16LE);
    // The text is six bytes in UTF-8. The second character would end at byte 4, past the limit of
    // 3, so only the first two bytes are delivered.
    Piece const first = Output(value, ENC_UTF_16LE, ENC_UTF_8, 0, 3);
    EXPECT_EQ("\xC3\xA9", first.bytes);
    EXPECT_TRUE(first.more);
    // A caller that counted three bytes starts inside the second character.
    Piece const second = Output(value, ENC_UTF_16LE, ENC_UTF_8, 3, 3);
    EXPECT_EQ("\xA0\xC3\xBC", second.bytes);
    EXPECT_FALSE(second.more);
    // The rest of a character is cut to the size asked, never more.
    Piece const cut = Output(Encode("\xF0\x9F\x98\x80", ENC_UTF_16LE), ENC_UTF_16LE, ENC_UTF_8, 1, 2);
    EXPECT_EQ("\x9F\x98", cut.bytes);
    EXPECT_TRUE(cut.more);
}

// The offset may exceed the converted length as long as it stays within the upper bound of that
// length. The real length is known only after converting, so a caller that counted too far gets an
// empty last piece and not a stopped process.
TEST_F(TypeUtilitiesTest, OffsetsAtOrPastTheConvertedEndGiveAnEmptyLastPiece)
{
    std::string const value = Encode("abc", ENC_UTF_16LE); // converted: 3 bytes, bound 12
    for (int64_t offset : {3, 4, 11, 12})
    {
        SCOPED_TRACE(offset);
        Piece const piece = Output(value, ENC_UTF_16LE, ENC_UTF_8, offset, 5);
        EXPECT_EQ("", piece.bytes);
        EXPECT_FALSE(piece.more);
        EXPECT_FALSE(piece.null);
    }
}

// Values past 4 GiB: the sizes are 64-bit, so a long rest is neither cut short nor wrapped.
TEST_F(TypeUtilitiesTest, ValuesBeyondFourGibibytesAreSizedIn64Bits)
{
    // Cut to 32 bits this length would be 10, which is fewer than the 16 bytes asked for first.
    uint64_t const length = (1ULL << 32) + 10;
    // An anonymous mapping reads as zeros, and without reserved swap and with reading only, its
    // size is address space far more than memory.
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(MAP_FAILED, mapped);
    unsigned char const* zeros = static_cast<unsigned char const*>(mapped);

    SqlData* same = m_maker.CharData(SQL_VARCHAR, ENC_UTF_8);
    EXPECT_TRUE(DAZTypeUtilities::OutputConvertedStringData(zeros, length, ENC_UTF_8, same, 0, 16));
    EXPECT_EQ(std::string(16, '\0'), Content(same));
    // The offset is 2^32, which would become 0 in 32 bits. The rest is then the last ten bytes.
    EXPECT_FALSE(DAZTypeUtilities::OutputConvertedStringData(zeros, length, ENC_UTF_8, same,
                                                             static_cast<int64_t>(length - 10), RETRIEVE_ALL_DATA));
    EXPECT_EQ(std::string(10, '\0'), Content(same));

    // 2^31 + 5 UTF-16 code units: their UTF-8 bound (x4) wraps to 20 in 32 bits.
    SqlData* converted = m_maker.CharData(SQL_VARCHAR, ENC_UTF_8);
    // The 100 bytes asked for exceed the wrapped bound of 20, so a 32-bit calculation would show
    // as a shorter piece.
    EXPECT_TRUE(DAZTypeUtilities::OutputConvertedStringData(zeros, length, ENC_UTF_16LE, converted, 0, 100));
    EXPECT_EQ(std::string(100, '\0'), Content(converted));
    munmap(mapped, length);
}

// Each call breaks one precondition, and the text expected in the output is the condition that
// failed. The texts are regular expressions, which is why the parentheses of the cast are escaped.
TEST_F(TypeUtilitiesTest, BrokenCallersStopTheProcess)
{
    std::string const value = Encode("abc", ENC_UTF_16LE);
    SqlData* utf8 = m_maker.CharData(SQL_VARCHAR, ENC_UTF_8);
    SqlData* utf16 = m_maker.CharData(SQL_WVARCHAR, ENC_UTF_16LE);
    SqlData* integer = m_maker.Data(m_maker.Metadata(SQL_INTEGER));
    EXPECT_DEATH(DAZTypeUtilities::OutputConvertedStringData(Bytes(value), 6, ENC_UTF_16LE, utf8, -1, 4),
                 "0 <= in_offset");
    // A negative size is accepted only if it is RETRIEVE_ALL_DATA, which -2 is not.
    EXPECT_DEATH(DAZTypeUtilities::OutputConvertedStringData(Bytes(value), 6, ENC_UTF_16LE, utf8, 0, -2),
                 "RETRIEVE_ALL_DATA == in_maxSize");
    EXPECT_DEATH(DAZTypeUtilities::OutputConvertedStringData(Bytes(value), 6, ENC_UTF_16LE, nullptr, 0, 4),
                 "nullptr != io_data");
    EXPECT_DEATH(DAZTypeUtilities::OutputConvertedStringData(Bytes(value), 6, ENC_UTF_16LE, integer, 0, 4),
                 "IsAnyCharacterType");
    // Source and target encodings are equal here, so the limit is the source length: 6 is the last
    // valid offset and 7 the first refused.
    EXPECT_DEATH(DAZTypeUtilities::OutputConvertedStringData(Bytes(value), 6, ENC_UTF_16LE, utf16, 7, 4),
                 "in_offset <= static_cast<kadro_signed_native>\\(in_length\\)");
    // With a conversion the limit is the upper bound, 12 bytes for this value. The test above
    // accepts 12, so 13 is the first offset refused.
    EXPECT_DEATH(DAZTypeUtilities::OutputConvertedStringData(Bytes(value), 6, ENC_UTF_16LE, utf8, 13, 4),
                 "in_offset <= lengthUpperBound");

    SqlTypeMetadata* attachedType = m_maker.Metadata(SQL_VARCHAR);
    // Set before the data is created from this type. Delivery is refused for a buffer the data
    // does not own.
    attachedType->SetBufferOwnership(TDW_BUFFER_ATTACHED);
    SqlData* attached = m_maker.Data(attachedType);
    EXPECT_DEATH(DAZTypeUtilities::OutputConvertedStringData(Bytes(value), 6, ENC_UTF_16LE, attached, 0, 4),
                 "TDW_BUFFER_OWNED");
    // A null value does not excuse missing data, since there would be nothing to mark as null.
    EXPECT_DEATH(DAZTypeUtilities::OutputWVarCharStringData(nullptr, nullptr, 0, 4), "nullptr != io_data");
}
