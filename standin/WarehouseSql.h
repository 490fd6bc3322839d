#ifndef KADRO_STANDIN_WAREHOUSESQL_H
#define KADRO_STANDIN_WAREHOUSESQL_H

// The warehouse's SQL forms that PostgreSQL 15 refuses, turned into PostgreSQL's before a
// statement is forwarded. Each rule changes only a form PostgreSQL refuses; a text that no rule
// touches passes through as it came, byte for byte.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Standin
    {
        enum class SqlTokenKind
        {
            SPACE,
            COMMENT,
            WORD,
            QUOTED_NAME,
            STRING,
            NUMBER,
            PARAMETER,
            PUNCT,
            OPERATOR,
            /// An unclosed quote, dollar quote or block comment: the rest of the text.
            UNTERMINATED
        };

        struct SqlToken
        {
            SqlTokenKind kind;
            size_t begin;
            size_t end;
        };

        /// PostgreSQL's lexical rules as far as the rules need them: quoted names, strings (with
        /// the E, B, X, N and U& prefixes; backslashes escape only in E strings, as with
        /// standard_conforming_strings on), dollar quotes, nested block comments, line comments,
        /// "$n" parameters, words, numbers, "::", brackets and runs of operator characters.
        /// The tokens cover the text without gaps.
        std::vector<SqlToken> TokenizeSql(const char* in_text, size_t in_length);

        /// The rules, in the order they run.
        enum WarehouseSqlRule : unsigned
        {
            /// "relhasoids" of pg_class (gone since PostgreSQL 12) reads as false, where it names
            /// pg_class's column and no other.
            RULE_RELHASOIDS = 1u,
            /// A CASE whose every branch calls the same set-returning function in the same
            /// surroundings calls it once, outside the CASE, with each differing argument
            /// chosen by the CASE.
            RULE_SET_RETURNING_CASE = 2u,
            /// A select-list alias named by a later select item or by WHERE, and no column the
            /// SELECT can read (its FROM items' and those of the SELECTs around it), is replaced by
            /// its expression.
            RULE_SELECT_ALIAS = 4u,
            /// A subquery in FROM without an alias gets one.
            RULE_SUBQUERY_ALIAS = 8u,
        };

        /// The relations whose columns the select-alias rule knows (lower-case names, system
        /// columns apart): the catalog relations the warehouse's catalog texts read. A FROM item of
        /// any other relation leaves its SELECT's aliases alone.
        const std::map<std::string, std::set<std::string>>& WarehouseSqlKnownRelations();

        /// Rewrites the statement text and answers the rules that changed it; 0 leaves
        /// out_text untouched (the text passes as it came).
        unsigned RewriteWarehouseSql(const char* in_text, size_t in_length, std::string& out_text);
    }
}

#endif
