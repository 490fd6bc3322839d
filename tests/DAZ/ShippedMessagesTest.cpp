// The message files shipped beside the driver library: every key the lower layers raise has a text
// there, with as many placeholders as its callers give parameters, and the sources raise no key
// that the table of keys (and so the files) lacks.

#include "DAZ/DAZException.h"
#include "DAZ/DAZMessageSource.h"

#include "DAZTestSupport.h"
#include "ShippedMessageKeys.h"
#include "Support/DiagState.h"
#include "Support/SharedPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    char const FALLBACK_MARK[] = "An error occurred while attempting to retrieve the error message";

    /// The message source reading the files as the build ships them.
    class ShippedMessagesTest : public SettingsFixture
    {
    protected:
        ShippedMessagesTest()
        {
            WriteIni(std::string("ERRORMESSAGESPATH=") + KADRO_SHIPPED_MESSAGES_DIR);
            m_source = new DAZMessageSource(true);
        }

        std::string LoadRaw(int in_component, std::string const& in_key, int& out_code)
        {
            kadro_wstring text;
            m_source->LoadMessage("en-US", W(in_key), in_component, text, out_code);
            return N(text);
        }

        std::string Load(int in_component, std::string const& in_key, std::vector<std::string> const& in_parameters,
                         int& out_code)
        {
            std::vector<kadro_wstring> parameters;
            for (std::string const& parameter : in_parameters)
                parameters.push_back(W(parameter));
            kadro_wstring text;
            m_source->LoadMessage("en-US", W(in_key), in_component, parameters, text, out_code);
            return N(text);
        }

        SharedPtr<DAZMessageSource> m_source;
    };

    std::set<int> PlaceholderNumbers(std::string const& in_text)
    {
        std::set<int> numbers;
        std::regex const placeholder("%([0-9]+)%");
        for (std::sregex_iterator it(in_text.begin(), in_text.end(), placeholder), end; it != end; ++it)
            numbers.insert(std::stoi((*it)[1].str()));
        return numbers;
    }

    // ---- The key scan: literals handed to the functions that raise a key of a lower layer. ----

    struct RaisedKey
    {
        int component;
        std::string key;
        std::string where;
    };

    /// A function (or exception) that takes a message key: the key's argument and its component.
    struct KeyTaker
    {
        char const* name;
        int component;
        int argument;
        char const* folder; // only calls in this folder of src/ ("" for any)
    };

    constexpr KeyTaker KEY_TAKERS[] = {
        {"ODBCInternalException", ODBC_ERROR, 0, ""},
        {"NoDataException", ODBC_ERROR, 0, ""},
        {"InvalidTypeException", ODBC_ERROR, 0, ""},
        {"InvalidCTypeException", ODBC_ERROR, 0, ""},
        {"InvalidSQLTypeException", ODBC_ERROR, 0, ""},
        {"DataWarningOrError", ODBC_ERROR, 2, ""},
        {"RefuseInternal", ODBC_ERROR, 0, "ODBC/"},
        {"InternalRefusal", ODBC_ERROR, 0, "ODBC/"},
        {"ThrowNull", ODBC_ERROR, 0, "ODBC/"},
        {"RefuseInconsistent", ODBC_ERROR, 0, "ODBC/"},
        {"Refuse", ODBC_ERROR, 1, "ODBC/"},
        {"Raise", ODBC_ERROR, 1, "ODBC/"},
        {"Refusal", ODBC_ERROR, 1, "ODBC/"},
        {"ThrowTraced", ODBC_ERROR, 1, "ODBC/"},
        {"CheckLength", ODBC_ERROR, 3, "ODBC/"},
        {"DAZException", DAZ_ERROR, 0, ""},
        {"DAZException", DAZ_ERROR, 1, ""},
        {"BadDefaultParamException", DAZ_ERROR, 0, ""},
        {"ProductException", SUPPORT_ERROR, 0, ""},
        {"StartupInitException", SUPPORT_ERROR, 0, ""},
        {"NumberConversionException", SUPPORT_ERROR, 0, ""},
        {"NumberConversionInvalidDataException", SUPPORT_ERROR, 0, ""},
        {"ThrowPlain", SUPPORT_ERROR, 0, "Support/"},
        {"ThrowOutOfRange", SUPPORT_ERROR, 0, "Support/"},
        {"Fail", SUPPORT_ERROR, 1, "Support/"},
        {"Report", SUPPORT_ERROR, 5, "Support/"},
    };

    bool IsKeyShaped(std::string const& in_text)
    {
        if (in_text.empty() || !isalpha(static_cast<unsigned char>(in_text[0])))
            return false;
        for (char const c : in_text)
            if (!isalnum(static_cast<unsigned char>(c)) && '_' != c)
                return false;
        return true;
    }

    std::string Trimmed(std::string const& in_text)
    {
        size_t const first = in_text.find_first_not_of(" \t\r\n");
        if (std::string::npos == first)
            return std::string();
        return in_text.substr(first, in_text.find_last_not_of(" \t\r\n") - first + 1);
    }

    /// The component a constant names ("Support::ODBC_ERROR"), else 0.
    int ComponentNamed(std::string const& in_argument)
    {
        std::string const text = Trimmed(in_argument);
        auto endsWith = [&text](std::string const& in_suffix)
        {
            return text.size() >= in_suffix.size() &&
                   0 == text.compare(text.size() - in_suffix.size(), in_suffix.size(), in_suffix);
        };
        if (endsWith("ODBC_ERROR"))
            return ODBC_ERROR;
        if (endsWith("DAZ_ERROR"))
            return DAZ_ERROR;
        if (endsWith("SUPPORT_ERROR"))
            return SUPPORT_ERROR;
        return 0;
    }

    /// One source file with comments and the contents of string and character literals blanked
    /// (positions kept), and the literals themselves by their opening quote.
    struct ScannedSource
    {
        std::string code;
        std::map<size_t, std::string> literals;
    };

    ScannedSource ScanSource(std::string const& in_text)
    {
        ScannedSource scanned;
        scanned.code = in_text;
        size_t i = 0;
        size_t lastLiteralEnd = 0;
        while (i < in_text.size())
        {
            if (0 == in_text.compare(i, 2, "//"))
            {
                size_t const end = in_text.find('\n', i);
                size_t const stop = (std::string::npos == end) ? in_text.size() : end;
                for (; i < stop; ++i)
                    scanned.code[i] = ' ';
                continue;
            }
            if (0 == in_text.compare(i, 2, "/*"))
            {
                size_t const end = in_text.find("*/", i + 2);
                size_t const stop = (std::string::npos == end) ? in_text.size() : end + 2;
                for (; i < stop; ++i)
                    scanned.code[i] = ' ';
                continue;
            }
            if ('"' == in_text[i] || '\'' == in_text[i])
            {
                char const quote = in_text[i];
                size_t const start = i++;
                std::string literal;
                while (i < in_text.size() && quote != in_text[i] && '\n' != in_text[i])
                {
                    if ('\\' == in_text[i] && i + 1 < in_text.size())
                    {
                        literal += in_text[i];
                        scanned.code[i++] = ' ';
                    }
                    literal += in_text[i];
                    scanned.code[i++] = ' ';
                }
                ++i;
                if ('"' != quote)
                    continue;
                // "a" "b" is one literal: its parts join the first.
                if (!scanned.literals.empty() && lastLiteralEnd < start &&
                    Trimmed(scanned.code.substr(lastLiteralEnd, start - lastLiteralEnd)).empty())
                {
                    scanned.literals.rbegin()->second += literal;
                }
                else
                {
                    scanned.literals[start] = literal;
                }
                lastLiteralEnd = i;
                continue;
            }
            ++i;
        }
        return scanned;
    }

    /// The call or brace list a literal is an argument of: its name, its arguments (as code text)
    /// and the literal's argument number. Empty name when the literal stands in no call.
    struct Enclosing
    {
        std::string name;
        std::vector<std::string> arguments;
        size_t argument = 0;
        char opener = 0;
    };

    bool IsOpener(char in_c)
    {
        return '(' == in_c || '{' == in_c || '[' == in_c;
    }

    bool IsCloser(char in_c)
    {
        return ')' == in_c || '}' == in_c || ']' == in_c;
    }

    std::string NameBefore(std::string const& in_code, size_t in_opener)
    {
        size_t end = in_opener;
        while (end > 0 && isspace(static_cast<unsigned char>(in_code[end - 1])))
            --end;
        size_t start = end;
        while (start > 0 && (isalnum(static_cast<unsigned char>(in_code[start - 1])) || '_' == in_code[start - 1]))
            --start;
        return in_code.substr(start, end - start);
    }

    /// Finds the call or list that the expression starting at in_begin is an argument of; a
    /// literal wrapped in kadro_wstring(...) stands for the wrapper.
    Enclosing FindEnclosing(std::string const& in_code, size_t in_begin)
    {
        Enclosing enclosing;
        size_t position = in_begin;
        for (;;)
        {
            int depth = 0;
            size_t opener = std::string::npos;
            for (size_t i = position; i > 0; --i)
            {
                char const c = in_code[i - 1];
                if (IsCloser(c))
                    ++depth;
                else if (IsOpener(c))
                {
                    if (0 == depth)
                    {
                        opener = i - 1;
                        break;
                    }
                    --depth;
                }
                else if (0 == depth && (';' == c))
                    return enclosing;
            }
            if (std::string::npos == opener)
                return enclosing;
            std::string const name = NameBefore(in_code, opener);
            // The arguments, split at the opener's own commas.
            std::vector<std::string> arguments(1);
            size_t argument = 0;
            depth = 0;
            for (size_t i = opener + 1; i < in_code.size(); ++i)
            {
                char const c = in_code[i];
                if (i == position)
                    argument = arguments.size() - 1;
                if (IsOpener(c))
                    ++depth;
                else if (IsCloser(c))
                {
                    if (0 == depth)
                        break;
                    --depth;
                }
                else if (0 == depth && ',' == c)
                {
                    arguments.emplace_back();
                    continue;
                }
                arguments.back() += c;
            }
            if ("kadro_wstring" == name && 1 == arguments.size())
            {
                position = opener - name.size();
                continue;
            }
            enclosing.name = name;
            enclosing.arguments = arguments;
            enclosing.argument = argument;
            enclosing.opener = in_code[opener];
            // KDRAISE(Type, arguments...) builds a Type from the arguments after the first.
            if ("KDRAISE" == name && argument > 0)
            {
                std::string const type = Trimmed(arguments[0]);
                enclosing.name = NameBefore(type, type.size());
                enclosing.arguments.erase(enclosing.arguments.begin());
                enclosing.argument = argument - 1;
            }
            return enclosing;
        }
    }

    /// The component under which the literal at in_position is raised as a key; 0 when it is not
    /// handed to anything that raises keys of the lower layers.
    int ComponentOfLiteral(std::string const& in_code, size_t in_position, std::string const& in_folder)
    {
        Enclosing const call = FindEnclosing(in_code, in_position);
        if (call.name.empty() && 0 == call.opener)
            return 0;
        // ErrorException(state, ODBC_ERROR, "Key"), PostError(state, DAZ_ERROR, "Key", ...) and the like.
        if (call.argument > 0)
        {
            int const component = ComponentNamed(call.arguments[call.argument - 1]);
            if (0 != component)
                return component;
        }
        if ('{' == call.opener)
        {
            // A block is no list.
            for (std::string const& argument : call.arguments)
            {
                if (std::string::npos != argument.find(';'))
                    return 0;
            }
            // A table row: {KD_ERR_..., state, "Key"} of the support errors, or a shared
            // conversion result {"Key", preformatted, component, ...}.
            for (std::string const& argument : call.arguments)
            {
                if (0 == Trimmed(argument).compare(0, 7, "KD_ERR_"))
                    return SUPPORT_ERROR;
            }
            if (0 == call.argument && call.arguments.size() > 2)
                return ComponentNamed(call.arguments[2]);
            return 0;
        }
        for (KeyTaker const& taker : KEY_TAKERS)
        {
            if (call.name == taker.name && call.argument == static_cast<size_t>(taker.argument) &&
                0 == in_folder.compare(0, strlen(taker.folder), taker.folder))
                return taker.component;
        }
        return 0;
    }

    void ListSources(std::string const& in_root, std::string const& in_relative, std::vector<std::string>& io_files)
    {
        std::string const path = in_root + "/" + in_relative;
        DIR* directory = opendir(path.c_str());
        if (nullptr == directory)
            return;
        for (dirent* entry = readdir(directory); nullptr != entry; entry = readdir(directory))
        {
            std::string const name = entry->d_name;
            if ("." == name || ".." == name)
                continue;
            std::string const relative = in_relative.empty() ? name : in_relative + "/" + name;
            struct stat info;
            if (0 != stat((in_root + "/" + relative).c_str(), &info))
                continue;
            if (S_ISDIR(info.st_mode))
                ListSources(in_root, relative, io_files);
            else if (name.size() > 4 &&
                     (0 == name.compare(name.size() - 4, 4, ".cpp") || 0 == name.compare(name.size() - 2, 2, ".h")))
                io_files.push_back(relative);
        }
        closedir(directory);
    }

    std::vector<RaisedKey> KeysRaisedInSources()
    {
        std::vector<std::string> files;
        ListSources(KADRO_SOURCE_TREE, "", files);
        std::vector<RaisedKey> keys;
        for (std::string const& file : files)
        {
            // The protocol and cloud clients raise no keys of these components.
            if (0 == file.compare(0, 15, "ProtocolClient/") || 0 == file.compare(0, 12, "CloudClient/"))
                continue;
            ScannedSource const scanned = ScanSource(ReadFile(std::string(KADRO_SOURCE_TREE) + "/" + file));
            for (auto const& literal : scanned.literals)
            {
                if (!IsKeyShaped(literal.second))
                    continue;
                int const component = ComponentOfLiteral(scanned.code, literal.first, file);
                if (0 == component)
                    continue;
                size_t const line = 1 + std::count(scanned.code.begin(), scanned.code.begin() + literal.first, '\n');
                keys.push_back({component, literal.second, file + ":" + std::to_string(line)});
            }
        }
        return keys;
    }
}

TEST_F(ShippedMessagesTest, EveryKeyOfTheLowerLayersHasATextWithItsPlaceholders)
{
    std::map<int, std::set<int>> codes;
    for (ShippedMessageKey const& entry : SHIPPED_MESSAGE_KEYS)
    {
        SCOPED_TRACE(std::string(entry.key) + " of component " + std::to_string(entry.component));
        int rawCode = DAZ_INVALID_ERRORCODE;
        std::string const raw = LoadRaw(entry.component, entry.key, rawCode);
        ASSERT_NE(DAZ_INVALID_ERRORCODE, rawCode) << raw;
        EXPECT_EQ(std::string::npos, raw.find(FALLBACK_MARK)) << raw;

        std::set<int> expected;
        std::vector<std::string> parameters;
        for (int i = 1; i <= entry.parameters; ++i)
        {
            expected.insert(i);
            parameters.push_back("<p" + std::to_string(i) + ">");
        }
        EXPECT_EQ(expected, PlaceholderNumbers(raw)) << raw;

        int code = DAZ_INVALID_ERRORCODE;
        std::string const text = Load(entry.component, entry.key, parameters, code);
        EXPECT_EQ(rawCode, code);
        for (std::string const& parameter : parameters)
            EXPECT_NE(std::string::npos, text.find(parameter)) << text;
        EXPECT_TRUE(PlaceholderNumbers(text).empty()) << text;

        // The prefix names the component and the code; each code is its component's own.
        std::string const prefix = "(" + std::to_string(code) + ") ";
        EXPECT_NE(std::string::npos, text.find(prefix)) << text;
        EXPECT_EQ(entry.component, code / 10000) << code;
        EXPECT_TRUE(codes[entry.component].insert(code).second) << "code " << code << " twice";
    }
}

TEST_F(ShippedMessagesTest, TheSourcesRaiseNoKeyOutsideTheTable)
{
    std::set<std::pair<int, std::string>> known;
    for (ShippedMessageKey const& entry : SHIPPED_MESSAGE_KEYS)
        known.insert({entry.component, entry.key});

    std::vector<RaisedKey> const raised = KeysRaisedInSources();
    std::set<std::pair<int, std::string>> seen;
    for (RaisedKey const& key : raised)
    {
        seen.insert({key.component, key.key});
        EXPECT_TRUE(known.count({key.component, key.key}))
            << key.where << " raises \"" << key.key << "\" of component " << key.component
            << ", which has no entry in ShippedMessageKeys.h (and no text in ODBCMessages.xml)";
    }
    // The scan itself still reads each kind of call it knows.
    for (std::pair<int, std::string> const& sample :
         std::vector<std::pair<int, std::string>>{{ODBC_ERROR, "FuncSeqErr"},
                                                  {ODBC_ERROR, "NoEstConn"},
                                                  {ODBC_ERROR, "InvalidNullTableName"},
                                                  {ODBC_ERROR, "NullIndPtrNotSupplied"},
                                                  {ODBC_ERROR, "InvalidCatalogFuncID"},
                                                  {DAZ_ERROR, "DAZMemAllocErr"},
                                                  {DAZ_ERROR, "InvalidColumnName"},
                                                  {SUPPORT_ERROR, "StrRightTrunc"},
                                                  {SUPPORT_ERROR, "BinaryFileRWError"},
                                                  {SUPPORT_ERROR, "StrToNumConvFailedUnsigned"},
                                                  {SUPPORT_ERROR, "InvalidArgument"}})
    {
        EXPECT_TRUE(seen.count(sample)) << "the scan no longer finds \"" << sample.second << "\"";
    }
}

TEST_F(ShippedMessagesTest, TheOtherComponentFilesAreShippedAndReadable)
{
    // No code raises keys of these components yet; their files still open and parse.
    for (int const component : {4, 5, 7, 11})
    {
        SCOPED_TRACE(component);
        int code = 0;
        std::string const text = LoadRaw(component, "NoSuchKey", code);
        EXPECT_EQ(DAZ_INVALID_ERRORCODE, code);
        EXPECT_NE(std::string::npos, text.find("Message not found in file")) << text;
    }
}

namespace
{
    /// The message files of the en-US folder the build ships.
    std::vector<std::string> ShippedFiles()
    {
        std::vector<std::string> files;
        DIR* const directory = opendir((std::string(KADRO_SHIPPED_MESSAGES_DIR) + "/en-US").c_str());
        if (nullptr == directory)
            return files;
        while (dirent const* const entry = readdir(directory))
        {
            std::string const name = entry->d_name;
            if ((name.size() > 4) && (0 == name.compare(name.size() - 4, 4, ".xml")))
                files.push_back(name);
        }
        closedir(directory);
        return files;
    }

    /// The text between the next in_open and the in_close after it, from io_at on (then past it).
    /// std::regex recurses per character: a package's body is read with plain searches.
    bool Between(std::string const& in_text, std::string const& in_open, std::string const& in_close,
                 std::size_t& io_at, std::string& out_value)
    {
        std::size_t const start = in_text.find(in_open, io_at);
        if (std::string::npos == start)
            return false;
        std::size_t const stop = in_text.find(in_close, start + in_open.size());
        if (std::string::npos == stop)
            return false;
        out_value = in_text.substr(start + in_open.size(), stop - start - in_open.size());
        io_at = stop + in_close.size();
        return true;
    }

    /// A message's text as the file's XML escapes write it, read back.
    std::string Unescaped(std::string in_text)
    {
        for (auto const& entity : std::vector<std::pair<std::string, std::string>>{
                 {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        {
            for (std::size_t at = in_text.find(entity.first); std::string::npos != at;
                 at = in_text.find(entity.first, at + entity.second.size()))
                in_text.replace(at, entity.first.size(), entity.second);
        }
        return in_text;
    }
}

// An application tells the driver's errors apart by their native code: no two keys of one
// component share one.
TEST_F(ShippedMessagesTest, EachComponentGivesANativeCodeToOneKey)
{
    std::vector<std::string> const files = ShippedFiles();
    EXPECT_FALSE(files.empty());
    for (std::string const& file : files)
    {
        std::string const text = ReadFile(std::string(KADRO_SHIPPED_MESSAGES_DIR) + "/en-US/" + file);
        std::size_t at = 0;
        std::string id;
        while (Between(text, "<Package ID=\"", "\"", at, id))
        {
            std::size_t const end = text.find("</Package>", at);
            std::map<std::string, std::string> keys;
            std::string key;
            std::string code;
            std::size_t inside = at;
            while (Between(text, "Key=\"", "\"", inside, key) && (inside < end) &&
                   Between(text, "NativeErrorCode=\"", "\"", inside, code))
            {
                auto const added = keys.emplace(code, key);
                EXPECT_TRUE(added.second) << file << ", component " << id << ": code " << code << " of " << key
                                          << " is already " << added.first->second << "'s";
            }
            EXPECT_NE(std::string::npos, end) << file;
            at = end;
        }
    }
}

// Driver managers and the tools on them (isql, iusql, pyodbc) show the first 512 characters of a
// diagnostic, "[unixODBC]" and the component's "[Kadro][...] (code) " among them. What went wrong
// and what to change are the message's own words, before the text of a peer or of the value that
// ends many messages: they fit in the first 400, the values inside them at the length of a host,
// a port or a setting's name.
TEST_F(ShippedMessagesTest, EveryMessageSaysWhatToChangeWithinItsFirst400Characters)
{
    std::size_t const LIMIT = 400;
    std::string const VALUE(20, 'v');
    std::vector<std::string> const files = ShippedFiles();
    ASSERT_FALSE(files.empty());
    std::size_t messages = 0;
    for (std::string const& file : files)
    {
        std::string const text = ReadFile(std::string(KADRO_SHIPPED_MESSAGES_DIR) + "/en-US/" + file);
        std::size_t at = 0;
        std::string component;
        while (Between(text, "DefaultComponent=\"", "\"", at, component))
        {
            std::size_t const end = text.find("</Package>", at);
            std::string code;
            std::string body;
            std::size_t inside = at;
            while (Between(text, "NativeErrorCode=\"", "\"", inside, code) && (inside < end) &&
                   Between(text, ">", "</Error>", inside, body))
            {
                std::string own = Unescaped(body);
                std::regex const last("%[0-9]+%$");
                own = std::regex_replace(own, last, "");
                own = std::regex_replace(own, std::regex("%[0-9]+%"), VALUE);
                std::string const shown = "[Kadro][" + component + "] (" + code + ") " + own;
                EXPECT_LE(shown.size(), LIMIT) << file << ", code " << code << ": " << shown;
                ++messages;
            }
            at = (std::string::npos == end) ? text.size() : end;
        }
    }
    EXPECT_GT(messages, 0u);
}
