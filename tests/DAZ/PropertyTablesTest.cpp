// Every property table against its golden file, written by hand, key by key: the
// kind and default of every key, and the ODBC attributes and information types that lead to it.

#include "FakeStoreFixture.h"

#include "DAZ/DAZConnProperties.h"
#include "DAZ/DAZConnection.h"
#include "DAZ/DAZDriverProperties.h"
#include "DAZ/DAZEnvProperties.h"
#include "DAZ/DAZStmtProperties.h"
#include "Support/AttributeData.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    /// One line of a golden file.
    struct GoldenRow
    {
        // Cast to the property key type of whichever table is being tested.
        int32_t key = 0;
        // Stays empty unless the file is read with names.
        std::string name;
        // Either one of the words KindName gives, or "none" for a key that has no property and
        // whose lookup must throw.
        std::string kind;
        /// The text between the quotes for text values, else the number or the marker word.
        std::string value;
        // The name=value words that follow the default, by the part before the equals sign: "attr"
        // and "info" hold one number, "limits" holds two joined by a comma.
        std::map<std::string, std::string> extras;
        // Set by the bare word "listed", which only the statement test looks at.
        bool listed = false;
    };

    // Keeps the rows in file order, which callers depend on: the connection test matches each
    // row's position to its key, and the statement test compares the order of the listed keys. The
    // caller must know whether the file has a name column, because a line does not say so itself.
    std::vector<GoldenRow> ReadGolden(std::string const& in_file, bool in_withNames)
    {
        std::ifstream in(std::string(KADRO_DAZ_GOLDEN_DIR) + "/" + in_file);
        // A file that cannot be opened is recorded as a failure but still returns, with no rows.
        // The row count each test asserts then stops it before an empty loop can pass for a full
        // check.
        EXPECT_TRUE(in.good()) << in_file;
        std::vector<GoldenRow> rows;
        for (std::string line; std::getline(in, line);)
        {
            if (line.empty() || ('#' == line[0]))
                continue;
            GoldenRow row;
            std::string rest = line;
            // Quoted text may hold spaces, so it is lifted out before the line is split into
            // words. For example, 5 wstring "a b" info=17 gives the value a b and leaves 5 wstring
            // <text> info=17. The cut runs from the first quote to the last, so quotes inside the
            // text survive.
            size_t const firstQuote = rest.find('"');
            if (std::string::npos != firstQuote)
            {
                size_t const lastQuote = rest.rfind('"');
                row.value = rest.substr(firstQuote + 1, lastQuote - firstQuote - 1);
                rest = rest.substr(0, firstQuote) + "<text>" + rest.substr(lastQuote + 1);
            }
            std::istringstream words(rest);
            words >> row.key;
            if (in_withNames)
                words >> row.name;
            words >> row.kind;
            // A "none" row has no default, so its next word is already an extra. Reading a value
            // here would swallow it.
            if ("none" != row.kind)
            {
                std::string value;
                words >> value;
                // The placeholder means that the value was already taken from between the quotes
                // and must not be overwritten.
                if ("<text>" != value)
                    row.value = value;
            }
            for (std::string word; words >> word;)
            {
                // For info=17 this stores "17" under "info". A word without an equals sign is
                // stored under itself with itself as value, since npos + 1 wraps round to 0.
                size_t const equals = word.find('=');
                if ("listed" == word)
                    row.listed = true;
                else
                    row.extras[word.substr(0, equals)] = word.substr(equals + 1);
            }
            rows.push_back(row);
        }
        return rows;
    }

    // These words must match the kind column of the golden files exactly. The native-width
    // integers are written there as 64-bit kinds.
    char const* KindName(AttributeType in_type)
    {
        switch (in_type)
        {
        case ATTR_WSTRING:
            return "wstring";
        case ATTR_INT16:
            return "int16";
        case ATTR_UINT16:
            return "uint16";
        case ATTR_INT32:
            return "int32";
        case ATTR_UINT32:
            return "uint32";
        case ATTR_UINT_NATIVE:
            return "uint64";
        case ATTR_INT_NATIVE:
            return "int64";
        case ATTR_POINTER:
            return "pointer";
        }
        return "?";
    }

    /// The value as the golden files write it.
    std::string ValueText(AttributeData const& in_value)
    {
        // Signed native integers and pointers have no case here and come out as "?", so a row of
        // either kind cannot be checked by its number until a case is added.
        switch (in_value.GetType())
        {
        case ATTR_WSTRING:
            return N(*in_value.GetWStringValue());
        case ATTR_INT16:
            return std::to_string(in_value.GetInt16Value());
        case ATTR_UINT16:
            return std::to_string(in_value.GetUInt16Value());
        case ATTR_INT32:
            return std::to_string(in_value.GetInt32Value());
        case ATTR_UINT32:
            return std::to_string(in_value.GetUInt32Value());
        case ATTR_UINT_NATIVE:
            return std::to_string(in_value.GetUIntNativeValue());
        default:
            return "?";
        }
    }

    /// The golden value with its markers replaced by what they stand for.
    std::string Expected(GoldenRow const& in_row, std::map<std::string, std::string> const& in_markers)
    {
        // Only a value that equals a marker as a whole is replaced: driver-version becomes
        // 10.01.1165, while a plain 0 stays 0. A row does not remember whether its value was
        // quoted, so quoted text spelled like a marker is replaced too.
        std::map<std::string, std::string>::const_iterator marker = in_markers.find(in_row.value);
        return (in_markers.end() == marker) ? in_row.value : marker->second;
    }

    class PropertyTablesTest : public FakeStoreTest
    {
    protected:
        // The encoding and the collation are asked of the library at run time, so the golden file
        // can name them without fixing one value for them.
        std::map<std::string, std::string> Markers()
        {
            kadro_wstring collation;
            DAZConnection::FindDefaultCollationSeq(collation);
            return {{"app-encoding", std::to_string(static_cast<int>(kadro_wstring::s_appCharEncoding))},
                    {"collation-seq", N(collation)},
                    {"driver-name", ""},
                    {"driver-version", "10.01.1165"}};
        }
    };
}

TEST_F(PropertyTablesTest, EveryDriverPropertyHasItsKindAndDefault)
{
    // A base driver, not the fake one, which sets some keys itself.
    class BaseDriver : public DAZDriver
    {
    public:
        // Never called by this test, which only reads properties.
        IEnvironment* CreateEnvironment() override { return nullptr; }
    };
    BaseDriver driver;
    std::vector<GoldenRow> const golden = ReadGolden("driver_properties.txt", false);
    ASSERT_EQ(40u, golden.size());
    std::map<int32_t, int32_t> infoTypes;
    for (GoldenRow const& row : golden)
    {
        SCOPED_TRACE(row.key);
        AttributeData* value = driver.GetProperty(static_cast<DAZDriverPropertyKey>(row.key));
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(row.kind, KindName(value->GetType()));
        EXPECT_EQ(Expected(row, Markers()), ValueText(*value));
        // Turns the table round, from information type to key, for the sweep at the end of the
        // test.
        if (row.extras.count("info"))
            infoTypes[std::stoi(row.extras.at("info"))] = row.key;
    }
    // These keys must throw rather than return null, with the key number as the message's only
    // parameter.
    for (int32_t key : {0, 41, 100})
    {
        SCOPED_TRACE(key);
        ExpectThrows([&] { driver.GetProperty(static_cast<DAZDriverPropertyKey>(key)); }, "DAZDriverPropNotFound",
                     "HY000", {std::to_string(key)});
    }

    // Every information type of the table leads to its key, and no other type leads anywhere.
    DAZDriverProperties const& properties = DAZDriverProperties::GetInstance();
    // The range starts below zero and covers numbers between the mapped ones, so a stray mapping
    // within it is caught as well as a lost one.
    for (int32_t infoType = -1; infoType <= 10100; ++infoType)
    {
        // The -7 is a sentinel: a lookup that finds nothing must return false and leave the key as
        // it was.
        DAZDriverPropertyKey key = static_cast<DAZDriverPropertyKey>(-7);
        bool const mapped = properties.MapDriverInfoKeyToDAZDriverPropKey(infoType, key);
        std::map<int32_t, int32_t>::const_iterator expected = infoTypes.find(infoType);
        // This has to be an assertion that stops the test. If a type were mapped without a golden
        // row, the next line would dereference the end iterator.
        ASSERT_EQ(infoTypes.end() != expected, mapped) << infoType;
        EXPECT_EQ(mapped ? expected->second : -7, static_cast<int32_t>(key)) << infoType;
    }
}

TEST_F(PropertyTablesTest, EveryEnvironmentPropertyHasItsKindAndDefault)
{
    std::vector<GoldenRow> const golden = ReadGolden("environment_properties.txt", false);
    ASSERT_EQ(6u, golden.size());
    std::map<int32_t, int32_t> attributes;
    std::map<int32_t, int32_t> infoTypes;
    for (GoldenRow const& row : golden)
    {
        SCOPED_TRACE(row.key);
        DAZEnvPropertyKey const key = static_cast<DAZEnvPropertyKey>(row.key);
        // Such a key must throw when asked for. The row is left before its extras are read, so an
        // attr or info on it would not be collected here, unlike in the connection test.
        if ("none" == row.kind)
        {
            ExpectThrows([&] { m_environment->GetProperty(key); }, "DAZEnvPropNotFound", "HY000",
                         {std::to_string(row.key)});
            continue;
        }
        AttributeData* value = m_environment->GetProperty(key);
        EXPECT_EQ(row.kind, KindName(value->GetType()));
        // Compared as written: markers are not resolved for this table.
        EXPECT_EQ(row.value, ValueText(*value));
        if (row.extras.count("attr"))
            attributes[std::stoi(row.extras.at("attr"))] = row.key;
        if (row.extras.count("info"))
            infoTypes[std::stoi(row.extras.at("info"))] = row.key;
    }
    DAZEnvProperties const& properties = DAZEnvProperties::GetInstance();
    for (int32_t number = -1; number <= 10100; ++number)
    {
        DAZEnvPropertyKey key = static_cast<DAZEnvPropertyKey>(-7);
        EXPECT_EQ(0 != attributes.count(number), properties.MapEnvAttrKeyToDAZEnvPropKey(number, key)) << number;
        // The count is checked first because operator[] on a missing number would insert it with
        // key 0.
        EXPECT_EQ(attributes.count(number) ? attributes[number] : -7, static_cast<int32_t>(key)) << number;
        // The attribute lookup may have set the key, so the sentinel is put back before the
        // information type is tried.
        key = static_cast<DAZEnvPropertyKey>(-7);
        EXPECT_EQ(0 != infoTypes.count(number), properties.MapEnvInfoKeyToDAZEnvPropKey(number, key)) << number;
        EXPECT_EQ(infoTypes.count(number) ? infoTypes[number] : -7, static_cast<int32_t>(key)) << number;
    }
}

TEST_F(PropertyTablesTest, EveryConnectionPropertyHasItsNameKindDefaultAttributeAndInformationType)
{
    std::vector<GoldenRow> const golden = ReadGolden("connection_properties.txt", true);
    ASSERT_EQ(179u, golden.size());
    std::map<std::string, std::string> const markers = Markers();
    std::map<int32_t, int32_t> attributes;
    std::map<int32_t, int32_t> infoTypes;
    std::map<DAZConnPropertyKey, AttributeData*> clones;
    m_connection->ClonePropertyMap(clones);
    // One fewer than the golden rows, because a key without a property has nothing to clone.
    EXPECT_EQ(178u, clones.size());
    // The map holds bare pointers to copies that belong to the caller.
    for (std::map<DAZConnPropertyKey, AttributeData*>::iterator it = clones.begin(); it != clones.end(); ++it)
        delete it->second;

    for (size_t i = 0; i < golden.size(); ++i)
    {
        GoldenRow const& row = golden[i];
        SCOPED_TRACE(row.name);
        // Keys must run from 0 without gaps and in order, so a row that is missing, doubled or
        // moved stops the test at that place.
        ASSERT_EQ(static_cast<int32_t>(i), row.key);
        DAZConnPropertyKey const key = static_cast<DAZConnPropertyKey>(row.key);
        EXPECT_EQ(row.name, N(DAZConnProperties::GetPropertyName(key)));
        // Both extras are collected before the "none" check, so a key without a property can still
        // be the target of an attribute or information type.
        if (row.extras.count("attr"))
            attributes[std::stoi(row.extras.at("attr"))] = row.key;
        if (row.extras.count("info"))
            infoTypes[std::stoi(row.extras.at("info"))] = row.key;
        if ("none" == row.kind)
        {
            // The message parameter here is the property's name, where the other tables give the
            // key number.
            ExpectThrows([&] { m_connection->GetProperty(key); }, "DAZConnPropNotFound", "HY000", {row.name});
            continue;
        }
        AttributeData* value = m_connection->GetProperty(key);
        EXPECT_EQ(row.kind, KindName(value->GetType()));
        EXPECT_EQ(Expected(row, markers), ValueText(*value));
    }
    // The maps are keyed by number, so two rows claiming the same attribute or information type
    // would collapse into one entry and make these sizes fall short.
    EXPECT_EQ(15u, attributes.size());
    EXPECT_EQ(155u, infoTypes.size());

    for (int32_t number = -1; number <= 10100; ++number)
    {
        DAZConnPropertyKey key = static_cast<DAZConnPropertyKey>(-7);
        EXPECT_EQ(0 != attributes.count(number), DAZConnProperties::MapConnAttrKeyToDAZConnPropKey(number, key))
            << number;
        EXPECT_EQ(attributes.count(number) ? attributes[number] : -7, static_cast<int32_t>(key)) << number;
        key = static_cast<DAZConnPropertyKey>(-7);
        EXPECT_EQ(0 != infoTypes.count(number), DAZConnProperties::MapConnInfoKeyToDAZConnPropKey(number, key))
            << number;
        EXPECT_EQ(infoTypes.count(number) ? infoTypes[number] : -7, static_cast<int32_t>(key)) << number;
    }
}

TEST_F(PropertyTablesTest, EveryStatementPropertyHasItsNameKindDefaultAttributeAndLimits)
{
    std::vector<GoldenRow> const golden = ReadGolden("statement_properties.txt", true);
    ASSERT_EQ(16u, golden.size());
    DAZStmtProperties::PropertyMap const& defaults = DAZStmtProperties::GetDefaultStatementProperties();
    EXPECT_EQ(15u, defaults.size());
    std::map<int32_t, int32_t> attributes;
    std::vector<DAZStmtPropertyKey> listed;
    for (GoldenRow const& row : golden)
    {
        SCOPED_TRACE(row.name);
        DAZStmtPropertyKey const key = static_cast<DAZStmtPropertyKey>(row.key);
        EXPECT_EQ(row.name, N(DAZStmtProperties::GetPropertyName(key)));
        if (row.listed)
            listed.push_back(key);
        if (row.extras.count("attr"))
            attributes[std::stoi(row.extras.at("attr"))] = row.key;

        // The limits are compared only when the lookup reports some. The golden text puts the
        // maximum's key first: limits=3,4 would mean m_maxKey 3 and m_minKey 4.
        DAZStmtPropertyLimitKeys limits{DAZ_STMT_ALL, DAZ_STMT_ALL};
        bool const hasLimits = DAZStmtProperties::MapDAZStmtPropKeyToDAZStmtPropLimitations(key, limits);
        EXPECT_EQ(0 != row.extras.count("limits"), hasLimits);
        if (hasLimits)
        {
            EXPECT_EQ(row.extras.at("limits"), std::to_string(limits.m_maxKey) + "," + std::to_string(limits.m_minKey));
        }

        if ("none" == row.kind)
        {
            // The key must be missing from the shared defaults as well as refused by the
            // statement.
            EXPECT_EQ(0u, defaults.count(key));
            ExpectThrows([&] { m_statement->GetProperty(key); }, "DAZStmtPropNotFound", "HY000",
                         {std::to_string(row.key)});
            continue;
        }
        // The same row is held against the shared default and against the fixture's statement, so
        // a statement that starts with a different value fails too.
        for (AttributeData const* value : {defaults.find(key)->second, m_statement->GetProperty(key)})
        {
            EXPECT_EQ(row.kind, KindName(value->GetType()));
            EXPECT_EQ(row.value, ValueText(*value));
        }
    }
    // Comparing vectors checks the order as well as the members, so the list must follow the order
    // of the golden file.
    EXPECT_EQ(listed, DAZStmtProperties::GetPropertyList());
    for (int32_t number = -1; number <= 10100; ++number)
    {
        DAZStmtPropertyKey key = static_cast<DAZStmtPropertyKey>(-7);
        EXPECT_EQ(0 != attributes.count(number), DAZStmtProperties::MapStmtAttrKeyToDAZStmtPropKey(number, key))
            << number;
        EXPECT_EQ(attributes.count(number) ? attributes[number] : -7, static_cast<int32_t>(key)) << number;
    }
}
