// The settings reference (docs/settings.md) against the code: every key the driver reads has a
// row, the keys the connection masks in its log are the ones the reference calls masked, the
// file and variable names it quotes are the ones the driver computes, and the words that make a
// key a secret's, there and in SECURITY.md, are the ones the rule reads.

#include "DriverTestSupport.h"

#include "Core/ZEVConnectionKeys.h"
#include "DriverSupport/DSProductHelper.h"
#include "Product/ZEVProductUtils.h"
#include "Support/ConnectionSetting.h"
#include "Support/SensitiveKeys.h"

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <map>
#include <set>
#include <sstream>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    std::string Lower(std::string in_text)
    {
        std::transform(in_text.begin(), in_text.end(), in_text.begin(),
                       [](unsigned char in_c) { return static_cast<char>(std::tolower(in_c)); });
        return in_text;
    }

    std::string Narrow(wchar_t const* in_key)
    {
        return std::string(in_key, in_key + std::wcslen(in_key));
    }

    /// The keys of the reference's table rows (lower case, since keys are read without regard to
    /// case): every `name` in a row's first cell, and whether that cell says "(masked)".
    struct Reference
    {
        std::map<std::string, bool> keys;
        std::string text;

        Reference()
        {
            text = DSTest::ReadFile(KADRO_SETTINGS_REFERENCE);
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line))
            {
                if ((line.size() < 2) || ('|' != line[0]))
                {
                    continue;
                }
                size_t const end = line.find('|', 1);
                std::string const cell = line.substr(1, (std::string::npos == end) ? std::string::npos : end - 1);
                bool const masked = std::string::npos != cell.find("(masked)");
                for (size_t open = cell.find('`'); std::string::npos != open; open = cell.find('`', open))
                {
                    size_t const close = cell.find('`', open + 1);
                    if (std::string::npos == close)
                    {
                        break;
                    }
                    keys[Lower(cell.substr(open + 1, close - open - 1))] = masked;
                    open = close + 1;
                }
            }
        }

        bool HasRow(std::string const& in_key) const { return keys.count(Lower(in_key)) > 0; }
        bool IsMasked(std::string const& in_key) const
        {
            auto const found = keys.find(Lower(in_key));
            return (keys.end() != found) && found->second;
        }
    };

    /// Every connection key of the table with its aliases, each once whatever its case.
    std::vector<std::string> ConnectionKeys()
    {
        std::vector<std::string> keys;
        std::set<std::string> seen;
        auto add = [&](wchar_t const* in_key)
        {
            if ((nullptr != in_key) && seen.insert(Lower(Narrow(in_key))).second)
            {
                keys.push_back(Narrow(in_key));
            }
        };
        for (ZEVSettingKey const& key : ZEV_CONNECTION_SETTING_KEYS)
        {
            add(key.name);
            for (wchar_t const* alias : key.aliases)
            {
                add(alias);
            }
        }
        return keys;
    }

    bool InTable(std::string const& in_key)
    {
        std::vector<std::string> const keys = ConnectionKeys();
        return std::any_of(keys.begin(), keys.end(),
                           [&](std::string const& in_known) { return Lower(in_known) == Lower(in_key); });
    }

    class SettingsReferenceTest : public DriverFixture
    {
    };
}

TEST(SettingsReference, EveryKeyTheDriverReadsHasARow)
{
    Reference const reference;
    ASSERT_FALSE(reference.keys.empty()) << KADRO_SETTINGS_REFERENCE;
    for (std::string const& key : ConnectionKeys())
    {
        EXPECT_TRUE(reference.HasRow(key)) << "no row for the connection key " << key;
    }
    for (wchar_t const* key : ZEV_DRIVER_WIDE_SETTING_KEYS)
    {
        EXPECT_TRUE(reference.HasRow(Narrow(key))) << "no row for the driver-wide key " << Narrow(key);
    }
}

TEST_F(SettingsReferenceTest, EveryKeyTheSettingsRoundAsksForIsInTheKeyTable)
{
    // The rounds are the reader's own list of what it takes: each must be in the table, so in
    // the reference. Sign-in and Kerberos change which keys are asked for.
    for (auto const& values : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {}, {{"IAM", "1"}}, {{"UseKerberos", "1"}}, {{"UID", "u"}, {"PWD", "p"}, {"Server", "s"}}})
    {
        std::unique_ptr<ZEVConnection> connection = NewConnection();
        SettingsRequest request(values);
        DAZConnSettingResponseMap responses;
        connection->UpdateConnectionSettings(request, responses);
        ASSERT_FALSE(responses.empty());
        for (auto const& response : responses)
        {
            EXPECT_TRUE(InTable(N(response.first))) << N(response.first);
        }
    }
}

TEST_F(SettingsReferenceTest, TheReferenceCallsMaskedExactlyTheKeysTheConnectionLogMasks)
{
    // A connect with every key given logs the settings first, each value as given or masked;
    // what it does afterwards with the values does not matter here. The keys that steer the log itself get values that
    // keep it where the test reads it; the addresses stay on loopback, and sign-in on ends the connect before any
    // session.
    std::map<std::string, std::string> const steering = {{"LogLevel", "Trace"},
                                                         {"LogPath", LogDir()},
                                                         {"LogFileCount", "50"},
                                                         {"LogFileSize", "20M"},
                                                         {"UseLogPrefix", "0"},
                                                         {"LOCALE", "en-US"},
                                                         {"IAM", "1"},
                                                         {"Servername", "127.0.0.1"},
                                                         {"Server", "127.0.0.1"},
                                                         {"Host", "127.0.0.1"},
                                                         {"Port", "1"},
                                                         {"ProxyHost", "127.0.0.1"},
                                                         {"https_proxy_host", "127.0.0.1"}};
    std::vector<std::pair<std::string, std::string>> values;
    for (std::string const& key : ConnectionKeys())
    {
        auto const fixed = steering.find(key);
        values.emplace_back(key, (steering.end() == fixed) ? "v4lue-of-" + key : fixed->second);
    }
    std::unique_ptr<ZEVConnection> connection = NewConnection();
    EXPECT_NE("", Connect(*connection, values));
    std::string const log = AllLogText();

    Reference const reference;
    for (std::string const& key : ConnectionKeys())
    {
        std::string const value =
            std::find_if(values.begin(), values.end(), [&](auto const& in_value) { return in_value.first == key; })
                ->second;
        bool const shown = std::string::npos != log.find(" " + key + ": " + value + "\n");
        bool const masked = std::string::npos != log.find(" " + key + ": *****\n");
        ASSERT_NE(shown, masked) << key << " is not logged once, shown or masked";
        EXPECT_EQ(masked, reference.IsMasked(key))
            << key << (masked ? " is masked in the log" : " is shown in the log");
    }
}

TEST_F(SettingsReferenceTest, TheNamesTheDriverComputesAreTheOnesTheReferenceQuotes)
{
    Reference const reference;
    std::vector<std::string> const names = {
        N(ZEVProductUtils::GetConfigBranding()),
        N(ZEVProductUtils::GetUnixEnvBranding()),
        N(ZEVProductUtils::GetUnixEnvBrandingLegacy()),
        Kadro::DriverSupport::DSProductHelper::GetStandardizedDriverLogFileName(),
        Kadro::DriverSupport::DSProductHelper::GetStandardizedConnectionLogFileName(0),
    };
    for (std::string const& name : names)
    {
        EXPECT_NE(std::string::npos, reference.text.find("`" + name + "`")) << name;
    }
}

namespace
{
    /// The upper-case words a document lists after "whose name contains", to the end of that
    /// sentence or to "is secret"; what stands in parentheses is no word of the list.
    std::set<std::string> ListedCredentialWords(std::string const& in_text)
    {
        std::string const lead = "whose name contains ";
        size_t const start = in_text.find(lead);
        if (std::string::npos == start)
        {
            return {};
        }
        std::string list = in_text.substr(start + lead.size());
        list = list.substr(0, std::min(list.find('.'), list.find(" is secret")));
        std::set<std::string> words;
        std::string word;
        int depth = 0;
        for (char const c : list + " ")
        {
            depth += ('(' == c) ? 1 : ((')' == c) ? -1 : 0);
            if ((0 == depth) && std::isupper(static_cast<unsigned char>(c)))
            {
                word += c;
                continue;
            }
            if (word.size() > 1)
            {
                words.insert(word);
            }
            word.clear();
        }
        return words;
    }
}

TEST(SettingsReference, TheCredentialWordsTheDocumentsListAreTheOnesTheKeyRuleReads)
{
    std::set<std::string> rule(std::begin(SENSITIVE_KEY_WORDS), std::end(SENSITIVE_KEY_WORDS));
    rule.insert("KEY");
    for (char const* document : {KADRO_SETTINGS_REFERENCE, KADRO_SECURITY_RULES})
    {
        SCOPED_TRACE(document);
        EXPECT_EQ(rule, ListedCredentialWords(DSTest::ReadFile(document)));
    }
}
