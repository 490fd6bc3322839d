/*
 * Checks that the binary collation strips trailing blanks and then compares or hashes the
 * remaining bytes. The collation works as a factory: it makes a collator or a hasher for one
 * encoding, which decides how many bytes a blank takes. Both must trim alike, because strings that
 * compare equal have to hash equal. DAZBinaryHasher is tested apart, as it hashes trailing blanks
 * too. The last test pins the numbers and names in the table of extended collation types.
 */
#include "DAZ/DAZBinaryCollation.h"
#include "DAZ/DAZBinaryHasher.h"
#include "DAZ/DAZExtCollationTypeTable.h"

#include "DAZTestSupport.h"
#include "Support/SharedPtr.h"
#include "Support/TypedDataWrapper/MurmurHashUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DAZTest::N;

namespace
{
    // Points into the string, so it is valid as long as the string is. A temporary, as in
    // Bytes("ab"), lives until the end of the full expression, which covers the call it is passed
    // to.
    unsigned char const* Bytes(std::string const& in_text)
    {
        return reinterpret_cast<unsigned char const*>(in_text.data());
    }

    // Counts bytes, not characters: "a" in UTF-16 has length 2. Embedded zero bytes count as well.
    uint32_t Length(std::string const& in_text)
    {
        return static_cast<uint32_t>(in_text.size());
    }

    // Reduces a comparison result to -1, 0 or 1; for -5 it is 0 - 1 = -1.
    int Sign(int in_value)
    {
        return (in_value > 0) - (in_value < 0);
    }

    /// Another kind of collation, for the equality check.
    class OtherCollation : public DAZBinaryCollation
    {
    public:
        // Name and comparison are inherited; the type ID is what sets this collation apart.
        OtherCollation() : m_id("11111111-2222-3333-4444-555555555555", true) {}
        TDWGuid const& GetTypeID() const override { return m_id; }

    private:
        // A member because GetTypeID returns a reference, which must stay valid as long as the
        // collation does.
        TDWGuid m_id;
    };
}

TEST(DAZBinaryCollation, ComparesTrimmedBytes)
{
    // Bytes compare as unsigned: "\xC3\xA9" sorts after "z" since 0xC3 is above 0x7A, which signed
    // chars would reverse. Inner and leading blanks count, so "a b" sorts before "ab" (0x20 below
    // 0x62). In the five-byte UTF-16 case the stray last byte is ignored and the whole blank
    // before it is still trimmed.
    struct Case
    {
        EncodingType encoding;
        std::string left;
        std::string right;
        int expected; ///< sign, or exactly -1/1 where marked below
        // Set where the very number is pinned, such as -1 for "a" against "ab". Otherwise just the
        // sign is promised.
        bool exact;
    } const cases[] = {
        {ENC_UTF_8, "", "", 0, true},
        {ENC_UTF_8, "", "a", -1, false},
        {ENC_UTF_8, "", " \t ", 0, true},
        {ENC_UTF_8, "ab", "ab   ", 0, true},
        {ENC_UTF_8, "ab\t", "ab ", 0, true},
        {ENC_UTF_8, "a b", "ab", -1, false},
        {ENC_UTF_8, "a", "ab", -1, true},
        {ENC_UTF_8, "ab", "a", 1, true},
        {ENC_UTF_8, "abc", "abd", -1, false},
        {ENC_UTF_8, "B", "a", -1, false},
        {ENC_UTF_8, "\xC3\xA9", "z", 1, false},
        {ENC_UTF_8, " a", "a", -1, false},
        {ENC_UTF_16LE, std::string("a\0 \0", 4), std::string("a\0", 2), 0, true},
        {ENC_UTF_16LE, std::string("a\0 \0x", 5), std::string("a\0", 2), 0, true},
        {ENC_UTF_16LE, std::string("a\0\t\0", 4), std::string("a\0 \0 \0", 6), 0, true},
        {ENC_UTF_16LE, std::string("a\0", 2), std::string("a\0b\0", 4), -1, true},
        {ENC_UTF_16BE, std::string("\0a\0 ", 4), std::string("\0a", 2), 0, true},
        {ENC_UTF_32LE, std::string("a\0\0\0 \0\0\0", 8), std::string("a\0\0\0", 4), 0, true},
        {ENC_LATIN1, "caf\xE9  ", "caf\xE9", 0, true},
    };
    DAZBinaryCollation collation;
    for (Case const& c : cases)
    {
        SCOPED_TRACE("'" + c.left + "' vs '" + c.right + "' in " + std::to_string(c.encoding));
        // The encoding is fixed when the collator is made, so each case needs its own.
        AutoPtr<ICollator> collator = collation.CreateCollator(c.encoding);
        int const result = collator->Compare(Bytes(c.left), Length(c.left), Bytes(c.right), Length(c.right));
        if (c.exact)
            EXPECT_EQ(c.expected, result);
        else
            EXPECT_EQ(c.expected, Sign(result));
        // Swapping the operands must flip the sign and leave 0 as it is; sorting relies on this.
        int const reverse = collator->Compare(Bytes(c.right), Length(c.right), Bytes(c.left), Length(c.left));
        EXPECT_EQ(-Sign(result), Sign(reverse));
    }
}

TEST(DAZBinaryCollation, NameTypeAndEquality)
{
    SharedPtr<ICollation> first(new DAZBinaryCollation());
    // A second object of the same class must count as equal, so equality cannot rest on the
    // address.
    SharedPtr<ICollation> second(new DAZBinaryCollation());
    SharedPtr<ICollation> other(new OtherCollation());
    EXPECT_EQ("BINARY", N(first->GetCollationName()));
    // 36 characters of a GUID with its dashes, plus the terminating zero.
    char id[37];
    first->GetTypeID().ToCharArray(id, true);
    EXPECT_STREQ("2AD49772-9E07-4671-8B5E-957A00EA36C7", id);
    EXPECT_TRUE(first->IsEqual(*second));
    EXPECT_FALSE(first->IsEqual(*other));
}

TEST(DAZBinaryCollation, TheHasherTrimsAsTheCollatorDoes)
{
    DAZBinaryCollation collation;
    struct Case
    {
        EncodingType encoding;
        std::string value;
        // The value with trailing blanks added. The value itself must not end in a blank, because
        // it is also hashed untrimmed with MurmurHashUtility below.
        std::string same;
    } const cases[] = {
        {ENC_UTF_8, "ab", "ab  "},
        {ENC_UTF_8, "ab", "ab\t \t"},
        {ENC_UTF_8, "", "   "},
        {ENC_UTF_16LE, std::string("a\0", 2), std::string("a\0 \0", 4)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value);
        AutoPtr<IHasher> hasher = collation.CreateHasher(c.encoding);
        for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu})
        {
            // Set once for two Hash calls: the second can match only if the first leaves the seed
            // alone.
            hasher->Seed(seed);
            uint32_t const hash = hasher->Hash(Bytes(c.value), Length(c.value));
            EXPECT_EQ(hash, hasher->Hash(Bytes(c.same), Length(c.same)));
            EXPECT_EQ(MurmurHashUtility::Hash(Bytes(c.value), Length(c.value), seed), hash);
        }
    }
    AutoPtr<IHasher> hasher = collation.CreateHasher(ENC_UTF_8);
    // Trimming stops at the last character that is not blank, so the space inside "ab c" and what
    // follows it stay in the hash.
    EXPECT_NE(hasher->Hash(Bytes("ab"), 2), hasher->Hash(Bytes("ab c"), 4));
}

TEST(DAZBinaryHasher, HashesExactlyTheBytesGiven)
{
    DAZBinaryHasher hasher;
    std::string const text = "ab  ";
    // No Seed call has been made yet, so a new hasher starts at 0.
    EXPECT_EQ(MurmurHashUtility::Hash(Bytes(text), 4, 0), hasher.Hash(Bytes(text), 4));
    // The two trailing spaces change the hash: nothing is trimmed here.
    EXPECT_NE(hasher.Hash(Bytes(text), 4), hasher.Hash(Bytes(text), 2));
    hasher.Seed(99);
    // A null pointer gives back the seed itself.
    EXPECT_EQ(99u, hasher.Hash(nullptr, 0));
    EXPECT_EQ(MurmurHashUtility::Hash(Bytes(text), 4, 99), hasher.Hash(Bytes(text), 4));
}

TEST(DAZBinaryCollation, InternalChecks)
{
    DAZBinaryCollation collation;
    EXPECT_DEATH(collation.CreateHasher(ENC_INVALID), "in_encoding != ENC_INVALID");
    AutoPtr<ICollator> collator = collation.CreateCollator(ENC_UTF_8);
    // A null pointer stops the process even with length 0, so an empty string has to be passed as
    // a valid pointer, as std::string::data() gives. EXPECT_DEATH runs the call in a child process
    // and matches the text it prints.
    EXPECT_DEATH(collator->Compare(nullptr, 0, Bytes("a"), 1), "in_string1");
    EXPECT_DEATH(collator->Compare(Bytes("a"), 1, nullptr, 0), "in_string2");
}

TEST(DAZExtCollationTypeTable, NumbersTheSeventeenTypes)
{
    char const* const names[] = {"standard", "big5han", "dictionary", "direct",   "gb2312han", "phonebook",
                                 "phonetic", "pinyin",  "reformed",   "search",   "stroke",    "traditional",
                                 "unihan",   "compat",  "eor",        "searchjl", "zhuyin"};
    // The table's own count bounds the loop and also indexes names, so a new entry in the table
    // needs one here too.
    for (int i = 0; i < DAZExtCollationTypeTable::ENTRY_COUNT; ++i)
    {
        // The number equals the position, so an entry can be found by indexing with its number.
        EXPECT_EQ(i, DAZExtCollationTypeTable::s_lookupTable[i].number);
        EXPECT_STREQ(names[i], DAZExtCollationTypeTable::s_lookupTable[i].name);
    }
}
