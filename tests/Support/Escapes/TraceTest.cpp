// The escape rewriter traces its steps at level 3; a statement text may carry credentials, so the
// trace shows it with its string constants hidden, at every level, and never dumps its bytes.

#include "EscapesTestSupport.h"

#include "Tools/KadroTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Kadro::Support;
using namespace KadroEscapesTest;

TEST(EscaperTraceDeath, ShowsNoStringConstant)
{
    char path[] = "/tmp/kadro_escaper_trace_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string value = std::string("5f:") + path; // f: flushed after every line
    EXPECT_EXIT(
        {
            // The child reads the switch afresh.
            setenv("TR4CE", value.c_str(), 1);
            kadro_trace_mode = KADRO_TRACE_UNREAD;
            ODBCEscaper escaper;
            Outcome const outcome = Rewrite(escaper, "/* owner's note */ ALTER USER u PASSWORD 'Hunter2x' -- {fn x()}\n"
                                                     ";SELECT {fn ucase(E'Hunter3x\\'')}, ? FROM t "
                                                     "WHERE a = 'Hunter4x\\' Hunter5x' OR b = $$Hunter6x$$");
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            std::string const trace = text.str();
            bool const ok = (std::string::npos != trace.find("PASSWORD '***'")) &&
                            (std::string::npos == trace.find("Hunter")) &&
                            // nor the bytes of the text, code unit by code unit
                            (std::string::npos == trace.find("u.n.t.e.r")) &&
                            (std::string::npos != outcome.m_output.find("Hunter5x"));
            std::fputs(trace.c_str(), stderr);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path);
}
