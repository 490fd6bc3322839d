#include "DataEngine/ZEVStatementSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kadro::RuvadirERIDIZE;

namespace
{
    /// A piece as "<text>" followed by "|<marker>" for each of its markers.
    std::vector<std::string> Split(std::string const& in_text)
    {
        std::vector<std::string> pieces;
        for (ZEVStatementPiece const& piece : ZEVSplitStatements(in_text, false))
        {
            std::string shown = piece.m_text;
            for (uint16_t const marker : piece.m_markers)
            {
                shown += "|" + std::to_string(marker);
            }
            pieces.push_back(shown);
        }
        return pieces;
    }
}

// Statements end at semicolons outside what the server reads as one token or block; each keeps
// the markers it uses, numbered from $1 again.
TEST(StatementSplitterTest, StatementsEndWhereTheServerEndsThem)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> pieces;
    };
    std::vector<Case> const cases = {
        {"SELECT 1", {"SELECT 1"}},
        {"SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {" ; ;SELECT 1;;  -- done\n", {"SELECT 1"}},
        {"SELECT ($1); SELECT ($2), ($3)", {"SELECT ($1)|1", "SELECT ($1), ($2)|2|3"}},
        // Markers keep the order of their numbers, however they are written.
        {"SELECT $1; SELECT $3, $2, $3", {"SELECT $1|1", "SELECT $2, $1, $2|2|3"}},
        {"SELECT ';', \";\", $1; SELECT 2", {"SELECT ';', \";\", $1|1", "SELECT 2"}},
        {"SELECT 'it''s;', E'\\';', $1; SELECT e'\\\\'; SELECT 3",
         {"SELECT 'it''s;', E'\\';', $1|1", "SELECT e'\\\\'", "SELECT 3"}},
        {"SELECT /* ; /* ; */ ; */ 1; SELECT -- ;\r2", {"SELECT /* ; /* ; */ ; */ 1", "SELECT -- ;\r2"}},
        {"SELECT $$;$1$$, $t$ ; $$ ; $t$, $1; SELECT 2", {"SELECT $$;$1$$, $t$ ; $$ ; $t$, $1|1", "SELECT 2"}},
        // A $ inside a name opens nothing and is no marker.
        {"SELECT a$1, b$$; SELECT $2", {"SELECT a$1, b$$", "SELECT $1|2"}},
        // A rule's actions in brackets, a routine's BEGIN ... END body with a CASE inside.
        {"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b VALUES (2)); SELECT 1",
         {"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b VALUES (2))", "SELECT 1"}},
        {"create or replace procedure p() language sql begin atomic insert into t values (1); "
         "select case when true then 1 end; end; call p()",
         {"create or replace procedure p() language sql begin atomic insert into t values (1); "
          "select case when true then 1 end; end",
          "call p()"}},
        {"BEGIN; SELECT 1; END", {"BEGIN", "SELECT 1", "END"}},
        // Unterminated quotes and comments run to the end of the text.
        {"SELECT 'a; SELECT 2", {"SELECT 'a; SELECT 2"}},
        {"SELECT 1 /* ; /* */ ; SELECT 2", {"SELECT 1 /* ; /* */ ; SELECT 2"}},
        {"SELECT $x$ ; SELECT 2", {"SELECT $x$ ; SELECT 2"}},
        {"", {}},
        {"/* only */ -- a comment", {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.pieces, Split(c.text));
    }
}
