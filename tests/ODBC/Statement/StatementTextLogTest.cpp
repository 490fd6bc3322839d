#include "Statement/States/StatementTextLog.h"

#include "RecordingLogger.h"
#include "Support/StatementLexer.h"
#include "Tools/KadroTrace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Kadro::ODBC::StatementTextLog;

TEST(StatementTextLog, MasksTheLiteralsAfterSecretKeywords)
{
    struct Case
    {
        char const* text;
        char const* masked;
    };
    Case const cases[] = {
        {"CREATE USER bob PASSWORD 'hunter2'", "CREATE USER bob PASSWORD '***'"},
        {"alter user bob with password = 'it''s'", "alter user bob with password = '***'"},
        {"COPY t FROM 's3://b' CREDENTIALS 'aws_access_key_id=A;aws_secret_access_key=B' CSV",
         "COPY t FROM 's3://b' CREDENTIALS '***' CSV"},
        // A key id is no secret.
        {"COPY t FROM 's3://b' ACCESS_KEY_ID 'AK' SECRET_ACCESS_KEY 'SK' SESSION_TOKEN 'TK'",
         "COPY t FROM 's3://b' ACCESS_KEY_ID 'AK' SECRET_ACCESS_KEY '***' SESSION_TOKEN '***'"},
        {"SET secret TO E'a\\'b'", "SET secret TO '***'"},
        {"x SECRET E'a\\'b' y", "x SECRET '***' y"},
        {"x TOKEN $$a'b$$ y", "x TOKEN '***' y"},
        {"x PASSWORD 'unterminated", "x PASSWORD '***'"},
        {"SELECT 'PASSWORD', 'next' FROM passwords", "SELECT 'PASSWORD', '***' FROM passwords"},
        {"SELECT \"password\" FROM t WHERE a = 'visible'", "SELECT \"password\" FROM t WHERE a = 'visible'"},
        {"SELECT password_hash FROM t WHERE x = 'kept'", "SELECT password_hash FROM t WHERE x = 'kept'"},
        {"SELECT 1", "SELECT 1"},
        // A quoted credential word, and the password of a connection string in any constant.
        {"ALTER USER MAPPING FOR u SERVER s OPTIONS (SET \"password\" 'SEKRET')",
         "ALTER USER MAPPING FOR u SERVER s OPTIONS (SET \"password\" '***')"},
        {"ALTER USER MAPPING FOR u SERVER s OPTIONS (ADD user 'u', U&\"Password\" 'SEKRET')",
         "ALTER USER MAPPING FOR u SERVER s OPTIONS (ADD user 'u', U&\"Password\" '***')"},
        // A constant that names a credential shows up to its name.
        {"CREATE SUBSCRIPTION s CONNECTION 'host=h password=SEKRET dbname=d' PUBLICATION p",
         "CREATE SUBSCRIPTION s CONNECTION 'host=h password***' PUBLICATION p"},
        {"SELECT dblink_connect('c', 'host=h PASSWORD = ''SE KRET'' user=u')",
         "SELECT dblink_connect('c', 'host=h PASSWORD***')"},
        {"SELECT dblink_connect(E'sslpassword=\\'SE KRET\\' host=h')", "SELECT dblink_connect(E'sslpassword***')"},
        {"SELECT dblink_connect($c$host=h pwd=SEKRET$c$)", "SELECT dblink_connect($c$host=h pwd=***$c$)"},
        {"CREATE SUBSCRIPTION s CONNECTION 'postgresql://u:SEKRET@h/d?sslmode=require' PUBLICATION p",
         "CREATE SUBSCRIPTION s CONNECTION 'postgresql://u:***@h/d?sslmode=require' PUBLICATION p"},
        {"SELECT 'host=h user=u', 'a = b', 'http://h/p:x@y'", "SELECT 'host=h user=u', 'a = b', 'http://h/p:x@y'"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.masked, StatementTextLog::MaskSecrets(c.text)) << c.text;
    }
}

// The text is read as the server reads it: comments (nested, holding quotes) and every form of
// string constant before, between and after.
TEST(StatementTextLog, MasksAcrossCommentsAndEveryStringForm)
{
    struct Case
    {
        char const* text;
        char const* masked;
    };
    Case const cases[] = {
        {"/* owner's note */ ALTER USER u PASSWORD 'x1'", "/* owner's note */ ALTER USER u PASSWORD '***'"},
        {"-- don't\nALTER USER u PASSWORD 'x1'", "-- don't\nALTER USER u PASSWORD '***'"},
        {"/* a /* it's */ b's */ ALTER USER u PASSWORD 'x1'", "/* a /* it's */ b's */ ALTER USER u PASSWORD '***'"},
        {"ALTER USER u PASSWORD U&'x1\\0041'", "ALTER USER u PASSWORD '***'"},
        {"ALTER USER u PASSWORD u&'x1' UESCAPE '!'", "ALTER USER u PASSWORD '***' UESCAPE '!'"},
        {"ALTER USER u PASSWORD N'x1'", "ALTER USER u PASSWORD '***'"},
        {"ALTER USER u PASSWORD e'x1\\'x2'", "ALTER USER u PASSWORD '***'"},
        {"ALTER USER u PASSWORD $tag$x1$$x2$tag$ VALID UNTIL 'infinity'",
         "ALTER USER u PASSWORD '***' VALID UNTIL 'infinity'"},
        {"ALTER USER u PASSWORD /* it's */ 'x1'", "ALTER USER u PASSWORD /* it's */ '***'"},
        {"ALTER USER u PASSWORD -- the new one's\n 'x1'", "ALTER USER u PASSWORD -- the new one's\n '***'"},
        {"ALTER USER u PASSWORD 'x1'\n'x2' VALID UNTIL 'infinity'",
         "ALTER USER u PASSWORD '***' VALID UNTIL 'infinity'"},
        // With standard_conforming_strings off the server reads 'x1\' x2' as one constant.
        {"ALTER USER u PASSWORD 'x1\\' x2'", "ALTER USER u PASSWORD '***'"},
        // With it on, 'a\' ends, and the constant after it names a credential: both readings masked.
        {"SELECT 'a\\' ' ; ALTER USER u PASSWORD 'x1'", "SELECT 'a\\' ' ; ALTER USER u PASSWORD***'***'"},
        {"SELECT '/* ''' AS c; ALTER USER u PASSWORD 'x1' -- */",
         "SELECT '/* ''' AS c; ALTER USER u PASSWORD '***' -- */"},
        {"SELECT $$ PASSWORD $$, 'next'", "SELECT $$ PASSWORD $$, '***'"},
        {"SELECT 1 /* PASSWORD */ , 'kept'", "SELECT 1 /* PASSWORD */ , 'kept'"},
        // A credential word in double quotes is one too (OPTIONS (SET "password" '...') runs).
        {"SELECT \"password\" 'x1'", "SELECT \"password\" '***'"},
        {"ALTER USER \"\xc3\x9c's\" PASSWORD 'x1' -- \xc3\xa9", "ALTER USER \"\xc3\x9c's\" PASSWORD '***' -- \xc3\xa9"},
        {"ALTER USER u PASSWORD /* open 'x1'", "ALTER USER u PASSWORD /* open 'x1'"},
        // Backquotes quote nothing: the server takes them for operators' characters.
        {"SELECT 1 ` 2; ALTER USER u PASSWORD 'x1'; SELECT 3 ` 4",
         "SELECT 1 ` 2; ALTER USER u PASSWORD '***'; SELECT 3 ` 4"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.masked, StatementTextLog::MaskSecrets(c.text)) << c.text;
    }
}

// A body in dollar quotes is statement text, read as the rest is; a statement built as text names
// its credential in one constant and gives it in another; a connection string's value ends where
// its own rules end it; a credential word is any word the key names' rule takes for one.
TEST(StatementTextLog, MasksCredentialsInBodiesBuiltStatementsAndConnectionStrings)
{
    struct Case
    {
        char const* text;
        char const* masked;
    };
    Case const cases[] = {
        {"DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'app') THEN CREATE ROLE app LOGIN "
         "PASSWORD 'SEKRET'; END IF; END$$",
         "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'app') THEN CREATE ROLE app LOGIN "
         "PASSWORD '***'; END IF; END$$"},
        {"CREATE FUNCTION f() RETURNS void AS $f$ ALTER ROLE r PASSWORD 'SEKRET' $f$ LANGUAGE sql",
         "CREATE FUNCTION f() RETURNS void AS $f$ ALTER ROLE r PASSWORD '***' $f$ LANGUAGE sql"},
        // Bodies within bodies.
        {"DO $a$ BEGIN EXECUTE $b$ ALTER ROLE r PASSWORD $c$SEKRET$c$ $b$; END $a$",
         "DO $a$ BEGIN EXECUTE $b$ ALTER ROLE r PASSWORD '***' $b$; END $a$"},
        {"DO $$BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', 'app', 'SEKRET'); END$$",
         "DO $$BEGIN EXECUTE format('ALTER ROLE %I PASSWORD***', '***', '***'); END$$"},
        {"DO $$BEGIN EXECUTE 'ALTER ROLE app PASSWORD ' || quote_literal('SEKRET'); END$$",
         "DO $$BEGIN EXECUTE 'ALTER ROLE app PASSWORD***' || quote_literal('***'); END$$"},
        {"DO $$BEGIN EXECUTE 'ALTER ROLE app PASSWORD ''SEKRET'''; END$$",
         "DO $$BEGIN EXECUTE 'ALTER ROLE app PASSWORD***'; END$$"},
        // A masked constant that names a credential makes the later ones secret as well.
        {"ALTER USER u PASSWORD 'x PASSWORD %L', 'SEKRET'", "ALTER USER u PASSWORD '***', '***'"},
        // The end of the statement ends what a named constant makes secret.
        {"SELECT 'password'; SELECT 'kept'", "SELECT 'password'; SELECT 'kept'"},
        {"SELECT 'nothing here', 'kept'", "SELECT 'nothing here', 'kept'"},
        // Connection strings in constants: a braced value to its closing brace, an escaped blank.
        {"SELECT f('DRIVER=x;PWD={pw x;y}};z};UID=u')", "SELECT f('DRIVER=x;PWD***')"},
        {"SELECT f($$DRIVER=x;PWD={pw x;y}};z};UID=u$$)", "SELECT f($$DRIVER=x;PWD=***;UID=u$$)"},
        {"SELECT f($$host=h password=a\\ b dbname=d$$)", "SELECT f($$host=h password=*** dbname=d$$)"},
        {"SELECT f($$host=h password={open$$)", "SELECT f($$host=h password=***$$)"},
        // The warehouse's COPY and UNLOAD credentials, whatever their names.
        {"COPY t FROM 's3://b' MASTER_SYMMETRIC_KEY 'SEKRET' ENCRYPTED",
         "COPY t FROM 's3://b' MASTER_SYMMETRIC_KEY '***' ENCRYPTED"},
        {"UNLOAD ('select 1') TO 's3://b' IAM_ROLE 'arn' KMS_KEY_ID 'k' SSLPASSWORD 'SEKRET'",
         "UNLOAD ('select 1') TO 's3://b' IAM_ROLE 'arn' KMS_KEY_ID 'k' SSLPASSWORD '***'"},
        {"SELECT 1 WHERE api_token = 'SEKRET'", "SELECT 1 WHERE api_token = '***'"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.masked, StatementTextLog::MaskSecrets(c.text)) << c.text;
    }
}

// What follows a credential word is secret to the end of its clause, whichever words or signs join
// them; a name that holds one (a setting, an option, a function, its escapes read) makes the
// constants of its clause or its call secret; the clause ends where another begins.
TEST(StatementTextLog, MasksTheClauseOfACredentialWordWhateverJoinsThem)
{
    struct Case
    {
        char const* text;
        char const* masked;
    };
    Case const cases[] = {
        // Settings given with TO or '=', in a session, a role's or a database's defaults.
        {"SET app.password TO 'SEKRET'", "SET app.password TO '***'"},
        {"SET LOCAL app.password TO 'SEKRET'", "SET LOCAL app.password TO '***'"},
        {"ALTER ROLE r SET app.api_token TO 'SEKRET'", "ALTER ROLE r SET app.api_token TO '***'"},
        {"ALTER DATABASE d SET \"app.jwt_secret\" TO 'SEKRET'", "ALTER DATABASE d SET \"app.jwt_secret\" TO '***'"},
        {"ALTER SYSTEM SET app.password = 'SEKRET'", "ALTER SYSTEM SET app.password = '***'"},
        {"ALTER ROLE r IN DATABASE d SET app.tokens TO 'SEK', 'RET'",
         "ALTER ROLE r IN DATABASE d SET app.tokens TO '***', '***'"},
        // A value that is no string: a bare word, a number.
        {"SET app.password TO hunter2", "SET app.password TO ***"},
        // A quoted name as the value: a doubled quote is inside it, one left open runs to the end.
        {"SET app.password TO \"SEK\"\"RET\"; SELECT 'kept'", "SET app.password TO ***; SELECT 'kept'"},
        {"ALTER ROLE r SET app.password TO \"SEKRET", "ALTER ROLE r SET app.password TO ***"},
        {"ALTER USER MAPPING FOR u SERVER s OPTIONS (password \"SEKRET')",
         "ALTER USER MAPPING FOR u SERVER s OPTIONS (password ***"},
        {"SET app.password = hunter2; SELECT 'kept'", "SET app.password = ***; SELECT 'kept'"},
        {"SET app.secret_pin TO 123456", "SET app.secret_pin TO ***"},
        {"SET app.secret_rate = 1.5e-3", "SET app.secret_rate = ***"},
        {"COPY t FROM 's3://b' CREDENTIALS AS 'SEKRET' CSV", "COPY t FROM 's3://b' CREDENTIALS AS '***' CSV"},
        // A name written with escapes.
        {"ALTER USER MAPPING FOR u SERVER s OPTIONS (SET U&\"pass\\0077ord\" 'SEKRET')",
         "ALTER USER MAPPING FOR u SERVER s OPTIONS (SET U&\"pass\\0077ord\" '***')"},
        // The UESCAPE clause belongs to the name or the constant before it: neither value nor clause.
        {"ALTER USER MAPPING FOR u SERVER s OPTIONS (SET U&\"pass!+000077ord\" UESCAPE '!' 'SEKRET')",
         "ALTER USER MAPPING FOR u SERVER s OPTIONS (SET U&\"pass!+000077ord\" UESCAPE '!' '***')"},
        {"SET U&\"app.pass!0077ord\" UESCAPE '!' TO 'SEKRET'; SELECT 'kept'",
         "SET U&\"app.pass!0077ord\" UESCAPE '!' TO '***'; SELECT 'kept'"},
        {"SELECT set_config(U&'app.pass!0077ord' UESCAPE '!', 'SEKRET', false)",
         "SELECT set_config(U&'***' UESCAPE '!', '***', false)"},
        {"SELECT set_config(u&'app.pass\\0077ord', 'SEKRET', false)", "SELECT set_config(u&'***', '***', false)"},
        {"SET u&\"app.pass\\0077ord\" TO 'SEKRET'", "SET u&\"app.pass\\0077ord\" TO '***'"},
        {"OPTIONS (ADD user 'kept', \"password\" 'SEKRET', host 'h')",
         "OPTIONS (ADD user 'kept', \"password\" '***', host 'h')"},
        {"SELECT set_config(E'app.pass\\x77ord', 'SEKRET', false)", "SELECT set_config(E'***', '***', false)"},
        // A function whose name holds a credential word: the constants of its call.
        {"SELECT change_password('u', 'SEKRET')", "SELECT change_password('***', '***')"},
        {"{call change_password('u', 'SEKRET')}", "{call change_password('***', '***')}"},
        {"SELECT auth.set_password ('u', f('SEKRET')), 'kept'", "SELECT auth.set_password ('***', f('***')), 'kept'"},
        {"SELECT change_password($1, $2)", "SELECT change_password($1, $2)"},
        // A value built by an expression, and the clauses after it.
        {"UPDATE users SET password_hash = crypt('SEKRET', gen_salt('bf')) WHERE name = 'kept'",
         "UPDATE users SET password_hash = crypt('***', gen_salt('***')) WHERE name = 'kept'"},
        {"UPDATE t SET api_token = 'SEK' || 'RET', name = 'kept'",
         "UPDATE t SET api_token = '***' || '***', name = 'kept'"},
        {"SELECT 1 FROM t WHERE api_token IN ('SEK', 'RET') AND owner = 'kept'",
         "SELECT 1 FROM t WHERE api_token IN ('***', '***') AND owner = 'kept'"},
        {"SELECT password_hash AS h, name FROM t WHERE x = 'kept'",
         "SELECT password_hash AS h, name FROM t WHERE x = 'kept'"},
        {"SELECT password_hash, 'kept' FROM t", "SELECT password_hash, 'kept' FROM t"},
        {"SELECT api_token = u.token_of FROM t WHERE 'kept' = x",
         "SELECT api_token = u.token_of FROM t WHERE 'kept' = x"},
        // A CASE expression is one value, to its END; NULL and DEFAULT are no secret.
        {"UPDATE users SET password = CASE WHEN x THEN 'SEK' ELSE 'RET' END, name = 'kept'",
         "UPDATE users SET password = CASE WHEN x THEN '***' ELSE '***' END, name = 'kept'"},
        {"SELECT CASE WHEN api_token = 'SEKRET' THEN 'kept' END, 'kept'",
         "SELECT CASE WHEN api_token = '***' THEN 'kept' END, 'kept'"},
        {"UPDATE users SET password = NULL, name = 'kept'", "UPDATE users SET password = NULL, name = 'kept'"},
        {"SET app.password TO DEFAULT", "SET app.password TO DEFAULT"},
        // An INSERT's column that holds a credential word: its place in every row, or, from a query,
        // every later constant.
        {"INSERT INTO users (name, email, password) VALUES ('kept', 'a@x', 'SEK'), ('kept', f('b@x'), md5('RET'))",
         "INSERT INTO users (name, email, password) VALUES ('kept', 'a@x', '***'), ('kept', f('b@x'), md5('***'))"},
        {"WITH n AS (INSERT INTO api_tokens (\"token\", n) VALUES ('SEKRET', 42) RETURNING id) SELECT 'kept' FROM n",
         "WITH n AS (INSERT INTO api_tokens (\"token\", n) VALUES ('***', 42) RETURNING id) SELECT 'kept' FROM n"},
        {"INSERT INTO users (name, api_token) SELECT name, 'SEKRET' FROM t WHERE x = 'y'",
         "INSERT INTO users (name, api_token) SELECT name, '***' FROM t WHERE x = '***'"},
        {"INSERT INTO users (name, password) VALUES ($1, $2); INSERT INTO t (a, b) VALUES ('kept', 7)",
         "INSERT INTO users (name, password) VALUES ($1, $2); INSERT INTO t (a, b) VALUES ('kept', 7)"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.masked, StatementTextLog::MaskSecrets(c.text)) << c.text;
    }
}

// Random texts, seeded: PASSWORD, then comments and blanks, then a string constant in one of its
// forms, among other statements; no constant's content survives the masking.
TEST(StatementTextLog, NoSecretConstantSurvives)
{
    std::mt19937 random(20261216);
    auto pick = [&random](std::vector<std::string> const& in_choices)
    { return in_choices[std::uniform_int_distribution<std::size_t>(0, in_choices.size() - 1)(random)]; };
    std::vector<std::string> const around = {"",
                                             "SELECT 'it''s' AS a; ",
                                             "/* owner's note */ ",
                                             "-- don't\n",
                                             "/* a /* it's */ b */ ",
                                             "SELECT E'\\'' ; ",
                                             "SELECT $q$ ' $q$; ",
                                             "SELECT \"o'k\" FROM t; ",
                                             "SELECT U&'\\00e9' ; "};
    std::vector<std::string> const between = {" ",           "\n", " = ",  " /* it's */ ", " -- a'b\n ",
                                              "\t/*/**/*/ ", "=",  " TO ", " AS ",         " TO /* x */ "};
    std::vector<std::string> const keywords = {"PASSWORD", "password", "Password"};
    std::vector<std::string> const statements = {"ALTER USER u WITH ", "CREATE USER \"b\" ", "ALTER ROLE r ",
                                                 "SET LOCAL app.", "ALTER DATABASE d SET app_"};
    int const rounds = 2000;
    for (int round = 0; round < rounds; ++round)
    {
        std::string const secret = "S3cr" + std::to_string(round) + "t";
        std::string const body = pick({secret, "it''s" + secret, secret + "''", "a b " + secret});
        std::string constant;
        switch (std::uniform_int_distribution<int>(0, 6)(random))
        {
        case 0:
            constant = "'" + body + "'";
            break;
        case 1:
            constant = "E'" + body + "\\''";
            break;
        case 2:
            constant = "U&'" + body + "'";
            break;
        case 3:
            constant = "$$" + secret + "$$";
            break;
        case 4:
            constant = "$k$" + secret + "$k$";
            break;
        case 5:
            constant = "'x\\' " + secret + "'";
            break;
        default:
            constant = "'" + body + "'\n'" + secret + "'";
            break;
        }
        std::string const text = pick(around) + pick(statements) + pick(keywords) + pick(between) + constant +
                                 pick({"", " VALID UNTIL 'infinity'", ";", " -- done"}) + pick({"", " ", "; SELECT 1"});
        std::string const masked = StatementTextLog::MaskSecrets(text);
        ASSERT_EQ(std::string::npos, masked.find(secret)) << text << "\n" << masked;
        ASSERT_NE(std::string::npos, masked.find("'***'")) << text;
    }
}

TEST(StatementTextLog, WrittenOnlyAtDebugOrFiner)
{
    KadroFake::RecordingLogger info(Kadro::Support::LOG_INFO);
    StatementTextLog::LogPreparedText(&info, "CREATE USER bob PASSWORD 'x'", "StatementState", "InternalPrepare");
    EXPECT_TRUE(info.Lines().empty());

    KadroFake::RecordingLogger debug(Kadro::Support::LOG_DEBUG);
    StatementTextLog::LogPreparedText(&debug, "CREATE USER bob PASSWORD 'x'", "StatementState", "InternalPrepare");
    ASSERT_EQ(1u, debug.LinesContaining("Preparing query: CREATE USER bob PASSWORD '***'").size());
    EXPECT_TRUE(debug.LinesContaining("'x'").empty());

    StatementTextLog::LogPreparedText(nullptr, "SELECT 1", "StatementState", "InternalPrepare");

    // What the caller asks before it makes the text; the trace shows it at any logger level.
    bool const traced = 0 != kadro_trace_mode;
    EXPECT_EQ(traced, StatementTextLog::IsShown(&info));
    EXPECT_EQ(traced, StatementTextLog::IsShown(nullptr));
    EXPECT_TRUE(StatementTextLog::IsShown(&debug));
}

namespace
{
    std::string ForLog(std::string const& in_text)
    {
        return Kadro::Support::StatementLexer::ForLog(
            Kadro::Support::kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                          static_cast<int>(in_text.size()), Kadro::Support::ENC_UTF_8));
    }
}

// A long text is shown by its head, masked, and its length: the line stays a few KiB whatever the
// text's length (a text of a gigabyte once made the log abort the process).
TEST(StatementTextLog, ShowsTheHeadOfALongTextAndItsLength)
{
    int const head = Kadro::Support::StatementLexer::LOGGED_CHARACTERS;
    std::string const start = "ALTER USER u PASSWORD 'Qx1'; SELECT '";
    std::string const text = start + std::string(3 * head, 'y') + "'";
    std::string const shown = ForLog(text);
    std::string const tail = "... [" + std::to_string(text.size()) + " characters in all]";
    EXPECT_EQ(0u, shown.find("ALTER USER u PASSWORD '***'; SELECT 'yyy")) << shown.substr(0, 64);
    ASSERT_GT(shown.size(), tail.size());
    EXPECT_EQ(tail, shown.substr(shown.size() - tail.size()));
    // The head: the text's first characters less the masked constant's.
    EXPECT_EQ(static_cast<size_t>(head) - std::string("'Qx1'").size() + std::string("'***'").size() + tail.size(),
              shown.size());

    // A text of exactly the bound is shown whole; one character more is cut.
    std::string const whole = "SELECT '" + std::string(head - 9, 'z') + "'";
    ASSERT_EQ(static_cast<size_t>(head), whole.size());
    EXPECT_EQ(whole, ForLog(whole));
    EXPECT_EQ(whole + "... [" + std::to_string(head + 1) + " characters in all]", ForLog(whole + " "));

    // Characters, not bytes nor code units: a four-byte character outside the BMP counts once and
    // is never cut in two.
    std::string const emoji = "\xF0\x9F\x98\x80";
    std::string wide;
    for (int i = 0; i < head + 3; ++i)
        wide += emoji;
    std::string const cut = ForLog(wide);
    EXPECT_EQ(
        0u, cut.find(wide.substr(0, emoji.size() * head) + "... [" + std::to_string(head + 3) + " characters in all]"))
        << cut.substr(0, 64);
    EXPECT_EQ(std::string::npos, cut.find("\xEF\xBF\xBD"));
}

// Wherever the bound falls in a secret constant (in any of its forms) or before it, no character
// of the secret reaches the line: the constant the cut opens is masked to the end of the head.
TEST(StatementTextLog, AHeadCutInsideASecretShowsNoneOfIt)
{
    int const head = Kadro::Support::StatementLexer::LOGGED_CHARACTERS;
    std::vector<std::string> const constants = {"'QQQQ''QQQQ'",  "E'QQ\\'QQQQ'", "$k$QQQQQQ$k$",      "$$QQQQQQ$$",
                                                "U&'QQQQQQQQ'",  "N'QQQQQQQQ'",  "'Q\\' QQQQQ'",      "'QQ'\n'QQQQ'",
                                                "/* c */ 'QQQ'", "= 'QQQQQQQQ'", "-- note\n 'QQQQQQ'"};
    std::string const statement = "ALTER USER u PASSWORD ";
    for (std::string const& constant : constants)
    {
        for (size_t before = 0; before <= statement.size() + constant.size(); ++before)
        {
            // The bound falls `before` characters into the statement.
            std::string const text = std::string(head - before, ' ') + statement + constant + " VALID UNTIL 'x'";
            std::string const shown = ForLog(text);
            ASSERT_EQ(std::string::npos, shown.find('Q')) << constant << " cut after " << before << ":\n"
                                                          << shown.substr(head - before);
        }
    }
}

TEST(StatementTextLog, LogsALongTextByItsHead)
{
    KadroFake::RecordingLogger debug(Kadro::Support::LOG_DEBUG);
    std::string const text = "CREATE USER bob PASSWORD 'x' /*" + std::string(1 << 20, '*') + "*/";
    StatementTextLog::LogPreparedText(&debug, Kadro::Support::kadro_wstring(text), "StatementState", "InternalPrepare");
    auto const lines = debug.LinesContaining("Preparing query: CREATE USER bob PASSWORD '***'");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].text.find("... [" + std::to_string(text.size()) + " characters in all]"));
    EXPECT_LT(lines[0].text.size(), 5000u);
}
