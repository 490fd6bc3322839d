#include "Statement/States/StatementTextLog.h"

#include "RecordingLogger.h"
#include "Tools/KadroTrace.h"

#include <gtest/gtest.h>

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
        {"COPY t FROM 's3://b' ACCESS_KEY_ID 'AK' SECRET_ACCESS_KEY 'SK' SESSION_TOKEN 'TK'",
         "COPY t FROM 's3://b' ACCESS_KEY_ID '***' SECRET_ACCESS_KEY '***' SESSION_TOKEN '***'"},
        {"SET secret TO E'a\\'b'", "SET secret TO E'a\\'b'"},
        {"x SECRET E'a\\'b' y", "x SECRET '***' y"},
        {"x TOKEN $$a'b$$ y", "x TOKEN '***' y"},
        {"x PASSWORD 'unterminated", "x PASSWORD '***'"},
        {"SELECT 'PASSWORD', 'visible' FROM passwords", "SELECT 'PASSWORD', 'visible' FROM passwords"},
        {"SELECT \"password\" FROM t WHERE a = 'visible'", "SELECT \"password\" FROM t WHERE a = 'visible'"},
        {"SELECT password_hash FROM t WHERE x = 'kept'", "SELECT password_hash FROM t WHERE x = 'kept'"},
        {"SELECT 1", "SELECT 1"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.masked, StatementTextLog::MaskSecrets(c.text)) << c.text;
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
