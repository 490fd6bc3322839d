// The server's messages as a log shows them: what the server quotes back of the statement or of a
// value is masked, the rest of the message stays.

#include "Support/ServerMessageLog.h"

#include <gtest/gtest.h>

#include <string>

using Kadro::Support::ServerMessageLog::Masked;

TEST(ServerMessageLog, WhatTheServerQuotesBackIsMasked)
{
    struct Case
    {
        char const* message;
        char const* shown;
    };
    Case const cases[] = {
        {"[SQLState 42601] ERROR:  unterminated quoted string at or near \"'SEKRET\"",
         "[SQLState 42601] ERROR:  unterminated quoted string at or near \"***\""},
        {"ERROR:  syntax error at or near \"UNTILL\"\nLINE 1: ALTER ROLE r PASSWORD 'SEKRET' VALID UNTILL 'x'\n"
         "                                           ^",
         "ERROR:  syntax error at or near \"***\"\nLINE 1:  ***\n                                           ^"},
        {"ERROR:  syntax error at or near \"\"\"\"", "ERROR:  syntax error at or near \"***\""},
        {"ERROR:  invalid input syntax for type integer: \"SEK\"RET\"", "ERROR:  invalid input syntax for type "
                                                                        "integer: \"***\""},
        {"ERROR:  invalid input syntax for type integer: \"SEK\nHINT:  RET\"",
         "ERROR:  invalid input syntax for type integer: \"***\nHINT:  ***"},
        {"ERROR:  value \"99999999999\" is out of range for type integer",
         "ERROR:  value \"***\" is out of range for type integer"},
        {"ERROR:  invalid value \"SEKRET\" for \"YYYY\"\nDETAIL:  Value must be an integer.",
         "ERROR:  invalid value \"***\" for \"YYYY\"\nDETAIL:  ***"},
        {"ERROR:  time zone \"SEKRET\" not recognized", "ERROR:  time zone \"***\" not recognized"},
        {"ERROR:  invalid byte sequence for encoding \"UTF8\": 0xff 0x53",
         "ERROR:  invalid byte sequence for encoding \"UTF8\": 0x***"},
        {"ERROR:  duplicate key value violates unique constraint \"t_pkey\"\nDETAIL:  Key (k)=(SEKRET) already "
         "exists.",
         "ERROR:  duplicate key value violates unique constraint \"t_pkey\"\nDETAIL:  ***"},
        {"ERROR:  invalid input syntax for type json\nDETAIL:  Token \"SEKRET\" is invalid.\nCONTEXT:  JSON data, "
         "line 1: SEKRET\nmore SEKRET",
         "ERROR:  invalid input syntax for type json\nDETAIL:  ***\nCONTEXT:  ***\n***"},
        {"ERROR:  boom\nQUERY:  SELECT 'SEKRET'\nCONTEXT:  PL/pgSQL function f() line 3 at PERFORM",
         "ERROR:  boom\nQUERY:  ***\nCONTEXT:  ***"},
        // An exception's description, which escapes the quotes of its text.
        {"{Message=\"Params=[[SQLState 22P02] ERROR:  invalid input syntax for type integer: \\\"SEKRET\\\"])\" "
         "CustomState=\"22P02\"}",
         "{Message=\"Params=[[SQLState 22P02] ERROR:  invalid input syntax for type integer: \\\"***\\\"])\" "
         "CustomState=\"22P02\"}"},
        // Nothing quoted back: the message stays whole.
        {"ERROR:  relation \"t\" does not exist", "ERROR:  relation \"t\" does not exist"},
        {"ERROR:  division by zero", "ERROR:  division by zero"},
        {"NOTICE:  table \"t\" does not exist, skipping", "NOTICE:  table \"t\" does not exist, skipping"},
        {"", ""},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.shown, Masked(c.message)) << c.message;
    }
}
