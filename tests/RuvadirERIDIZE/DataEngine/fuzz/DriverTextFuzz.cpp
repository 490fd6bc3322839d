// libFuzzer target of the driver's text parsers, each given the same bytes.
//
// Server text (dates, timestamps, money), in a block of exactly the input's length: the parsers
// get no terminator. Beyond not crashing or reading past the length, a parse with the error flag
// and one without must agree: either the same value, or an exception and the invalid marker. The
// money rewrite never grows the text and leaves only plain decimal characters, and parsing money
// never changes the caller's text. A zone offset dropped from a timestamp's or a time's text is a
// span of the text that starts with its sign.
//
// Statement text (the bytes as UTF-8): the escape rewriter's three hand-made matchers must agree
// with their ICU patterns (on short texts, where ICU's stack suffices, and where ICU answers within
// its time limit: the patterns backtrack, and a text such as a long dotted name in a call escape
// takes ICU minutes at one position, so a text it cannot judge in time is not judged), the query
// parser's positions must be brackets of the text under either setting for backslashes, and the
// escape rewriting with the driver's replacer either succeeds or raises an ErrorException
// (42000 for a malformed clause). The statement-text log's masking leaves a text without a credential
// word as it was, and after any text that ends outside strings and comments, a password constant
// that follows is never shown. A server message masked for a log never shows a secret the server
// quotes back in any of its forms, whatever value or statement text surrounds it, nor one in any
// quoted span of a message in any language's quotes, nor the words of a message the application
// raised, and an exception's description of such a message shows no more.

#include "DataEngine/ZEVConverterUtilities.h"
#include "DataEngine/ZEVQueryParser.h"
#include "DataEngine/ZEVReplacer.h"

#include "PlatformAbstraction/EscapeLexer.h"
#include "Statement/States/StatementTextLog.h"
#include "Support/ErrorException.h"
#include "Support/ODBCEscaper.h"
#include "Support/SafeRegex.h"
#include "Support/ServerMessageLog.h"
#include "Support/StatementLexer.h"
#include "Support/SupportException.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using Kadro::RuvadirERIDIZE::ZEVConverterUtilities;
using Kadro::RuvadirERIDIZE::ZEVQueryParser;
using Kadro::RuvadirERIDIZE::ZEVReplacer;
using Kadro::Support::ENC_UTF_8;
namespace EscapeLexer = Kadro::Support::EscapeLexer;
using Kadro::ODBC::StatementTextLog;
using Kadro::Support::ErrorException;
using Kadro::Support::kadro_wstring;
using Kadro::Support::ODBCEscaper;
using Kadro::Support::SafeRegex;
using Kadro::Support::SupportException;
using Kadro::Support::TDWDate;
using Kadro::Support::TDWExactNumericType;
using Kadro::Support::TDWTimestamp;
namespace StatementLexer = Kadro::Support::StatementLexer;

namespace
{
    void Check(bool in_condition)
    {
        if (!in_condition)
        {
            std::abort();
        }
    }

    void Dates(const char* in_text, size_t in_size)
    {
        TDWDate marked = {1, 1, 1};
        ZEVConverterUtilities::ConvertStringToDate(in_text, in_size, marked, false);
        TDWDate thrown = {1, 1, 1};
        try
        {
            ZEVConverterUtilities::ConvertStringToDate(in_text, in_size, thrown, true);
            Check((thrown.m_year == marked.m_year) && (thrown.m_month == marked.m_month) &&
                  (thrown.m_day == marked.m_day));
            Check(thrown.m_month <= 99 && thrown.m_day <= 99);
        }
        catch (ErrorException const&)
        {
            Check((32767 == marked.m_year) && (0xFFFF == marked.m_month) && (0xFFFF == marked.m_day));
        }
    }

    void Timestamps(const char* in_text, size_t in_size)
    {
        TDWTimestamp marked;
        ZEVConverterUtilities::ConvertStringToTimestamp(in_text, in_size, marked, false);
        TDWTimestamp thrown;
        try
        {
            ZEVConverterUtilities::ConvertStringToTimestamp(in_text, in_size, thrown, true);
            Check(0 == std::memcmp(&thrown, &marked, sizeof(thrown)));
            Check(thrown.m_fraction <= 999999999u && thrown.m_hour <= 99);
        }
        catch (ErrorException const&)
        {
            Check((32767 == marked.m_year) && (0xFFFF == marked.m_second) && (0xFFFFFFFFu == marked.m_fraction));
        }
    }

    /// The text without a zone offset lies within the text, and what goes starts with a sign.
    void Zones(const char* in_text, size_t in_size)
    {
        for (bool const time : {false, true})
        {
            ZEVConverterUtilities::ZonelessText const zoneless =
                time ? ZEVConverterUtilities::DropTimeZone(in_text, in_size)
                     : ZEVConverterUtilities::DropTimestampZone(in_text, in_size);
            Check(zoneless.m_head <= zoneless.m_tail && zoneless.m_tail <= in_size);
            Check(zoneless.m_tailLength <= in_size - zoneless.m_tail);
            Check(!time || 0 == zoneless.m_tailLength);
            if (zoneless.m_head < zoneless.m_tail)
            {
                Check('+' == in_text[zoneless.m_head] || '-' == in_text[zoneless.m_head]);
            }
        }
    }

    void Money(const char* in_text, size_t in_size)
    {
        std::vector<char> copy(in_text, in_text + in_size);
        uint64_t length = copy.size();
        ZEVConverterUtilities::ConvertCurrencyStringToDecimal(copy.empty() ? nullptr : copy.data(), length);
        Check(length <= in_size);
        for (uint64_t i = 0; i < length; ++i)
        {
            const char c = copy[i];
            Check(((c >= '0') && (c <= '9')) || ('.' == c) || (('-' == c) && (0 == i)));
        }
        TDWExactNumericType const value =
            ZEVConverterUtilities::ConvertCurrencyStringToNumeric(in_text, in_size, false);
        (void)value;
    }

    /// The ICU patterns the hand-made matchers must agree with, each match capped in time (an ICU
    /// step is some thousands of operations of its engine): a text costs the oracle a bounded time
    /// whatever it is.
    struct Oracles
    {
        static constexpr int STEPS = 100;

        SafeRegex scan{EscapeLexer::SCAN_PATTERN, EscapeLexer::PATTERN_FLAGS};
        SafeRegex type{EscapeLexer::TYPE_PATTERN, EscapeLexer::PATTERN_FLAGS};
        SafeRegex like{EscapeLexer::LIKE_PATTERN, EscapeLexer::PATTERN_FLAGS};

        Oracles()
        {
            for (SafeRegex* oracle : {&scan, &type, &like})
            {
                oracle->SetTimeLimit(STEPS);
            }
        }
    };

    /// Whether the pattern matches at in_start, or nothing when ICU could not tell in time.
    std::optional<bool> Verdict(SafeRegex& io_oracle, int in_start)
    {
        try
        {
            return io_oracle.LookingAt(in_start);
        }
        catch (SupportException const&)
        {
            return std::nullopt;
        }
    }

    // One of the escape rewriter's matchers against its pattern at every position of the text, up
    // to a position where ICU gives no verdict in time.
    void Escapes(SafeRegex& io_oracle, kadro_wstring const& in_text,
                 bool (*in_matcher)(char16_t const*, int, int, EscapeLexer::Match&))
    {
        io_oracle.SetText(in_text);
        char16_t const* const units = in_text.GetConstBuffer();
        int const length = in_text.GetLength();
        for (int start = 0; start <= length; ++start)
        {
            EscapeLexer::Match match;
            bool const matched = in_matcher(units, length, start, match);
            std::optional<bool> const verdict = Verdict(io_oracle, start);
            if (!verdict)
            {
                return;
            }
            Check(matched == *verdict);
            for (int group = 0; matched && (group < EscapeLexer::GROUPS); ++group)
            {
                Check((io_oracle.GetGroupStart(group) == match.Start(group)) &&
                      (io_oracle.GetGroupEnd(group) == match.End(group)));
            }
        }
    }

    /// Whether the text ends outside every string, comment and dollar quote under both readings of
    /// backslashes, so that what follows it is read as statement text.
    bool EndsInTheOpen(kadro_wstring const& in_text)
    {
        char16_t const* const buffer = in_text.GetConstBuffer();
        int const length = in_text.GetLength();
        for (bool const backslashes : {false, true})
        {
            StatementLexer::Kind last = StatementLexer::Kind::OTHER;
            for (int position = 0; position < length;)
            {
                StatementLexer::Token const token = StatementLexer::Next(buffer, length, position, backslashes);
                Check((token.m_start == position) && (token.m_end > position) && (token.m_end <= length));
                last = token.m_kind;
                position = token.m_end;
            }
            if ((StatementLexer::Kind::WORD != last) && (StatementLexer::Kind::OTHER != last))
            {
                return false;
            }
        }
        return true;
    }

    size_t Occurrences(std::string const& in_text, char const* in_word)
    {
        size_t count = 0;
        for (size_t at = in_text.find(in_word); std::string::npos != at; at = in_text.find(in_word, at + 1))
        {
            ++count;
        }
        return count;
    }

    /// The statement-text log's masking: a text without a credential word comes back as it was, and
    /// a password constant after any text that ends in the open is never shown, nor one inside a
    /// dollar-quoted body that follows it, nor a setting's, a CASE value's or an INSERT row's.
    void Masking(kadro_wstring const& in_text)
    {
        std::string const text = in_text.GetAsAnsiString(ENC_UTF_8);
        std::string const masked = StatementTextLog::MaskSecrets(text);
        // Every credential word, read as the key names' rule reads it (ASCII letters and digits, any
        // separator dropped), holds one of these; a URI may carry a password without one.
        std::string normalised;
        for (char const c : text)
        {
            if (std::isalnum(static_cast<unsigned char>(c)) && (0 == (static_cast<unsigned char>(c) & 0x80)))
            {
                normalised += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        bool secretWord = std::string::npos != text.find("://");
        for (char const* word :
             {"PWD", "PASSWD", "PASSWORD", "SECRET", "TOKEN", "ASSERTION", "CODE", "COOKIE", "CREDENTIAL", "KEY"})
        {
            secretWord = secretWord || (std::string::npos != normalised.find(word));
        }
        Check(secretWord || (masked == text));
        if (EndsInTheOpen(in_text))
        {
            for (char const* constant :
                 {" 'Qz7xW'", " E'Qz7xW'", " U&'Qz7xW'", " $$Qz7xW$$", " /* it's */ 'Qz7xW'",
                  "; DO $q$BEGIN ALTER USER u PASSWORD 'Qz7xW'; END$q$", " 'ALTER ROLE u PASSWORD %L', 'Qz7xW'"})
            {
                std::string const statement = text + "\n;ALTER USER u PASSWORD" + constant;
                // The text may hold the word itself; the constant adds no showing of it.
                Check(Occurrences(StatementTextLog::MaskSecrets(statement), "Qz7xW") <= Occurrences(text, "Qz7xW"));
            }
            for (char const* statement : {"SET U&\"app.pass!0077ord\" UESCAPE '!' TO 'Qz7xW'",
                                          "UPDATE t SET password = CASE WHEN x THEN 'Qz7xW' END",
                                          "INSERT INTO t (a, password) VALUES (1, 'Qz7xW')"})
            {
                if ((std::string::npos != text.find('"')) && (nullptr != std::strchr(statement, '"')))
                {
                    // A '"' the text leaves open (no name to the lexer) would pair with the statement's.
                    continue;
                }
                std::string const statements = text + "\n;" + statement;
                Check(Occurrences(StatementTextLog::MaskSecrets(statements), "Qz7xW") <= Occurrences(text, "Qz7xW"));
            }
        }
    }

    /// The server's messages as a log shows them: whatever the value or statement text the server
    /// quotes back in each of its forms, a secret inside it is never shown; nor is one in any quoted
    /// span, in any language's quotes, whatever stands around and inside the span, nor one in the
    /// words of a message the application raised.
    void ServerMessages(char const* in_text, size_t in_size)
    {
        static char const* const forms[][2] = {
            {"ERROR:  syntax error at or near \"", "\""},
            {"ERROR:  unterminated quoted string at or near \"'", "\""},
            {"[SQLState 22P02] ERROR:  invalid input syntax for type integer: \"", "\""},
            {"ERROR:  value \"", "\" is out of range for type integer"},
            {"ERROR:  invalid value \"", "\" for \"YYYY\"\nDETAIL:  Value must be an integer."},
            {"ERROR:  time zone \"", "\" not recognized"},
            {"ERROR:  syntax error at or near \"x\"\nLINE 1: SELECT ", " FROM t\n          ^"},
            {"ERROR:  duplicate key value violates unique constraint \"t_pkey\"\nDETAIL:  Key (k)=(",
             ") already exists."},
            {"ERROR:  boom\nHINT:  h\nQUERY:  SELECT ", "\nCONTEXT:  PL/pgSQL function f() line 1 at RAISE"},
            {"ERROR:  invalid input syntax for type json\nDETAIL:  Token \"", "\" is invalid.\nCONTEXT:  JSON data"},
            {"[SQLState P0001] ERROR:  ", ""},
            {"[SQLState P0001] ERREUR:  login refused for ", "\nCONTEXT:  PL/pgSQL function f() line 1 at RAISE"},
        };
        static char const* const quotes[][2] = {
            {"\"", "\""},
            {"'", "'"},
            {"\xC2\xAB", "\xC2\xBB"},
            {"\xC2\xBB", "\xC2\xAB"},
            {"\xE2\x80\x9E", "\xE2\x80\x9C"},
            {"\xE2\x80\x9C", "\xE2\x80\x9D"},
            {"\xE3\x80\x8C", "\xE3\x80\x8D"},
        };
        std::string const value = (0 == in_size) ? std::string() : std::string(in_text, in_size);
        for (auto const& form : forms)
        {
            std::string const message = std::string(form[0]) + value + "Qz7xW" + form[1];
            Check(Occurrences(Kadro::Support::ServerMessageLog::Masked(message), "Qz7xW") <=
                  Occurrences(std::string(form[0]) + value + form[1], "Qz7xW"));
        }
        // The input in three parts: before the span, inside it before the secret, after the secret.
        std::string const before = value.substr(0, value.size() / 3);
        std::string const inside = value.substr(value.size() / 3, value.size() / 3);
        std::string const after = value.substr(2 * (value.size() / 3));
        for (char const* start : {"[SQLState 42P01] ERROR:  relation ", "FEHLER:  ", ""})
        {
            for (auto const& quote : quotes)
            {
                std::string const around = std::string(start) + before + quote[0] + inside;
                std::string const message = around + "Qz7xW" + after + quote[1];
                Check(Occurrences(Kadro::Support::ServerMessageLog::Masked(message), "Qz7xW") <=
                      Occurrences(around + after + quote[1], "Qz7xW"));
                // The same message as an exception's description quotes it.
                std::string escaped;
                for (char const c : message)
                {
                    escaped += ('"' == c) ? std::string("\\\"") : std::string(1, c);
                }
                std::string const description = "Unformatted ErrorException: {Message=\"" + escaped +
                                                "\" ComponentID=1 RowNumber=UNKNOWN ColumnNumber=UNKNOWN "
                                                "CustomState=\"42P01\" DiagState=3}";
                Check(Occurrences(Kadro::Support::ServerMessageLog::Masked(description), "Qz7xW") <=
                      Occurrences(around + after + quote[1], "Qz7xW"));
            }
        }
    }

    void Statements(uint8_t const* in_data, size_t in_size)
    {
        const kadro_wstring text(in_data, static_cast<int>(in_size), ENC_UTF_8);
        const int length = text.GetLength();
        if (length < 64)
        {
            static Oracles s_oracles;
            if (0 != length)
            {
                Escapes(s_oracles.scan, text, EscapeLexer::ScanUnit);
                Escapes(s_oracles.type, text, EscapeLexer::EscapeType);
                Escapes(s_oracles.like, text, EscapeLexer::LikeEscape);
            }
        }

        Masking(text);

        for (bool const backslashes : {false, true})
        {
            ZEVQueryParser parser;
            parser.ProcessStatement(text, backslashes);
            Check(parser.GetQueryCount() >= 1);
            if (parser.IsInsertWithValuesStatement() && !parser.IsInsertWithValuesWithMultipleRows())
            {
                const int open = parser.GetIndexOfFirstOpenBracketAfterInsertValues();
                const int close = parser.GetIndexOfFirstCloseBracketAfterInsertValues();
                Check((-1 == open) || ((open < length) && (u'(' == text.CodeUnitAt(open))));
                Check((-1 == close) || ((close < length) && (u')' == text.CodeUnitAt(close))));
            }
        }

        ZEVReplacer replacer;
        ODBCEscaper escaper;
        try
        {
            (void)escaper.Apply(replacer, text);
        }
        catch (ErrorException const&)
        {
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* in_data, size_t in_size)
{
    // A block of exactly the input's size, so that a read past it is caught.
    std::vector<char> text(in_data, in_data + in_size);
    const char* start = text.empty() ? nullptr : text.data();
    Dates(start, in_size);
    Timestamps(start, in_size);
    Zones(start, in_size);
    Money(start, in_size);
    Statements(in_data, in_size);
    ServerMessages(start, in_size);
    Check(text.empty() || (0 == std::memcmp(text.data(), in_data, in_size)));
    return 0;
}
