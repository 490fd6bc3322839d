// The server's messages as a log shows them: every quoted span of the message, and the words of a
// message the application raised itself, are masked; the rest of the message stays.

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
        // A quote that opens inside a span runs to its own last closer, here the end.
        {"[SQLState 42601] ERROR:  unterminated quoted string at or near \"'SEKRET\"",
         "[SQLState 42601] ERROR:  unterminated quoted string at or near \"***"},
        {"ERROR:  syntax error at or near \"UNTILL\"\nLINE 1: ALTER ROLE r PASSWORD 'SEKRET' VALID UNTILL 'x'\n"
         "                                           ^",
         "ERROR:  syntax error at or near \"***\"\nLINE 1:  ***\n                                           ^"},
        {"ERROR:  syntax error at or near \"\"\"\"", "ERROR:  syntax error at or near \"***\""},
        // An odd number of quotes: the last may open a value, so it runs to the end.
        {"ERROR:  invalid input syntax for type integer: \"SEK\"RET\"",
         "ERROR:  invalid input syntax for type integer: \"***\"***"},
        {"ERROR:  invalid input syntax for type integer: \"SEK\nHINT:  RET\"",
         "ERROR:  invalid input syntax for type integer: \"***\nHINT:  ***"},
        {"ERROR:  value \"99999999999\" is out of range for type integer",
         "ERROR:  value \"***\" is out of range for type integer"},
        {"ERROR:  invalid value \"SEKRET\" for \"YYYY\"\nDETAIL:  Value must be an integer.",
         "ERROR:  invalid value \"***\"\nDETAIL:  ***"},
        {"ERROR:  time zone \"SEKRET\" not recognized", "ERROR:  time zone \"***\" not recognized"},
        {"ERROR:  invalid byte sequence for encoding \"UTF8\": 0xff 0x53",
         "ERROR:  invalid byte sequence for encoding \"***\": 0x***"},
        {"ERROR:  duplicate key value violates unique constraint \"t_pkey\"\nDETAIL:  Key (k)=(SEKRET) already "
         "exists.",
         "ERROR:  duplicate key value violates unique constraint \"***\"\nDETAIL:  ***"},
        {"ERROR:  invalid input syntax for type json\nDETAIL:  Token \"SEKRET\" is invalid.\nCONTEXT:  JSON data, "
         "line 1: SEKRET\nmore SEKRET",
         "ERROR:  invalid input syntax for type json\nDETAIL:  ***\nCONTEXT:  ***\n***"},
        {"ERROR:  boom\nQUERY:  SELECT 'SEKRET'\nCONTEXT:  PL/pgSQL function f() line 3 at PERFORM",
         "ERROR:  boom\nQUERY:  ***\nCONTEXT:  ***"},
        // Forms no list names: a value cast to a name type, a setting's name, a quoted identifier.
        {"[SQLState 42P01] ERROR:  relation \"SEKRET\" does not exist",
         "[SQLState 42P01] ERROR:  relation \"***\" does not exist"},
        {"ERROR:  role \"SEKRET\" does not exist", "ERROR:  role \"***\" does not exist"},
        {"ERROR:  unrecognized configuration parameter \"SEKRET\"",
         "ERROR:  unrecognized configuration parameter \"***\""},
        {"ERROR:  program \"curl -u u:SEKRET x\" failed\nDETAIL:  child process exited with exit code 1",
         "ERROR:  program \"***\" failed\nDETAIL:  ***"},
        // Two spans cannot be told from one value holding quotes: the words between go too.
        {"ERROR:  column \"SEK\" of relation \"RET\" does not exist", "ERROR:  column \"***\" does not exist"},
        {"ERROR:  x 'SEKRET' y", "ERROR:  x '***' y"},
        {"ERROR:  never closed \"SEKRET", "ERROR:  never closed \"***"},
        // Another language: its quotes, its severity word. A closing guillemet may open a value in
        // another language, as an apostrophe may: never closed, it runs to the end.
        {"[SQLState 42P01] ERREUR:  la relation \xC2\xAB SEKRET \xC2\xBB n'existe pas",
         "[SQLState 42P01] ERREUR:  la relation \xC2\xAB***\xC2\xBB***"},
        {"FEHLER:  Relation \xC2\xBBSEKRET\xC2\xAB existiert nicht", "FEHLER:  Relation \xC2\xBB***\xC2\xAB***"},
        {"B\xC5\x81\xC4\x84"
         "D:  relacja \xE2\x80\x9ESEKRET\xE2\x80\x9D nie istnieje",
         "B\xC5\x81\xC4\x84"
         "D:  relacja \xE2\x80\x9E***\xE2\x80\x9D nie istnieje"},
        {"\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC:  \xE3\x80\x8CSEKRET\xE3\x80\x8D",
         "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC:  \xE3\x80\x8C***\xE3\x80\x8D"},
        // The application's own words: the whole primary text, whatever they say.
        {"[SQLState P0001] ERROR:  login refused for SEKRET\nCONTEXT:  PL/pgSQL function f() line 1 at RAISE",
         "[SQLState P0001] ERROR:  ***\nCONTEXT:  ***"},
        {"Query failed: [SQLState P0002] FEHLER:  no row for SEKRET", "Query failed: [SQLState P0002] FEHLER:  ***"},
        {"[SQLState 22012] ERROR:  division by zero", "[SQLState 22012] ERROR:  division by zero"},
        // An exception's description, which escapes the quotes of its message.
        {"Unformatted ErrorException: {Message=\"ZEVQueryError Params=[[SQLState 22P02] ERROR:  invalid input "
         "syntax for type integer: \\\"SEKRET\\\"]\" ComponentID=100 RowNumber=UNKNOWN ColumnNumber=UNKNOWN "
         "CustomState=\"22P02\" DiagState=67}",
         "Unformatted ErrorException: {Message=\"ZEVQueryError Params=[[SQLState 22P02] ERROR:  invalid input "
         "syntax for type integer: \\\"***\\\"]\" ComponentID=100 RowNumber=UNKNOWN ColumnNumber=UNKNOWN "
         "CustomState=\"22P02\" DiagState=67}"},
        // A diagnostic's description: its key and component stay, its parameters are masked as a message.
        {"Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"ZEVQueryError\\\" "
         "ComponentID=100 Params=[[SQLState 42P01] ERROR:  relation \\\"SEKRET\\\" does not exist])\" "
         "ComponentID=100 RowNumber=UNKNOWN ColumnNumber=UNKNOWN CustomState=\"42P01\" DiagState=67}",
         "Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"ZEVQueryError\\\" "
         "ComponentID=100 Params=[[SQLState 42P01] ERROR:  relation \\\"***\\\" does not exist])\" "
         "ComponentID=100 RowNumber=UNKNOWN ColumnNumber=UNKNOWN CustomState=\"42P01\" DiagState=67}"},
        {"Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"Timeout\\\" "
         "ComponentID=1)\" ComponentID=1 RowNumber=12 ColumnNumber=UNKNOWN CustomState=\"HYT00\" DiagState=63}",
         "Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"Timeout\\\" "
         "ComponentID=1)\" ComponentID=1 RowNumber=12 ColumnNumber=UNKNOWN CustomState=\"HYT00\" DiagState=63}"},
        // Anything else after a description's message is masked as a message's text.
        {"Unformatted ErrorException: {Message=\"ERROR:  \\\"a\" ComponentID=1 RowNumber=2 ColumnNumber=3 "
         "DiagState=4} \"SEKRET\"",
         "Unformatted ErrorException: {Message=\"***\"***"},
        // Nothing quoted: the message stays whole.
        {"ERROR:  division by zero", "ERROR:  division by zero"},
        {"ERROR:  permission denied for table t", "ERROR:  permission denied for table t"},
        {"", ""},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.shown, Masked(c.message)) << c.message;
    }
}
