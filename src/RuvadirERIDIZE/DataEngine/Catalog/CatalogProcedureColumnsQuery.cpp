// SQLProcedureColumns: a return-value half and an argument half over the warehouse's procedure
// view, united, filtered and ordered. The type attributes come from one mapping table, written as
// CASE arms over the server's type name in each half.

#include "Core/ZEVSettings.h"
#include "DataEngine/Catalog/CatalogQueryBuilder.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using CatalogText::Fill;
        using CatalogText::IsGiven;

        namespace
        {
            /// One line of the mapping: the names it covers ("|"-separated) and each attribute's
            /// value (null: no arm). Column size and buffer length have a second value for the
            /// argument half.
            struct TypeLine
            {
                // Split at "|" and written between single quotes as it stands, so a name that
                // holds either character would break the generated arms.
                char const* m_names;
                // This and the following members hold SQL text. A nullptr writes no arm, "NULL"
                // writes an arm that yields SQL NULL, and a {TOKEN} is replaced when Fill runs
                // over the finished query. As no CASE built from them has an ELSE other than NULL,
                // nullptr and "NULL" give the same result for a row.
                char const* m_dataType;
                char const* m_columnSize;
                // Used in the argument half, where the inner select offers COLUMN_BYTES. The
                // return-value half has no such column, so m_columnSize must hold a constant, a
                // token or NULL instead. The same holds for the two buffer length members.
                char const* m_columnSizeArgs;
                char const* m_bufferLength;
                char const* m_bufferLengthArgs;
                char const* m_decimalDigits;
                char const* m_radix;
                char const* m_sqlDataType;
                // ODBC's datetime subcode, 1 for a date, 2 for a time and 3 for a timestamp. It
                // qualifies the lines whose SQL data type is 9, the common datetime code.
                char const* m_datetimeSub;
                char const* m_octetLength;
            };

            // Must stay equal to the alias COLUMN_BYTES in the inner select of the argument half,
            // since the arms name that column.
            constexpr char const* CB = "COLUMN_BYTES";

            // clang-format off
            TypeLine const TYPE_LINES[] = {
                // names                            DATA_TYPE      COLUMN_SIZE      (args)        BUFFER_LENGTH (args)    DIGITS   RADIX   SQL_DATA_TYPE  SUB      OCTET
                {"text",                            "{TEXT}",      "{TEXTSIZE}",    CB,           "NULL",      CB,        nullptr, nullptr, "{TEXT}",     nullptr, "{TEXTOCTET}"},
                {"bit",                             "{BOOL}",      "1",             "1",          nullptr,     nullptr,   nullptr, nullptr, "{BOOL}",     nullptr, "1"},
                {"boolean",                         "{BOOL}",      "5",             "5",          "5",         "5",       nullptr, nullptr, "{BOOL}",     nullptr, "1"},
                {"varchar",                         "{VARCHAR}",   "{MAXVARCHAR}",  CB,           "NULL",      CB,        nullptr, nullptr, "{VARCHAR}",  nullptr, "{MAXVARCHAR}"},
                {"character varying|nvarchar",      "{VARCHAR}",   "NULL",          CB,           "NULL",      CB,        nullptr, nullptr, "{VARCHAR}",  nullptr, "{MAXVARCHAR}"},
                {"char",                            "{CHAR}",      nullptr,         nullptr,      nullptr,     nullptr,   nullptr, nullptr, "{CHAR}",     nullptr, "{MAXVARCHAR}"},
                {"character|nchar|bpchar",          "{CHAR}",      "NULL",          CB,           "NULL",      CB,        nullptr, nullptr, "{CHAR}",     nullptr, "{MAXVARCHAR}"},
                {"\"char\"",                        nullptr,       "NULL",          CB,           "NULL",      CB,        nullptr, nullptr, nullptr,      nullptr, nullptr},
                {"date",                            "{DATE}",      "10",            "10",         "6",         "6",       nullptr, nullptr, "9",          "1",     "13"},
                {"timestamp",                       "{TIMESTAMP}", "6",             "6",          "6",         "6",       nullptr, nullptr, "9",          "3",     "26"},
                {"timestamp with time zone",        "{TIMESTAMP}", "26",            "26",         "16",        "16",      "6",     nullptr, "9",          "3",     "35"},
                {"timestamp without time zone",     "{TIMESTAMP}", "26",            "26",         "16",        "16",      "6",     nullptr, "9",          "3",     "26"},
                {"timestamptz",                     nullptr,       nullptr,         nullptr,      nullptr,     nullptr,   nullptr, nullptr, nullptr,      "3",     "35"},
                {"time|time without time zone",     "{TIME}",      "15",            "15",         "6",         "6",       "6",     nullptr, "9",          "2",     "15"},
                {"timetz|time with time zone",      "{TIME}",      "21",            "21",         "6",         "6",       "6",     nullptr, "9",          "2",     "21"},
                {"smallint",                        "5",           "5",             "5",          "2",         "2",       nullptr, "10",    "5",          nullptr, "5"},
                {"int2",                            "5",           "5",             "5",          "2",         "2",       nullptr, nullptr, "5",          nullptr, "5"},
                {"integer|oid",                     "4",           "10",            "10",         "4",         "4",       nullptr, "10",    "4",          nullptr, "10"},
                {"int|int4",                        "4",           "10",            "10",         "4",         "4",       nullptr, nullptr, "4",          nullptr, "10"},
                {"xid",                             "4",           "10",            "10",         "4",         "4",       nullptr, nullptr, "4",          nullptr, nullptr},
                {"bigint",                          "-5",          "19",            "19",         "20",        "20",      nullptr, "10",    "-5",         nullptr, "19"},
                {"int8",                            "-5",          "19",            "19",         "20",        "20",      nullptr, nullptr, "-5",         nullptr, "19"},
                {"decimal",                         "7",           "38",            "38",         "8",         "8",       "0",     nullptr, "3",          nullptr, "7"},
                {"numeric",                         "2",           "38",            "38",         "40",        "40",      nullptr, "10",    "2",          nullptr, nullptr},
                {"money",                           "3",           "10",            "10",         "21",        "21",      "2",     "10",    "3",          nullptr, nullptr},
                {"real",                            "7",           "7",             "7",          "4",         "4",       "8",     "2",     "7",          nullptr, "8"},
                {"float4",                          "7",           "7",             "7",          "8",         "8",       "8",     "2",     "6",          nullptr, "8"},
                {"double precision",                "6",           "53",            "53",         "8",         "8",       "17",    "2",     "8",          nullptr, "17"},
                {"float8",                          "6",           "53",            "53",         "8",         "8",       "17",    nullptr, "8",          nullptr, "17"},
                {"float",                           "6",           "53",            "53",         "8",         "8",       nullptr, nullptr, "6",          nullptr, "17"},
                {"double",                          nullptr,       nullptr,         nullptr,      nullptr,     nullptr,   nullptr, nullptr, nullptr,      nullptr, "17"},
                {"bool",                            nullptr,       nullptr,         nullptr,      nullptr,     nullptr,   nullptr, nullptr, nullptr,      nullptr, "1"},
                {"string",                          nullptr,       nullptr,         nullptr,      nullptr,     nullptr,   nullptr, nullptr, nullptr,      nullptr, "16383"},
                {"uuid",                            "-11",         "37",            "37",         "16",        "16",      nullptr, nullptr, "-11",        nullptr, nullptr},
                {"bytea",                           "{BYTEA}",     "{BYTEASIZE}",   "{BYTEASIZE}", "{BYTEASIZE}", "{BYTEASIZE}", nullptr, nullptr, "{BYTEA}", nullptr, nullptr},
                {"xml",                             "{TEXT}",      "255",           "255",        "255",       "255",     nullptr, nullptr, "{TEXT}",     nullptr, "{2MAXBYTEA}"},
                {"tsvector",                        "{VARCHAR}",   "255",           "255",        "255",       "255",     nullptr, nullptr, "{VARCHAR}",  nullptr, "{2MAXBYTEA}"},
                {"_float4",                         "{VARCHAR}",   "255",           "255",        "255",       "255",     nullptr, nullptr, "{VARCHAR}",  nullptr, "8"},
                {"_int2",                           "{VARCHAR}",   "255",           "255",        "255",       "255",     nullptr, nullptr, "{VARCHAR}",  nullptr, "5"},
                {"_int4",                           "{VARCHAR}",   "255",           "255",        "255",       "255",     nullptr, nullptr, "{VARCHAR}",  nullptr, "10"},
                {"oidvector|_aclitem|anyarray|int2vector|_text|box|txid_snapshot|json|jsonb|daterange|int4range|"
                 "int8range|numrange|tsrange|tstzrange|circle|inet|lseg|macaddr|path|point|polygon",
                                                    "{VARCHAR}",   "255",           "255",        "255",       "255",     nullptr, nullptr, "{VARCHAR}",  nullptr, nullptr},
                {"cidr",                            "{VARCHAR}",   "50",            "50",         "50",        "50",      nullptr, nullptr, "{VARCHAR}",  nullptr, nullptr},
                {"bit varying",                     "{VARCHAR}",   "1",             "1",          "1",         "1",       nullptr, nullptr, "{VARCHAR}",  nullptr, nullptr},
                {"interval",                        "{VARCHAR}",   "255",           "255",        "255",       "255",     nullptr, nullptr, "10",         nullptr, nullptr},
                {"geometry",                        "-4",          "-4",            "-4",         "-4",        "-4",      nullptr, nullptr, "-4",         nullptr, "-4"},
                {"super",                           "{LONGVARCHAR}", "4194304",     "4194304",    "4194304",   "4194304", nullptr, nullptr, "{LONGVARCHAR}", nullptr, "4194304"},
            };
            // clang-format on

            typedef char const* TypeLine::*Attribute;

            /// " WHEN 'name' THEN value" for every name of every line that has a value in the column;
            /// with in_searched, " WHEN <subject> = 'name' THEN value".
            std::string Arms(Attribute in_attribute, char const* in_searchedSubject = nullptr)
            {
                // Walks the table once for a single member, so each output column gets its own
                // list of arms from the same lines. For m_radix the line "smallint" adds " WHEN
                // 'smallint' THEN 10", while "int2" has nullptr there and adds nothing.
                std::string arms;
                for (TypeLine const& line : TYPE_LINES)
                {
                    char const* const value = line.*in_attribute;
                    if (nullptr == value)
                    {
                        continue;
                    }
                    std::string const names = line.m_names;
                    size_t start = 0;
                    for (;;)
                    {
                        size_t const bar = names.find('|', start);
                        // For "int|int4" the first pass finds the bar at 3 and takes "int", then
                        // start becomes 4 and the rest, "int4", is the last name. Both names get
                        // the same value.
                        std::string const name =
                            names.substr(start, (std::string::npos == bar) ? std::string::npos : bar - start);
                        arms += " WHEN ";
                        if (nullptr != in_searchedSubject)
                        {
                            // The searched form repeats the subject in every arm, as in " WHEN
                            // CHAR_OCTET_LENGTH = 'bit' THEN 1", and so belongs after a bare CASE.
                            // The simple form needs the subject between CASE and the arms.
                            arms += std::string(in_searchedSubject) + " = ";
                        }
                        arms += "'" + name + "' THEN " + value;
                        if (std::string::npos == bar)
                        {
                            break;
                        }
                        start = bar + 1;
                    }
                }
                return arms;
            }

            /// Placeholders counted over the given patterns in the order schema, procedure, column.
            struct Patterns
            {
                // The three flags are filled by position from restrictions 1, 2 and 3, so their
                // order must follow that of the restrictions.
                bool m_schema;
                bool m_procedure;
                bool m_column;

                std::string Number(int in_which) const
                {
                    // Counts the given patterns up to and including in_which. With a procedure and
                    // a column but no schema, Number(1) is $1 and Number(2) is $2. Ask only for a
                    // pattern that is given: for an absent one the result is the number of the
                    // pattern before it, or $0 if there is none.
                    int k = 0;
                    bool const given[] = {m_schema, m_procedure, m_column};
                    for (int i = 0; i <= in_which; ++i)
                    {
                        k += given[i] ? 1 : 0;
                    }
                    return "$" + std::to_string(k);
                }
            };
        }

        // Builds two selects with the same 21 columns in the same order and joins them with UNION
        // ALL, which matches columns by position; a column added to one half must be added at the
        // same place in the other. Both halves use the same placeholder numbers, so each pattern
        // value is bound once although it is tested twice. The order of those values is the one
        // NameStatement gives for restrictions 1 to 3.
        bool CatalogQueryBuilder::BuildProcedureColumnsQuery(CatalogQueryInput const& in_input, std::string& out_query)
        {
            Patterns const patterns{IsGiven(in_input, 1), IsGiven(in_input, 2), IsGiven(in_input, 3)};
            // With a NULL modifier format_type gives the bare type name, "character varying"
            // rather than "character varying(20)", which is what the names in TYPE_LINES can
            // match.
            char const* const ret = "pg_catalog.format_type(p.prorettype, NULL)";
            std::string q;
            // The outer select list and the return-value half.
            q = "SELECT {PROCEDURE_CAT}, {PROCEDURE_SCHEM}, PROCEDURE_NAME, COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, "
                "TYPE_NAME, {COLUMN_SIZE}, {BUFFER_LENGTH}, {DECIMAL_DIGITS}, {NUM_PREC_RADIX}, NULLABLE, REMARKS, "
                "COLUMN_DEF, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH, {ORDINAL_POSITION}, IS_NULLABLE ";
            q += "FROM (SELECT current_database() AS {PROCEDURE_CAT}, n.nspname AS {PROCEDURE_SCHEM}, proname AS "
                 "PROCEDURE_NAME, ";
            q += " CAST(CASE ((array_upper(proargnames, 0) - array_lower(proargnames, 0)) > 0)  WHEN 't' THEN "
                 "proargnames[array_upper(proargnames, 1)]  ELSE ''  END AS VARCHAR(256)) AS COLUMN_NAME, ";
            // ODBC's column types: 3 is a result set column, for a function that returns a set,
            // and 5 is a return value.
            q += "CAST(CASE p.proretset WHEN 't' THEN 3 ELSE 5 END AS SMALLINT) AS COLUMN_TYPE, ";
            // A type without an arm gets a NULL DATA_TYPE here. Its row still passes the filter at
            // the end, because TYPE_NAME is filled separately from the same expression.
            q += std::string("CAST(CASE ") + ret + Arms(&TypeLine::m_dataType) + " END AS SMALLINT) AS DATA_TYPE, ";
            q += std::string(ret) + " AS TYPE_NAME, ";
            q += std::string("CASE ") + ret + Arms(&TypeLine::m_columnSize) + " END AS {COLUMN_SIZE}, ";
            q += std::string("CASE ") + ret + Arms(&TypeLine::m_bufferLength) + " END AS {BUFFER_LENGTH}, ";
            q += std::string("CAST (CASE ") + ret + Arms(&TypeLine::m_decimalDigits) +
                 " ELSE NULL END AS SMALLINT) AS {DECIMAL_DIGITS}, ";
            q += std::string("CASE ") + ret + Arms(&TypeLine::m_radix) + " END AS {NUM_PREC_RADIX}, ";
            // 2 is ODBC's code for nullability unknown.
            q += "CAST(2 AS SMALLINT) AS NULLABLE, CAST('' AS VARCHAR(256)) AS REMARKS, CAST(NULL AS SMALLINT) AS "
                 "COLUMN_DEF, ";
            q += std::string("CAST(CASE  ") + ret + Arms(&TypeLine::m_sqlDataType) +
                 " END AS SMALLINT) AS SQL_DATA_TYPE, ";
            q += std::string("CAST(CASE  ") + ret + " " + Arms(&TypeLine::m_datetimeSub) +
                 " ELSE NULL  END AS SMALLINT) AS SQL_DATETIME_SUB, ";
            q += std::string("CAST(CASE ") + ret + " " + Arms(&TypeLine::m_octetLength) +
                 " ELSE NULL END AS INTEGER) AS CHAR_OCTET_LENGTH, ";
            // Position 0 marks the return value, as arguments count from 1.
            q += "CAST(0 AS SMALLINT) AS {ORDINAL_POSITION}, CAST('' AS VARCHAR(256)) AS IS_NULLABLE, ";
            // PROOID and PROARGINDEX are carried for the final ordering and left out of the outer
            // select list. The index -1 sorts the return value before the arguments of the same
            // procedure.
            q += "p.prooid as PROOID, -1 AS PROARGINDEX FROM pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON "
                 "n.oid "
                 "= p.pronamespace ";
            // A function with output arguments returns them: they are its rows, not a return value
            // of the type the server makes of them.
            q += "WHERE pg_catalog.format_type(p.prorettype, NULL) != 'void' ";
            // The IS NULL test is needed because = ANY over a null array yields NULL, and NOT NULL
            // is still NULL: without it a function that has no argument modes at all would lose
            // its return-value row.
            q += "AND (p.proargmodes IS NULL OR NOT ('o' = ANY (p.proargmodes) OR 'b' = ANY (p.proargmodes))) ";
            // The conditions above have already opened the WHERE, so each pattern here can start
            // with AND, unlike in the argument half.
            if (patterns.m_schema)
            {
                q += " AND n.nspname LIKE " + patterns.Number(0);
            }
            if (patterns.m_procedure)
            {
                q += " AND proname LIKE " + patterns.Number(1);
            }
            if (patterns.m_column)
            {
                q += " AND COLUMN_NAME LIKE " + patterns.Number(2);
            }

            // The argument half and the end.
            q += " UNION ALL SELECT DISTINCT {PROCEDURE_CAT}, {PROCEDURE_SCHEM}, PROCEDURE_NAME, ";
            // An unnamed argument has a null or empty name. The length test is then not 't', so
            // the ELSE turns both into an empty string.
            q += "CAST(CASE (char_length(COLUMN_NAME) > 0) WHEN 't' THEN COLUMN_NAME ELSE '' END AS VARCHAR(256)) AS "
                 "COLUMN_NAME, ";
            // The inner select delivers the argument mode as a character code: 98 is 'b' and
            // becomes 2 (input and output), 111 is 'o' and becomes 4 (output). An 'i', 105, falls
            // to the ELSE and becomes 1 (input). The same ELSE serves procedures without modes,
            // for which the inner select puts the argument's type number in this column.
            q += "CAST(CASE COLUMN_TYPE WHEN 98 THEN 2 WHEN 111 THEN 4 ELSE 1 END AS SMALLINT) AS COLUMN_TYPE, ";
            // Here DATA_TYPE still holds a type name: the inner select puts the name into every
            // attribute column, and each CASE of this list replaces it with that column's value.
            // For an "integer" argument DATA_TYPE becomes 4 and the column size 10.
            q += "CAST(CASE DATA_TYPE" + Arms(&TypeLine::m_dataType) + " ELSE NULL END AS SMALLINT) AS DATA_TYPE, ";
            q += "TYPE_NAME, ";
            // The arms mix constants with the COLUMN_BYTES column, so a character argument of a
            // procedure gets its declared length, where the return-value half has a fixed limit or
            // NULL.
            q += "CAST(CASE {COLUMN_SIZE}" + Arms(&TypeLine::m_columnSizeArgs) + " END AS INTEGER) AS {COLUMN_SIZE}, ";
            q += "CASE {BUFFER_LENGTH}" + Arms(&TypeLine::m_bufferLengthArgs) + " END AS {BUFFER_LENGTH}, ";
            q += "CAST (CASE {DECIMAL_DIGITS}" + Arms(&TypeLine::m_decimalDigits) +
                 " ELSE NULL END AS SMALLINT) AS {DECIMAL_DIGITS}, ";
            q += "CASE {NUM_PREC_RADIX}" + Arms(&TypeLine::m_radix) + " END AS {NUM_PREC_RADIX}, ";
            q += "NULLABLE, REMARKS, COLUMN_DEF, ";
            q += "CAST(CASE SQL_DATA_TYPE" + Arms(&TypeLine::m_sqlDataType) + " END AS SMALLINT) AS SQL_DATA_TYPE, ";
            q += "CAST(CASE SQL_DATETIME_SUB " + Arms(&TypeLine::m_datetimeSub) +
                 " ELSE NULL  END AS SMALLINT) AS SQL_DATETIME_SUB, ";
            // Uses the searched form of Arms, so CASE is followed directly by WHEN and the column
            // name is repeated in every arm.
            q += "CAST( CASE" + Arms(&TypeLine::m_octetLength, "CHAR_OCTET_LENGTH") +
                 " ELSE NULL END AS INTEGER) AS CHAR_OCTET_LENGTH, ";
            q += "PROARGINDEX AS {ORDINAL_POSITION}, IS_NULLABLE, PROOID, PROARGINDEX ";

            // The same pos is read on two scales. proargtypes starts at 0, so pos 0 is the first
            // argument there, while proallargtypes starts at 1 and has nothing at pos 0. A pos
            // beyond the procedure's arguments reads NULL, and the type name is then NULL as well.
            char const* const t =
                "CASE WHEN proallargtypes is NULL THEN pg_catalog.format_type(proargtypes[pos], NULL) "
                "ELSE pg_catalog.format_type(proallargtypes[pos], NULL) END";
            std::string const type = t;
            // An argument's place in the definition, from 1: proargtypes counts from 0 and holds the
            // input arguments only, proallargtypes counts from 1 and holds every argument once.
            char const* const position = "CASE WHEN (proallargtypes is NULL) THEN pos+1 WHEN pos > 0 THEN pos END";
            // Pairs of expression and alias for the inner select. The enclosing select reads them
            // by alias, so their order is free but the aliases are not. COLUMN_BYTES is filled for
            // procedures whose argument is character (1042) or varchar (1043): the matching entry
            // of the comma-separated list in probin, less 4, because PostgreSQL stores such a
            // length with 4 added. An entry of 24 gives 20. Other arguments get NULL.
            std::pair<std::string, char const*> const inner[] = {
                {"current_database()", "{PROCEDURE_CAT}"},
                {"n.nspname", "{PROCEDURE_SCHEM}"},
                {"proname", "PROCEDURE_NAME"},
                {"CASE WHEN (proallargtypes is NULL) THEN proargnames[pos+1] ELSE proargnames[pos] END", "COLUMN_NAME"},
                {"CASE WHEN proargmodes is NULL THEN proargtypes[pos] ELSE CAST(proargmodes[pos] AS INT) END",
                 "COLUMN_TYPE"},
                {type, "DATA_TYPE"},
                {type, "TYPE_NAME"},
                {type, "{COLUMN_SIZE}"},
                {"CASE WHEN (proallargtypes IS NULL) and prokind='p' AND proargtypes[pos] IN (1042,1043) THEN "
                 "(string_to_array(textin(byteaout(substring(probin from 1 for length(probin)-3))),',')) "
                 "[pos+1]::integer-4 WHEN (proallargtypes IS NOT NULL) and prokind='p' AND proallargtypes[pos] IN "
                 "(1042,1043) THEN (string_to_array(textin(byteaout(substring(probin from 1 for "
                 "length(probin)-3))),',')) [pos]::integer-4 END",
                 "COLUMN_BYTES"},
                {type, "{BUFFER_LENGTH}"},
                {type, "{DECIMAL_DIGITS}"},
                {type, "{NUM_PREC_RADIX}"},
                {"CAST(2 AS SMALLINT)", "NULLABLE"},
                {"CAST('' AS VARCHAR(256))", "REMARKS"},
                {"CAST(NULL AS SMALLINT)", "COLUMN_DEF"},
                {type, "SQL_DATA_TYPE"},
                {type, "SQL_DATETIME_SUB"},
                {type, "CHAR_OCTET_LENGTH"},
                {position, "{ORDINAL_POSITION}"},
                {"CAST('' AS VARCHAR(256))", "IS_NULLABLE"},
                {"p.prooid", "PROOID"},
                {position, "PROARGINDEX"},
            };
            q += "FROM (SELECT ";
            bool first = true;
            for (auto const& item : inner)
            {
                // The separator goes before every item but the first, so the list ends without a
                // comma ahead of FROM.
                q += first ? "" : ", ";
                first = false;
                q += item.first + " AS " + item.second;
            }
            // The join condition does not tie s to p, so each procedure meets the positions
            // produced by all procedures. Surplus positions give a null type and are filtered out
            // at the end, repeats fall to DISTINCT. For three argument names the series is 0 to 2
            // when proallargtypes is null, read as pos+1, and 0 to 3 otherwise, where pos 0 is
            // dropped.
            q += " FROM (pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON n.oid = p.pronamespace) LEFT JOIN "
                 "(SELECT CASE WHEN (proallargtypes IS NULL) THEN generate_series(1, array_upper(proargnames, 1))-1 "
                 "ELSE generate_series(1, array_upper(proargnames, 1)+1)-1 END AS pos FROM pg_catalog.pg_proc_info p ) "
                 "AS s ON pos >= 0 ";
            // No fixed condition precedes the patterns in this select, so the WHERE itself depends
            // on at least one being given, and an AND is needed only between two that are present.
            if (patterns.m_schema || patterns.m_procedure || patterns.m_column)
            {
                q += " WHERE";
            }
            if (patterns.m_schema)
            {
                q += " n.nspname LIKE " + patterns.Number(0);
            }
            if (patterns.m_procedure && patterns.m_schema)
            {
                q += " AND";
            }
            if (patterns.m_procedure)
            {
                q += " proname LIKE " + patterns.Number(1);
            }
            // Either earlier pattern is enough to need the AND. With schema and column given the
            // text reads WHERE schema AND column, with $1 and $2.
            if (patterns.m_column && (patterns.m_schema || patterns.m_procedure))
            {
                q += " AND";
            }
            if (patterns.m_column)
            {
                q += " COLUMN_NAME LIKE " + patterns.Number(2);
            }
            q += " ) AS INPUT_PARAM_TABLE ";
            // Drops pos 0 of procedures with proallargtypes, for which the position expression has
            // no matching branch and yields NULL.
            q += "WHERE {ORDINAL_POSITION} IS NOT NULL ";
            // Removes the surplus positions, which have neither a data type nor a type name.
            // format_type writes "-" for type number 0, so that name counts as no type too. A real
            // type that TYPE_LINES lacks stays, with its name and a null DATA_TYPE.
            q += ") AS RESULT_SET WHERE (DATA_TYPE IS NOT NULL OR (TYPE_NAME IS NOT NULL AND TYPE_NAME != '-')) ";
            // PROOID keeps the rows of overloaded procedures apart, as they share catalog, schema
            // and name. Within one procedure PROARGINDEX puts the return value first and then the
            // arguments by position.
            q += "ORDER BY {PROCEDURE_CAT}, {PROCEDURE_SCHEM}, PROCEDURE_NAME, PROOID, PROARGINDEX, COLUMN_TYPE DESC ";
            // Runs once over the whole text, so a label such as {COLUMN_SIZE} gets the same
            // spelling as alias, as reference and in the ORDER BY.
            out_query = Fill(q, in_input.m_settings);
            return true;
        }
    }
}
