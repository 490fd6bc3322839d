// SQLColumns: four query shapes, each computing the ODBC attributes of a column on the server from
// the server's type name. The select lists are tables of CASE arms; "{NAME}" values come from the
// session's type-mapping settings and ODBC version (CatalogText::Fill).

#include "Core/ZEVSettings.h"
#include "DataEngine/Catalog/CatalogQueryBuilder.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using CatalogText::Arm;
        using CatalogText::CaseItem;

        namespace
        {
            // The column size and buffer length items give every type after the character types
            // the same size; the column size is the one a result's column of the type is described
            // with (a time has no fraction, a timestamptz is a timestamp, money is DECIMAL(38, s)).
            std::vector<Arm> WithFixedSizes(std::vector<Arm> in_leading, bool in_columnSize)
            {
                // The caller's arms stay in front, and a CASE takes its first matching arm, so a
                // type the caller lists itself wins over the entry here. The flag switches those
                // types whose column size and buffer length differ: a time is 8 for the column
                // size ("hh:mm:ss") but 15 for the buffer length. The 26 of a timestamp is 10 for
                // the date, 1 blank, 8 for the time, 1 point and 6 fraction digits. A decimal's or
                // numeric's size is the numeric_precision of the row itself, read on the server.
                in_leading.insert(in_leading.end(),
                                  {{"'date'", "13"},
                                   {"'time'|'time without time zone'", in_columnSize ? "8" : "15"},
                                   {"'timetz'|'time with time zone'", in_columnSize ? "8" : "21"},
                                   {"'timestamp'|'timestamp without time zone'", in_columnSize ? "26" : "29"},
                                   {"'smallint'|'int2'", "5"},
                                   {"'integer'|'int'|'int4'", "10"},
                                   {"'bigint'|'int8'", "19"},
                                   {"'decimal'", "numeric_precision"},
                                   {"'real'|'float4'", in_columnSize ? "9" : "8"},
                                   {"'double'|'double precision'|'float8'|'float'", "17"},
                                   {"'numeric'", "numeric_precision"},
                                   {"'timestamptz'|'timestamp with time zone'", in_columnSize ? "26" : "35"},
                                   {"'money'", in_columnSize ? "38" : "NULL"},
                                   {"'oid'", "10"},
                                   {"'geometry'", "-4"},
                                   {"'super'", "4194304"}});
                return in_leading;
            }

            /// Items joined by ", ", the last followed by a blank.
            std::string SelectList(std::initializer_list<std::string> in_items)
            {
                // The items of a list are the result's columns by position. BuildColumnsQuery
                // writes the four name columns ahead of it, so each list has to begin with
                // DATA_TYPE and go on through IS_NULLABLE, fourteen items in the same order in all
                // the query shapes.
                std::string list;
                for (std::string const& item : in_items)
                {
                    if (!list.empty())
                    {
                        list += ", ";
                    }
                    list += item;
                }
                // The closing blank is relied on: callers append "FROM ..." straight after the
                // list, and without it the last alias would run into the keyword. {"a", "b"} gives
                // "a, b ".
                return list + " ";
            }

            // Builds the expression that the inner queries of the catalog-view and
            // information-schema shapes select as type_name. The tables of those shapes then need
            // an arm for the short name alone in most places, whichever spelling the view holds. A
            // new type with two spellings has to be added here, or the long one may fall through
            // to a table's ELSE value.
            std::string NormalisingExpression(char const* in_subject)
            {
                // Kept in a named string because CaseItem is handed a pointer into it, which must
                // stay valid until the item's text is built.
                std::string const opening = std::string("CASE ") + in_subject;
                // The subject is also the ELSE value, so a name without an arm passes through
                // unchanged: "timestamp without time zone" becomes "timestamp", while "bpchar" or
                // "_int4" stays as it is. A null name stays null as well, since it matches no arm.
                return CaseItem(opening.c_str(),
                                {{"'boolean'", "'bool'"},
                                 {"'\"char\"'|'character'", "'char'"},
                                 {"'smallint'", "'int2'"},
                                 {"'int'|'integer'", "'int4'"},
                                 {"'bigint'", "'int8'"},
                                 {"'real'", "'float4'"},
                                 {"'double'|'double precision'|'float'", "'float8'"},
                                 {"'character varying'", "'varchar'"},
                                 {"'time without time zone'", "'time'"},
                                 {"'time with time zone'", "'timetz'"},
                                 {"'timestamp without time zone'", "'timestamp'"},
                                 {"'timestamp with time zone'", "'timestamptz'"}},
                                in_subject, " END");
            }

            // ---- data-sharing query (svv_all_columns) ----

            std::string DataSharingSelectList()
            {
                // The list for svv_all_columns, where sizes come from the view's own length,
                // precision and scale columns rather than from digits in the type text.
                // SQL_DATA_TYPE differs from DATA_TYPE in the date and time types, which share the
                // code 9 there; SQL_DATETIME_SUB then tells them apart with 1 for a date, 2 for a
                // time and 3 for a timestamp. A change to a type's code therefore has to be made
                // in both tables. TYPE_NAME folds decimal into numeric, while DATA_TYPE still
                // tells them apart as 3 and 2.
                return SelectList({
                    CaseItem("CAST(CASE regexp_replace(data_type, '^_.', 'ARRAY')",
                             {{"'nvarchar'|'varchar'|'character varying'", "{VARCHAR}"},
                              {"'char'|'character'|'nchar'|'bpchar'|'\"char\"'", "{CHAR}"},
                              {"'text'", "{TEXT}"},
                              {"'bit'|'bool'|'boolean'", "{BOOL}"},
                              {"'date'", "{DATE}"},
                              {"'time'|'time without time zone'|'timetz'|'time with time zone'", "{TIME}"},
                              {"'timestamp'|'timestamp without time zone'|'timestamptz'|'timestamp with time zone'",
                               "{TIMESTAMP}"},
                              {"'smallint'|'int2'", "5"},
                              {"'integer'|'int'|'int4'", "4"},
                              {"'bigint'|'int8'|'oid'", "-5"},
                              {"'real'|'float4'", "7"},
                              {"'float8'|'double precision'|'double'", "8"},
                              {"'float'", "6"},
                              {"'decimal'", "3"},
                              {"'numeric'", "2"},
                              {"'bytea'", "{BYTEA}"},
                              {"'name'", "{VARCHAR}"},
                              {"'ARRAY'", "2003"},
                              {"'geometry'", "-4"},
                              {"'super'", "{LONGVARCHAR}"}},
                             "{VARCHAR}", " END AS SMALLINT) AS DATA_TYPE"),
                    CaseItem("CASE data_type",
                             {{"'character varying'|'varchar'", "'varchar'"},
                              {"'char'", "'char'"},
                              {"'boolean'", "'bool'"},
                              {"'decimal'|'numeric'", "'numeric'"},
                              {"'double'", "'double precision'"},
                              {"'smallint'", "'int2'"},
                              {"'integer'", "'int4'"},
                              {"'bigint'", "'int8'"},
                              {"'real'", "'float4'"},
                              {"'double precision'", "'float8'"},
                              {"'time without time zone'", "'time'"},
                              {"'time with time zone'", "'timetz'"},
                              {"'timestamp without time zone'", "'timestamp'"},
                              {"'timestamp with time zone'", "'timestamptz'"}},
                             "data_type", " END AS TYPE_NAME"),
                    CaseItem("CASE data_type",
                             WithFixedSizes({{"'bit'", "1"},
                                             {"'bool'|'boolean'|'varchar'|'character varying'|'char'|'character'|"
                                              "'nchar'|'bpchar'|'nvarchar'",
                                              "character_maximum_length"}},
                                            true),
                             "{MAXVARCHAR}", " END AS {COLUMN_SIZE}"),
                    CaseItem("CASE data_type",
                             WithFixedSizes({{"'bit'", "1"},
                                             {"'bool'|'boolean'", "{BOOLSIZE}"},
                                             {"'varchar'|'character varying'|'char'|'character'|'nchar'|'bpchar'|"
                                              "'nvarchar'",
                                              "{CHAROCTET}"}},
                                            false),
                             "NULL", " END AS {BUFFER_LENGTH}"),
                    CaseItem(
                        "CAST(CASE data_type",
                        {{"'real'|'float4'|'double precision'|'double'|'float8'|'float'", "NULL"},
                         {"'numeric'", "numeric_scale"},
                         {"'money'", "{MONEYDIGITS}"},
                         {"'timestamp'|'timestamp without time zone'|'timestamptz'|'timestamp with time zone'", "6"},
                         {"'geometry'|'super'", "NULL"}},
                        "0", " END AS SMALLINT) AS {DECIMAL_DIGITS}"),
                    CaseItem("CAST(CASE type_name",
                             {{"'int2'|'int4'|'int8'|'float4'|'float8'|'decimal'|'integer'|'numeric'|'smallint'|"
                               "'bigint'|'real'|'double precision'|'double'|'oid'|'xid'|'money'",
                               "10"},
                              {"'geometry'|'super'", "NULL"}},
                             "0", " END AS SMALLINT) AS {NUM_PREC_RADIX}"),
                    CaseItem("CAST(CASE is_nullable", {{"'YES'", "1"}, {"'NO'", "0"}}, "2",
                             " END AS SMALLINT) AS NULLABLE"),
                    "REMARKS",
                    "column_default AS COLUMN_DEF",
                    CaseItem("CAST(CASE regexp_replace(data_type, '^_.', 'ARRAY')",
                             {{"'nvarchar'|'varchar'|'character varying'", "{VARCHAR}"},
                              {"'char'|'character'|'nchar'|'bpchar'|'\"char\"'", "{CHAR}"},
                              {"'text'", "{TEXT}"},
                              {"'bool'|'bit'|'boolean'", "{BOOL}"},
                              {"'date'|'time'|'time without time zone'|'timetz'|'time with time zone'|'timestamp'|"
                               "'timestamp without time zone'|'timestamptz'|'timestamp with time zone'",
                               "9"},
                              {"'smallint'|'int2'", "5"},
                              {"'integer'|'int'|'int4'", "4"},
                              {"'bigint'|'int8'|'oid'", "-5"},
                              {"'real'|'float4'", "7"},
                              {"'float8'|'double precision'|'double'", "8"},
                              {"'float'", "6"},
                              {"'decimal'", "3"},
                              {"'numeric'", "2"},
                              {"'bytea'", "{BYTEA}"},
                              {"'name'", "{VARCHAR}"},
                              {"'ARRAY'", "2003"},
                              {"'geometry'", "-4"},
                              {"'super'", "{LONGVARCHAR}"}},
                             "{VARCHAR}", " END AS SMALLINT) AS SQL_DATA_TYPE"),
                    CaseItem(
                        "CAST(CASE regexp_replace(data_type, '^_.', 'ARRAY')",
                        {{"'date'", "1"},
                         {"'time'|'time without time zone'|'timetz'|'time with time zone'", "2"},
                         {"'timestamp'|'timestamp without time zone'|'timestamptz'|'timestamp with time zone'", "3"}},
                        "NULL", " END AS SMALLINT) AS SQL_DATETIME_SUB"),
                    CaseItem("CASE data_type",
                             {{"'varchar'|'character varying'|'char'|'character'|'nchar'|'bpchar'|'nvarchar'|'string'",
                               "{CHAROCTET}"},
                              {"'geometry'", "-4"},
                              {"'super'", "4194304"}},
                             "NULL", " END AS CHAR_OCTET_LENGTH"),
                    "ordinal_position AS ORDINAL_POSITION",
                    "is_nullable AS IS_NULLABLE",
                });
            }

            // ---- the shared items of the catalog-view and information-schema lists ----

            std::string DeclaredDataType(char const* in_opening, char const* in_closing, bool in_datetimeNine)
            {
                // One table serves both type columns of the catalog-view and information-schema
                // lists. With in_datetimeNine false the dates, times and timestamps have their own
                // arms with the codes of the session's settings; with true they share the code 9.
                // A varchar without a length counts as exactly {MAXVARCHAR} characters and so
                // stays {VARCHAR}; one declared longer becomes {LONGVARCHAR}. If {MAXVARCHAR} were
                // 255, varchar(255) would be {VARCHAR} and varchar(256) {LONGVARCHAR}. The marks
                // inside the nested CASE texts need no care here, since they are filled in once
                // the whole query is put together.
                return CaseItem(
                    in_opening,
                    {{"'text'", "{TEXT}"},
                     {"'bool'", "{BOOL}"},
                     {"'varchar'", "case WHEN COALESCE(character_maximum_length, {MAXVARCHAR}) <= {MAXVARCHAR} THEN "
                                   "{VARCHAR} ELSE {LONGVARCHAR} END"},
                     {"'char'|'bpchar'",
                      "case WHEN character_maximum_length <= {MAXVARCHAR} THEN {CHAR} ELSE {LONGVARCHAR} END"},
                     {"'xml'", "{LONGVARCHAR}"},
                     {in_datetimeNine ? "'date'|'time'|'time without time zone'|'timetz'|'time with time zone'|"
                                        "'timestamptz'|'timestamp'|'timestamp without time zone'|'timestamp with time "
                                        "zone'"
                                      : "'date'",
                      in_datetimeNine ? "9" : "{DATE}"},
                     {in_datetimeNine ? "" : "'time'|'time without time zone'|'timetz'|'time with time zone'",
                      in_datetimeNine ? "" : "{TIME}"},
                     {in_datetimeNine ? "" : "'timestamptz'|'timestamp'", in_datetimeNine ? "" : "{TIMESTAMP}"},
                     {"'int2'", "5"},
                     {"'xid'|'int4'", "4"},
                     {"'int8'", "-5"},
                     {"'decimal'", "2"},
                     {"'float4'", "7"},
                     {"'float8'", "6"},
                     {"'uuid'", "-11"},
                     {"'numeric'", "2"},
                     {"'money'", "3"},
                     {"'oid'", "4"},
                     {"'bytea'", "{BYTEA}"},
                     {"'geometry'", "-4"},
                     {"'super'", "{LONGVARCHAR}"}},
                    "{VARCHAR}", in_closing);
            }

            /// CaseItem with the empty arm groups (used to keep one table for two arm layouts)
            /// taken out.
            std::string Compact(std::string in_item)
            {
                // This has to match, blank for blank, the text of an arm whose label and value are
                // both empty. If the spacing of the arms changes, nothing is found any more and
                // the empty arms stay in the query, where they are a syntax error.
                std::string const empty = " WHEN  THEN ";
                // Searching from the start again is enough to reach neighbouring empty arms, and
                // the loop ends because each pass shortens the text. The blank in front of the
                // following WHEN belongs to that arm and stays, so " THEN 9", two empty arms and "
                // WHEN 'int2'" close up to " THEN 9 WHEN 'int2'".
                for (size_t at = in_item.find(empty); std::string::npos != at; at = in_item.find(empty))
                {
                    in_item.erase(at, empty.size());
                }
                return in_item;
            }

            std::string DeclaredColumnSize()
            {
                // Matches the short names NormalisingExpression produces, so it is usable only
                // where the inner query supplies type_name. Missing lengths fall back rather than
                // giving null: a varchar without one gets {MAXVARCHAR}, a numeric without a
                // precision 28. Several fixed sizes are the length of the value as text: a date is
                // 10 ("yyyy-mm-dd"), a uuid 36 (32 digits and 4 hyphens), a macaddr 17 (six pairs
                // and 5 separators). The date size is set per list; the data-sharing, external and
                // late-binding lists have 13, and changing one leaves the others as they are.
                return CaseItem("CASE type_name",
                                {{"'text'", "{TEXTSIZE}"},
                                 {"'varchar'", "COALESCE(character_maximum_length, {MAXVARCHAR})"},
                                 {"'char'|'bpchar'", "COALESCE(character_maximum_length, {MAXVARCHAR})"},
                                 {"'bit'", "character_maximum_length"},
                                 {"'varbit'", "COALESCE(character_maximum_length, {MAXVARCHAR})"},
                                 {"'bytea'", "{BYTEASIZE}"},
                                 {"'bool'", "{BOOLSIZE}"},
                                 {"'interval'", "32"},
                                 {"'name'", "63"},
                                 {"'date'", "10"},
                                 {"'time'|'time without time zone'", "8"},
                                 {"'timetz'|'time with time zone'", "8"},
                                 {"'timestamptz'", "26"},
                                 {"'timestamp'", "26"},
                                 {"'int2'", "5"},
                                 {"'xid'|'int4'", "10"},
                                 {"'int8'", "19"},
                                 {"'decimal'", "38"},
                                 {"'float4'", "9"},
                                 {"'float8'", "17"},
                                 {"'uuid'", "36"},
                                 {"'cidr'", "50"},
                                 {"'numeric'", "COALESCE(numeric_precision, 28)"},
                                 {"'inet'", "50"},
                                 {"'interval'", "10"},
                                 {"'macaddr'", "17"},
                                 {"'money'", "38"},
                                 {"'oid'", "10"},
                                 {"'geometry'", "-4"},
                                 {"'super'", "4194304"}},
                                "{MAXVARCHAR}", " END AS {COLUMN_SIZE}");
            }

            std::string DeclaredBufferLength()
            {
                // Counts bytes where DeclaredColumnSize counts characters or digits, so the
                // declared character lengths are multiplied by {CHARWIDTH}: with a width of 4,
                // varchar(20) gives 80. The integers have their binary width (2, 4 and 8). A
                // numeric is measured as text, its precision plus 2 for a sign and a decimal
                // point: numeric(10,2) gives 12, and one without a precision 28 + 2 = 30. The
                // COALESCE has to stay inside the product and the sum, because null times or plus
                // anything is null and would wipe out the fallback.
                return CaseItem("CASE type_name",
                                {{"'text'", "{TEXTOCTET}"},
                                 {"'varchar'", "COALESCE(character_maximum_length, {MAXVARCHAR}) * {CHARWIDTH}"},
                                 {"'char'|'bpchar'", "COALESCE(character_maximum_length, {MAXVARCHAR}) * {CHARWIDTH}"},
                                 {"'bool'", "{BOOLSIZE}"},
                                 {"'bit'", "character_maximum_length"},
                                 {"'varbit'", "COALESCE(character_maximum_length, {MAXVARCHAR})"},
                                 {"'bytea'", "{BYTEASIZE}"},
                                 {"'interval'", "32"},
                                 {"'name'", "63"},
                                 {"'date'|'time'|'time without time zone'|'timetz'|'time with time zone'", "6"},
                                 {"'timestamptz'|'timestamp'", "16"},
                                 {"'int2'", "2"},
                                 {"'xid'|'int4'", "4"},
                                 {"'int8'|'decimal'", "8"},
                                 {"'float4'", "4"},
                                 {"'float8'", "8"},
                                 {"'uuid'", "16"},
                                 {"'cidr'", "50"},
                                 {"'numeric'", "COALESCE(numeric_precision, 28)+2"},
                                 {"'inet'", "50"},
                                 {"'money'", "21"},
                                 {"'oid'", "4"},
                                 {"'macaddr'", "17"},
                                 {"'geometry'", "-4"},
                                 {"'super'", "4194304"}},
                                "{MAXVARCHAR}", " END AS {BUFFER_LENGTH}");
            }

            std::string RadixByTypeName()
            {
                // The ELSE value 0 covers the types with no number in them, such as varchar or
                // date, while geometry and super are given NULL. Both lists built on the
                // normalised type_name share this item; the data-sharing and late-binding lists
                // carry copies of their own, so a new numeric type has to be added there as well.
                return CaseItem("CAST(CASE type_name",
                                {{"'int2'|'int4'|'int8'|'float4'|'float8'|'decimal'|'integer'|'numeric'|'smallint'|"
                                  "'bigint'|'real'|'double precision'|'double'|'oid'|'xid'|'money'",
                                  "10"},
                                 {"'geometry'|'super'", "NULL"}},
                                "0", " END AS SMALLINT) AS {NUM_PREC_RADIX}");
            }

            std::string NullableItem()
            {
                // The three results are ODBC's values for a nullable column (1), one that refuses
                // nulls (0) and one for which it is not known (2). The last is the ELSE value, so
                // it also covers a null is_nullable, which equals neither 'YES' nor 'NO'.
                return CaseItem("CAST(CASE is_nullable", {{"'YES'", "1"}, {"'NO'", "0"}}, "2",
                                " END AS SMALLINT) AS NULLABLE");
            }

            // ---- catalog-view query (svv_columns) ----

            std::string CatalogViewSelectList()
            {
                // The list for svv_columns, read through an inner query that adds the normalised
                // type_name. A column of a domain shows the domain's name, but its code and sizes
                // still follow type_name. The pattern '^_.+' turns a whole array name such as
                // "_int4" into "ARRAY", which has no arm in the type table and so ends as
                // {VARCHAR}. The items opened with a bare CASE hold whole conditions instead of
                // values, because they test prefixes: for "decimal(10,2)" the comma is at position
                // 11 and the first digits from there give the scale 2.
                return SelectList({
                    Compact(DeclaredDataType("CAST(CASE regexp_replace(type_name, '^_.+', 'ARRAY')",
                                             " END AS SMALLINT) AS DATA_TYPE", false)),
                    "COALESCE(domain_name, type_name) AS TYPE_NAME",
                    DeclaredColumnSize(),
                    DeclaredBufferLength(),
                    CaseItem("CAST(CASE",
                             {{"type_name = 'money'", "{MONEYDIGITS}"},
                              {"type_name = 'numeric'", "COALESCE(numeric_scale, 6)"},
                              {"type_name in ('timestamp', 'timestamptz')", "6"},
                              {"type_name in ('real', 'float4', 'float8', 'double precision')", "NULL"},
                              {"LEFT (type_name, 7) = 'decimal'",
                               "CASE WHEN regexp_instr (type_name, ',', 7) = 0 THEN '0' ELSE regexp_substr (type_name, "
                               "'[0-9]+', regexp_instr (type_name, ',', 7)) END ::INTEGER"},
                              {"type_name = 'geometry'|type_name = 'super'", "NULL"}},
                             "0", " END AS SMALLINT) AS {DECIMAL_DIGITS}"),
                    RadixByTypeName(),
                    NullableItem(),
                    "NULL as REMARKS",
                    "column_default AS COLUMN_DEF",
                    DeclaredDataType("CAST(CASE regexp_replace(type_name, '^_.+', 'ARRAY')",
                                     " END AS SMALLINT) AS SQL_DATA_TYPE", true),
                    CaseItem(
                        "CAST(CASE regexp_replace(type_name, '^_.+', 'ARRAY')",
                        {{"'date'", "1"},
                         {"'time'|'time without time zone'|'timetz'|'time with time zone'", "2"},
                         {"'timestamptz'|'timestamp'|'timestamp without time zone'|'timestamp with time zone'", "3"}},
                        "NULL", " END AS SMALLINT) AS SQL_DATETIME_SUB"),
                    CaseItem(
                        "CASE",
                        {{"type_name in ('char', 'bpchar', 'varchar')",
                          "COALESCE(character_maximum_length, {MAXVARCHAR}) * {CHARWIDTH}"},
                         {"type_name = 'text'", "{TEXTOCTET}"},
                         {"type_name = 'bytea'", "{BYTEASIZE}"},
                         {"LEFT (type_name, 7) = 'varchar'", "regexp_substr (type_name,'[0-9]+',7)::INTEGER"},
                         {"LEFT (type_name, 4) = 'char'", "regexp_substr (type_name,'[0-9]+',4)::INTEGER"},
                         {"type_name in ('bool', 'boolean')", "{BOOLOCTET}"},
                         {"type_name in ('bit', 'date', 'time', 'timetz', 'timestamp', 'timestamptz', 'int2', 'int4', "
                          "'int8', 'float4', 'float8', 'numeric', 'decimal', 'money', 'oid')",
                          "NULL"},
                         {"type_name='string'", "16383"},
                         {"type_name='xml'|type_name='tsvector'", "{2MAXBYTEA}"},
                         {"type_name='geometry'", "-4"},
                         {"type_name='super'", "4194304"}},
                        "0", " END AS CHAR_OCTET_LENGTH"),
                    "ordinal_position AS ORDINAL_POSITION",
                    "is_nullable AS IS_NULLABLE",
                });
            }

            // ---- information-schema query, first half (INFORMATION_SCHEMA.COLUMNS) ----

            std::string InformationSchemaSelectList()
            {
                // The first half of a UNION ALL whose second half is LateBindingSelectList: the
                // two must keep the same number of columns, in the same order and of types that
                // can be joined, so an item added, moved or cast here needs its counterpart there.
                // The names come from udt_name and are compared whole, with lengths, precision and
                // scale read from the view's own columns. A numeric without a scale reports 6
                // digits after the point. Array names such as "_int4" are not rewritten here; they
                // match no arm and reach the ELSE value directly.
                return SelectList({
                    Compact(DeclaredDataType("CAST(CASE type_name", " END AS SMALLINT) AS DATA_TYPE", false)),
                    "type_name::VARCHAR(128) AS TYPE_NAME",
                    DeclaredColumnSize(),
                    DeclaredBufferLength(),
                    CaseItem("CAST(CASE type_name",
                             {{"'money'", "{MONEYDIGITS}"},
                              {"'numeric'", "COALESCE(numeric_scale, 6)"},
                              {"'timestamp'|'timestamptz'", "6"},
                              {"'float4'|'float8'|'geometry'|'super'", "NULL"}},
                             "0", " END AS SMALLINT) AS {DECIMAL_DIGITS}"),
                    RadixByTypeName(),
                    NullableItem(),
                    "NULL as REMARKS",
                    "column_default AS COLUMN_DEF",
                    DeclaredDataType("CAST(CASE type_name", " END AS SMALLINT) AS SQL_DATA_TYPE", true),
                    CaseItem(
                        "CAST(CASE type_name",
                        {{"'date'", "1"},
                         {"'time'|'time without time zone'|'timetz'|'time with time zone'", "2"},
                         {"'timestamptz'|'timestamp'|'timestamp without time zone'|'timestamp with time zone'", "3"}},
                        "NULL", " END AS SMALLINT) AS SQL_DATETIME_SUB"),
                    CaseItem("CASE type_name",
                             {{"'char'|'bpchar'|'varchar'",
                               "COALESCE(character_maximum_length, {MAXVARCHAR}) * {CHARWIDTH}"},
                              {"'text'", "{TEXTOCTET}"},
                              {"'bool'", "{BOOLOCTET}"},
                              {"'bit'|'date'|'time'|'timetz'|'timestamp'|'timestamptz'|'int2'|'int4'|'int8'|'float4'|"
                               "'float8'|'numeric'|'decimal'|'money'|'oid'|'xid'",
                               "NULL"},
                              {"'bytea'", "{BYTEASIZE}"},
                              {"'xml'|'tsvector'", "{2MAXBYTEA}"},
                              {"'geometry'", "-4"},
                              {"'super'", "4194304"}},
                             "0", " END AS CHAR_OCTET_LENGTH"),
                    "ordinal_position AS ORDINAL_POSITION",
                    "is_nullable AS IS_NULLABLE",
                });
            }

            // ---- external-table query (svv_external_columns) ----

            /// The scale of a numeric or decimal type text: 0 without a comma from position 7 on,
            /// else the first run of digits from that comma.
            std::string ScaleOf(char const* in_column)
            {
                // The argument is pasted into the SQL three times as it stands, so it has to be a
                // plain column name or another expression that is cheap and gives the same value
                // each time, not a value from outside.
                std::string const c = in_column;
                // Position 7 is the last letter of both "numeric" and "decimal", so the search
                // starts where the name ends. In "numeric(10,2)" the comma is at 11, and the first
                // digits from there are 2; starting the digits at 7 instead would find the
                // precision 10. "numeric(10)" has no comma and gives 0.
                return "CASE WHEN regexp_instr(" + c + ", ',', 7) = 0 THEN 0 ELSE regexp_substr(" + c +
                       ", '[0-9]+', regexp_instr(" + c + ", ',', 7))::integer END";
            }

            std::string ExternalTypeCode(char const* in_closing, bool in_datetimeNine)
            {
                // The type text of an external column can carry its length, as in "varchar(20)",
                // so the character and decimal arms compare prefixes instead of whole names. Their
                // order matters: "character varying(20)" also begins with "char", so the {VARCHAR}
                // arm has to stand ahead of the {CHAR} arm or such columns would change type. With
                // in_datetimeNine true the first date and time arm takes in all five kinds and
                // gives 9; the two arms after it are then empty, and Compact takes them out. A
                // type without an arm is described as {VARCHAR}.
                return Compact(CaseItem(
                    "CAST(CASE",
                    {{"left(external_type, 8) = 'nvarchar'|left(external_type, 7) = 'varchar'|left(external_type, 17) "
                      "= "
                      "'character varying'",
                      "{VARCHAR}"},
                     {"left(external_type, 4) = 'char'|left(external_type, 9) = 'character'|left(external_type, 5) = "
                      "'nchar'|left(external_type, 6) = 'bpchar'|external_type = '\"char\"'",
                      "{CHAR}"},
                     {"external_type = 'text'", "{TEXT}"},
                     {"external_type in ('bool', 'bit', 'boolean')", "{BOOL}"},
                     {in_datetimeNine ? "external_type = 'date'|external_type in ('time', 'time without time "
                                        "zone')|external_type in ('timetz', 'time with time zone')|external_type in "
                                        "('timestamp', 'timestamp without time zone')|external_type in ('timestamptz', "
                                        "'timestamp with time zone')"
                                      : "external_type = 'date'",
                      in_datetimeNine ? "9" : "{DATE}"},
                     {in_datetimeNine
                          ? ""
                          : "external_type in ('time', 'time without time zone')|external_type in ('timetz', "
                            "'time with time zone')",
                      in_datetimeNine ? "" : "{TIME}"},
                     {in_datetimeNine
                          ? ""
                          : "external_type in ('timestamp', 'timestamp without time zone')|external_type in "
                            "('timestamptz', 'timestamp with time zone')",
                      in_datetimeNine ? "" : "{TIMESTAMP}"},
                     {"external_type in ('smallint', 'int2', '_int2')", "5"},
                     {"external_type in ('integer', 'int', 'int4', '_int4')", "4"},
                     {"external_type in ('bigint', 'int8', 'oid')", "-5"},
                     {"external_type in ('real', 'float4', '_float4')", "7"},
                     {"external_type in ('float8', '_float8', 'double precision', 'double')", "8"},
                     {"external_type = 'float'", "6"},
                     {"left(external_type, 7) = 'decimal'", "3"},
                     {"left(external_type, 7) = 'numeric'", "2"},
                     {"external_type = 'bytea'", "{BYTEA}"},
                     {"external_type = 'name'", "{VARCHAR}"},
                     {"external_type = 'ARRAY'", "2003"},
                     {"external_type = 'geometry'", "-4"},
                     {"external_type = 'super'", "{LONGVARCHAR}"}},
                    "{VARCHAR}", in_closing));
            }

            std::string ExternalSelectList()
            {
                // Held in a local because the arm below is given scale.c_str(); a temporary made
                // inside the list of arms would be harder to keep alive for certain. It must
                // outlive the CaseItem call.
                std::string const scale = ScaleOf("external_type");
                // Sizes are read out of the type text here. The first run of digits is the length
                // or precision and ScaleOf finds the scale, so "decimal(10,2)" gives the column
                // size 10 and the decimal digits 2. The start position of each regexp_substr is
                // the length of the prefix just tested, which keeps the search behind the name. As
                // in the type table, the "character varying" arms come before the "char" ones.
                // Nullability, remarks and default are plain NULLs, the radix is 10 for any type,
                // and only geometry and super have a buffer length.
                return SelectList({
                    ExternalTypeCode(" END AS SMALLINT) AS DATA_TYPE", false),
                    CaseItem("CASE",
                             {{"left(external_type, 17) = 'character varying'|left(external_type, 7) = 'varchar'",
                               "'varchar'"},
                              {"left(external_type, 4) = 'char'", "'char'"},
                              {"left(external_type, 7) = 'decimal'|left(external_type, 7) = 'numeric'", "'numeric'"},
                              {"external_type = 'double'", "'double precision'"},
                              {"external_type = 'time without time zone'", "'time'"},
                              {"external_type = 'time with time zone'", "'timetz'"},
                              {"external_type = 'timestamp without time zone'", "'timestamp'"},
                              {"external_type = 'timestamp with time zone'", "'timestamptz'"}},
                             "external_type", " END AS TYPE_NAME"),
                    CaseItem(
                        "CASE",
                        {{"left(external_type, 7) = 'varchar'", "regexp_substr(external_type, '[0-9]+', 7)::integer"},
                         {"left(external_type, 17) = 'character varying'",
                          "regexp_substr(external_type, '[0-9]+', 17)::integer"},
                         {"left(external_type, 4) = 'char'", "regexp_substr(external_type, '[0-9]+', 4)::integer"},
                         {"left(external_type, 9) = 'character'", "regexp_substr(external_type, '[0-9]+', 9)::integer"},
                         {"left(external_type, 5) = 'nchar'", "regexp_substr(external_type, '[0-9]+', 5)::integer"},
                         {"left(external_type, 6) = 'bpchar'", "regexp_substr(external_type, '[0-9]+', 6)::integer"},
                         {"left(external_type, 8) = 'nvarchar'", "regexp_substr(external_type, '[0-9]+', 8)::integer"},
                         {"left(external_type,7) = 'decimal'", "regexp_substr (external_type,'[0-9]+',7)::integer"},
                         {"left(external_type, 7) = 'numeric'", "regexp_substr(external_type, '[0-9]+', 7)::integer"},
                         {"external_type in ('bit','bool','boolean')", "1"},
                         {"external_type in ('smallint','int2','_int2')", "5"},
                         {"external_type in ('integer','int','int4','_int4', 'oid')", "10"},
                         {"external_type in ('bigint','int8')", "19"},
                         {"external_type in ('real','float4','_float4')", "9"},
                         {"external_type in ('double','double precision','float8','_float8','float')", "17"},
                         {"external_type in ('time','time without time zone')", "8"},
                         {"external_type in ('timetz','time with time zone')", "8"},
                         {"external_type in ('timestamp','timestamp without time zone')", "26"},
                         {"external_type in ('timestamptz','timestamp with time zone')", "26"},
                         {"external_type = 'date'", "13"},
                         {"external_type='geometry'", "-4"},
                         {"external_type='super'", "4194304"}},
                        "{MAXVARCHAR}", " END AS {COLUMN_SIZE}"),
                    CaseItem("CASE", {{"external_type='geometry'", "-4"}, {"external_type='super'", "4194304"}}, "NULL",
                             " END AS {BUFFER_LENGTH}"),
                    CaseItem("CAST (CASE",
                             {{"external_type in ('real', 'float4', 'float8', 'double', 'double precision', 'float')",
                               "NULL"},
                              {"external_type in ('timestamp', 'timestamp without time zone')|external_type in "
                               "('timestamptz', 'timestamp with time zone')",
                               "6"},
                              {"left(external_type, 7) = 'numeric'|left(external_type, 7) = 'decimal'", scale.c_str()},
                              {"external_type='geometry'|external_type='super'", "NULL"}},
                             "0", " END AS SMALLINT) AS {DECIMAL_DIGITS}"),
                    "10 AS {NUM_PREC_RADIX}",
                    "NULL AS NULLABLE",
                    "NULL AS REMARKS",
                    "NULL AS COLUMN_DEF",
                    ExternalTypeCode(" END AS SMALLINT) AS SQL_DATA_TYPE", true),
                    CaseItem("CAST(CASE",
                             {{"external_type = 'date'", "1"},
                              {"external_type in ('time', 'time without time zone')|external_type in ('timetz', 'time "
                               "with time zone')",
                               "2"},
                              {"external_type in ('timestamp', 'timestamp without time zone')|external_type in "
                               "('timestamptz', 'timestamp with time zone')",
                               "3"}},
                             "NULL", " END AS SMALLINT) AS SQL_DATETIME_SUB"),
                    CaseItem(
                        "CASE",
                        {{"left(external_type, 7) = 'varchar'", "regexp_substr(external_type,'[0-9]+', 7)::integer"},
                         {"left(external_type, 17) = 'character varying'",
                          "regexp_substr(external_type, '[0-9]+', 17)::integer"},
                         {"left(external_type, 4) = 'char'", "regexp_substr(external_type,'[0-9]+', 4)::integer"},
                         {"left(external_type, 9) = 'character'", "regexp_substr(external_type, '[0-9]+', 9)::integer"},
                         {"left(external_type, 5) = 'nchar'", "regexp_substr(external_type, '[0-9]+', 5)::integer"},
                         {"left(external_type, 6) = 'bpchar'", "regexp_substr(external_type, '[0-9]+', 6)::integer"},
                         {"left(external_type, 8) = 'nvarchar'", "regexp_substr(external_type, '[0-9]+', 8)::integer"},
                         {"external_type='string'", "16383"},
                         {"type_name='geometry'", "-4"},
                         {"type_name='super'", "4194304"}},
                        "NULL", " END AS CHAR_OCTET_LENGTH"),
                    "columnnum AS ORDINAL_POSITION",
                    "NULL AS IS_NULLABLE",
                });
            }

            // ---- late-binding half of the information-schema query ----

            std::string LateBindingTypeCode(char const* in_closing, bool in_datetimeNine)
            {
                // The length is taken from the full columntype, because columntype_rep has lost
                // its parentheses. The digits are sought from position 7, the end of "varchar";
                // the longer "character varying(300)" works with the same start, as its name holds
                // no digits, and gives 300 too. The number is then compared with {MAXVARCHAR} to
                // choose between the two codes.
                char const* const varcharLength =
                    "CASE WHEN regexp_substr(columntype,'[0-9]+',7)::INTEGER <= {MAXVARCHAR} THEN {VARCHAR} ELSE "
                    "{LONGVARCHAR} END";
                // Starts at position 4, the end of "char", since the first digit of "char(10)" is
                // already at position 6. With the start at 7 used for the other names, the search
                // would begin at the 0 and read the length as 0.
                char const* const charLength4 = "CASE WHEN regexp_substr(columntype,'[0-9]+',4)::INTEGER <= "
                                                "{MAXVARCHAR} THEN {CHAR} ELSE {LONGVARCHAR} END";
                // For names of five letters and more. In "nchar(10)" the first digit stands
                // exactly at position 7, so this is the latest start that still reads 10; in
                // "bpchar(10)" position 7 is the opening parenthesis and the digits follow.
                char const* const charLength7 = "CASE WHEN regexp_substr(columntype,'[0-9]+',7)::INTEGER <= "
                                                "{MAXVARCHAR} THEN {CHAR} ELSE {LONGVARCHAR} END";
                // Compares columntype_rep, the type name without its parenthesised part, so plain
                // names are enough and the prefix tests of the external list are not needed; array
                // types have already become "ARRAY" there and get 2003. The three length texts
                // above are the arms that go back to columntype. As in ExternalTypeCode,
                // in_datetimeNine leaves two arms empty for Compact to remove; "timestamptz" has
                // an arm of its own further down and follows the flag too. A type without an arm
                // gets 1111 here, not {VARCHAR} as in the other tables.
                return Compact(CaseItem(
                    "CAST(CASE columntype_rep",
                    {{"'text'", "{TEXT}"},
                     {"'bit'|'bool'|'boolean'", "{BOOL}"},
                     {"'varchar'|'character varying'", varcharLength},
                     {"'char'|'character'", charLength4},
                     {"'nchar'|'bpchar'|'nvarchar'", charLength7},
                     {"'\"char\"'", charLength4},
                     {in_datetimeNine ? "'date'|'time'|'time without time zone'|'timetz'|'time with time "
                                        "zone'|'timestamp'|'timestamp without time zone'|'timestamp with time zone'"
                                      : "'date'",
                      in_datetimeNine ? "9" : "{DATE}"},
                     {in_datetimeNine ? "" : "'time'|'time without time zone'|'timetz'|'time with time zone'",
                      in_datetimeNine ? "" : "{TIME}"},
                     {in_datetimeNine ? "" : "'timestamp'|'timestamp without time zone'|'timestamp with time zone'",
                      in_datetimeNine ? "" : "{TIMESTAMP}"},
                     {"'smallint'|'int2'", "5"},
                     {"'integer'|'int'|'int4'", "4"},
                     {"'bigint'|'int8'", "-5"},
                     {"'decimal'", "3"},
                     {"'real'|'float4'", "7"},
                     {"'double precision'|'float8'", "8"},
                     {"'float'", "6"},
                     {"'numeric'", "2"},
                     {"'timestamptz'", in_datetimeNine ? "9" : "{TIMESTAMP}"},
                     {"'bytea'", "{BYTEA}"},
                     {"'oid'", "-5"},
                     {"'name'", "{TEXT}"},
                     {"'ARRAY'", "2003"},
                     {"'geometry'", "-4"},
                     {"'super'", "{LONGVARCHAR}"}},
                    "1111", in_closing));
            }

            std::string LateBindingSelectList()
            {
                // Gives a decimal or numeric its column size only when the type text holds a
                // comma: "numeric(10,2)" gives 10, the first digits from position 7, while a bare
                // "numeric" gives NULL. The test comes first so that a text without digits is not
                // cast to an integer.
                char const* const precision = "CASE WHEN regexp_instr(columntype, ',', 7) = 0 THEN NULL ELSE "
                                              "regexp_substr(columntype, '[0-9]+', 7)::integer END::integer";
                std::string const scale = ScaleOf("columntype");
                // The second half of the information-schema query: these items line up by position
                // with those of InformationSchemaSelectList, and the result's column names come
                // from that first half. The inner query offers columntype, columntype_rep and
                // columnnum but no type_name, so where an item below reads type_name it means the
                // TYPE_NAME item of this same list; renaming that alias would break the buffer
                // length and the radix. Sizes come from digits in columntype, so "varchar(20)"
                // gives 20 both as column size and as octet length. Nullability and default are
                // plain NULLs.
                return SelectList({
                    LateBindingTypeCode(" END AS SMALLINT) AS DATA_TYPE", false),
                    "COALESCE(NULL, CASE columntype_rep WHEN 'boolean' THEN 'bool' WHEN 'character varying' THEN "
                    "'varchar' WHEN '\"char\"' THEN 'char' WHEN 'smallint' THEN 'int2' WHEN 'integer' THEN 'int4' WHEN "
                    "'bigint' THEN 'int8' WHEN 'real' THEN 'float4' WHEN 'double precision' THEN 'float8' WHEN 'time "
                    "without time zone' THEN 'time' WHEN 'time with time zone' THEN 'timetz' WHEN 'timestamp without "
                    "time zone' THEN 'timestamp' WHEN 'timestamp with time zone' THEN 'timestamptz' ELSE "
                    "columntype_rep "
                    "END) AS TYPE_NAME",
                    CaseItem("CASE columntype_rep",
                             {{"'int4'", "10"},
                              {"'bit'|'bool'|'boolean'", "{BOOLSIZE}"},
                              {"'varchar'|'character varying'", "regexp_substr (columntype,'[0-9]+',7)::INTEGER"},
                              {"'char'|'character'", "regexp_substr (columntype,'[0-9]+',4)::INTEGER"},
                              {"'nchar'|'bpchar'|'nvarchar'", "regexp_substr (columntype,'[0-9]+',7)::INTEGER"},
                              {"'date'", "13"},
                              {"'time'|'time without time zone'", "8"},
                              {"'timetz'|'time with time zone'", "8"},
                              {"'timestamp'|'timestamp without time zone'", "26"},
                              {"'smallint'|'int2'", "5"},
                              {"'integer'|'int'|'int4'", "10"},
                              {"'bigint'|'int8'", "19"},
                              {"'decimal'", precision},
                              {"'real'|'float4'", "9"},
                              {"'double precision'|'float8'|'float'", "17"},
                              {"'numeric'", precision},
                              {"'_float4'", "8"},
                              {"'timestamptz'|'timestamp with time zone'", "26"},
                              {"'oid'|'_int4'", "10"},
                              {"'_int2'", "5"},
                              {"'geometry'", "-4"},
                              {"'super'", "4194304"}},
                             "2147483647", " END AS {COLUMN_SIZE}"),
                    CaseItem("CASE type_name", {{"'geometry'", "-4"}, {"'super'", "4194304"}}, "NULL",
                             " END AS {BUFFER_LENGTH}"),
                    CaseItem("CAST(CASE",
                             {{"columntype in ('real', 'float4', 'double precision', 'float8', 'float')", "NULL"},
                              {"columntype in ('timestamp', 'timestamp without time zone', 'timestamptz', 'timestamp "
                               "with time zone')",
                               "6"},
                              {"columntype = 'geometry'", "NULL"},
                              {"left(columntype, 7) = 'numeric'|left(columntype, 7) = 'decimal'", scale.c_str()}},
                             "0", " END AS SMALLINT) AS {DECIMAL_DIGITS}"),
                    CaseItem("CAST(CASE type_name",
                             {{"'int2'|'int4'|'int8'|'float4'|'float8'|'decimal'|'integer'|'numeric'|'smallint'|"
                               "'bigint'|'real'|'double precision'|'double'|'oid'|'xid'|'money'",
                               "10"},
                              {"'geometry'", "NULL"}},
                             "0", " END AS SMALLINT) AS {NUM_PREC_RADIX}"),
                    "NULL AS NULLABLE",
                    "NULL as REMARKS",
                    "NULL AS COLUMN_DEF",
                    LateBindingTypeCode(" END AS SMALLINT) AS SQL_DATA_TYPE", true),
                    CaseItem(
                        "CAST(CASE columntype_rep",
                        {{"'date'", "1"},
                         {"'time'|'time without time zone'|'timetz'|'time with time zone'", "2"},
                         {"'timestamp'|'timestamp without time zone'|'timestamp with time zone'|'timestamptz'", "3"}},
                        "NULL", " END AS SMALLINT) AS SQL_DATETIME_SUB"),
                    CaseItem("CASE",
                             {{"LEFT(columntype,7) = 'varchar'", "regexp_substr(columntype,'[0-9]+',7)::INTEGER"},
                              {"LEFT(columntype,4) = 'char'", "regexp_substr(columntype,'[0-9]+',4)::INTEGER"},
                              {"columntype = 'string'", "16383"},
                              {"columntype = 'geometry'", "-4"},
                              {"columntype = 'super'", "4194304"}},
                             "NULL", " END AS CHAR_OCTET_LENGTH"),
                    "columnnum AS ORDINAL_POSITION",
                    "NULL AS IS_NULLABLE",
                });
            }

            /// " WHERE " and the conditions of the given restrictions among schema, table and column
            /// (and catalog when the shape has a left-hand text for it), numbered from $1.
            std::string FilterClause(CatalogQueryInput const& in_input, std::initializer_list<char const*> in_left)
            {
                // The counter and the index run separately. The index is the place of the
                // restriction (0 catalog, 1 schema, 2 table, 3 column) and moves with every entry
                // of in_left; the counter numbers the parameters and moves only when a condition
                // is written. With a schema and a column but no table the result uses $1 and $2,
                // not $1 and $3, so the values have to be sent in the same order with the same
                // ones left out.
                std::string condition;
                int counter = 1;
                size_t index = 0;
                for (char const* left : in_left)
                {
                    // A null entry keeps its place in the list but writes nothing: a shape without
                    // a text for the catalog leaves a given catalog out of both the conditions and
                    // the numbering. Removing the null from a caller's list would shift the
                    // others, and the schema's text would be paired with the catalog restriction.
                    if ((nullptr != left) && CatalogText::IsGiven(in_input, index))
                    {
                        if (!condition.empty())
                        {
                            condition += " AND ";
                        }
                        // The restriction's text stays out of the SQL and is referred to by
                        // number, so quotes or other special characters in a name cannot change
                        // the statement. The cast fixes the parameter's type for the LIKE, and the
                        // closing blank separates it from whatever the caller appends.
                        condition += std::string(left) + " $" + std::to_string(counter) + "::varchar ";
                        ++counter;
                    }
                    // Stands outside the test above so that a skipped restriction is counted too;
                    // otherwise the texts after it would be checked against the wrong restriction.
                    ++index;
                }
                // Without any condition the word WHERE must go as well, as the callers append
                // ORDER BY, a closing parenthesis or nothing right after this text.
                return condition.empty() ? std::string() : "WHERE " + condition;
            }

            bool IsAnySchema(CatalogQueryInput const& in_input)
            {
                // Tells a schema pattern that matches everything from one that names something.
                // The comparison is with the exact text "%", so a pattern such as "%%" or "sales%"
                // counts as a particular schema. A null restriction is not "any" here; the caller
                // checks IsGiven first.
                kadro_wstring const schema = CatalogText::Restriction(in_input, 1);
                return !schema.IsNull() && (schema == kadro_wstring("%"));
            }
        }

        // Picks one query shape, puts its text together with the marks still in it, and fills the
        // marks at the end. The tests run from the most particular to the general: all databases
        // first, then a particular schema read from the external-table view, then the catalog
        // view, and last the information schema joined with the late-binding views. Each shape
        // writes the four name columns itself, then its select list, the FROM part and the
        // conditions. The result is true for all of them.
        bool CatalogQueryBuilder::BuildColumnsQuery(CatalogQueryInput const& in_input, std::string& out_query)
        {
            std::string query;
            if (IsAllDatabasesMode(in_input.m_settings))
            {
                // The one shape in which the rows can come from several databases, so the catalog
                // name is read from the row. The text has to end with a comma and a blank, because
                // the select list follows directly.
                query = "SELECT database_name AS {TABLE_CAT}, schema_name AS {TABLE_SCHEM}, table_name AS TABLE_NAME, "
                        "column_name AS COLUMN_NAME, ";
                query += DataSharingSelectList();
                query += "FROM svv_all_columns ";
                // Here alone the first entry is a text instead of null, so a given catalog becomes
                // a condition. With all four restrictions given the parameters are $1 to $4; with
                // only a table it is $1 for table_name.
                query += FilterClause(
                    in_input, {"DATABASE_NAME LIKE", "SCHEMA_NAME LIKE", "table_name LIKE", "column_name LIKE"});
                // The catalog leads the sort since rows of several databases are mixed; within a
                // table the columns keep their declared order, as ODBC asks of SQLColumns.
                query += "ORDER BY database_name, schema_name, table_name, ordinal_position";
            }
            else if (in_input.m_useNewSchemaView && CatalogText::IsGiven(in_input, 1) && !IsAnySchema(in_input))
            {
                // Reached with a schema restriction other than "%". The catalog column is the
                // current database for every row, so a given catalog does not narrow the result
                // and the sort below can leave the catalog out.
                query = "SELECT current_database()::VARCHAR(128) AS {TABLE_CAT}, schemaname AS {TABLE_SCHEM}, "
                        "tablename AS TABLE_NAME, columnname AS COLUMN_NAME, ";
                query += ExternalSelectList();
                query += "FROM svv_external_columns ";
                // The view has its own column names, without underscores, so the texts differ from
                // those of the other shapes; their order, however, must stay schema, table,
                // column, because FilterClause goes by position.
                query += FilterClause(in_input, {nullptr, "schemaname LIKE", "tablename LIKE", "columnname LIKE"});
                query += "ORDER BY schemaname, tablename, columnnum";
            }
            else if (in_input.m_useNewSchemaView)
            {
                query = "SELECT table_catalog AS {TABLE_CAT}, table_schema AS {TABLE_SCHEM}, table_name AS "
                        "TABLE_NAME, column_name AS COLUMN_NAME, ";
                query += CatalogViewSelectList();
                // The inner query adds type_name in front of all the view's columns, so the outer
                // list can use the normalised name next to the original ones. An expression's
                // alias cannot be relied on in its own WHERE clause, but the conditions need only
                // the view's columns and so stay inside, where they cut the rows before the outer
                // CASE items are worked out.
                query += "FROM ( SELECT " + NormalisingExpression("data_type") + " AS type_name, * FROM  svv_columns ";
                query += FilterClause(in_input, {nullptr, "table_schema LIKE", "table_name LIKE", "column_name LIKE"});
                // Closes the inner query opened above and names it; the conditions have to be
                // appended before this, or they would land outside the parenthesis.
                query += ") S ORDER BY table_catalog, table_schema, table_name, ordinal_position";
            }
            else
            {
                // Made once and used in both halves of the union. The same text means the same
                // numbers: with a schema and a table given, both halves refer to $1 and $2, and
                // one set of values serves the whole statement. It works because both sources
                // offer columns called table_schema, table_name and column_name; a renamed column
                // in either would break its half.
                std::string const condition =
                    FilterClause(in_input, {nullptr, "table_schema LIKE", "table_name LIKE", "column_name LIKE"});
                // The outer SELECT * wraps the first half so that its ORDER BY can stand inside
                // the parentheses. Written bare ahead of UNION ALL, an ORDER BY would be a syntax
                // error. It sorts the rows of this half alone.
                query = "SELECT * FROM ( SELECT table_catalog AS {TABLE_CAT}, table_schema AS {TABLE_SCHEM}, "
                        "table_name AS TABLE_NAME, column_name AS COLUMN_NAME, ";
                query += InformationSchemaSelectList();
                // Reads udt_name, where the catalog-view shape reads data_type; this is the column
                // in which an array appears under its element's name with a leading underscore.
                query += "FROM ( SELECT " + NormalisingExpression("udt_name") +
                         " AS type_name, * FROM  INFORMATION_SCHEMA.COLUMNS ";
                query += condition;
                query += ") S ORDER BY table_catalog, table_schema, table_name, ordinal_position ) UNION ALL ";
                // The casts turn the function's columns of type name into VARCHAR(128), so that
                // they can be joined with the first half's columns. The catalog is the current
                // database, as the function gives none.
                query += "SELECT current_database()::VARCHAR(128) AS {TABLE_CAT}, table_schema::VARCHAR(128) AS "
                         "{TABLE_SCHEM}, table_name::VARCHAR(128) AS TABLE_NAME, column_name::VARCHAR(128) AS "
                         "COLUMN_NAME, ";
                query += LateBindingSelectList();
                // The inner REGEXP_REPLACE drops the parenthesised part and the outer one then
                // turns a whole array name into "ARRAY": "numeric(10,2)" becomes "numeric" and
                // "_int4" becomes "ARRAY". The untouched columntype is selected beside it for the
                // lengths. Four backslashes in the C++ text are two in the SQL literal, which the
                // server reads as one, making the parenthesis a plain character. The function
                // returns bare records, so the names and types of its columns have to be listed
                // after the alias.
                query += "FROM (SELECT lbv_cols.table_schema, lbv_cols.table_name, lbv_cols.column_name, "
                         "REGEXP_REPLACE(REGEXP_REPLACE(lbv_cols.columntype,'\\\\(.*\\\\)'),'^_.+','ARRAY') as "
                         "columntype_rep, lbv_cols.columntype, lbv_cols.columnnum FROM pg_get_late_binding_view_cols() "
                         "lbv_cols( table_schema name, table_name name, column_name name, columntype text, columnnum "
                         "int)) lbv_columns ";
                // Comes last and applies to the lbv_columns query, after its columns have been
                // given the names the conditions use. When no restriction is given it adds
                // nothing, and the statement ends with the alias.
                query += condition;
            }
            // Money's scale is the session currency's, as a money column is described.
            std::string const moneyDigits = "{MONEYDIGITS}";
            // The search can go on from the place of the replacement, since digits cannot form the
            // mark again. With 2 fraction digits "THEN {MONEYDIGITS}" becomes "THEN 2". The
            // external shape has no such mark, so the loop does not run for it.
            for (size_t at = query.find(moneyDigits); std::string::npos != at; at = query.find(moneyDigits, at))
            {
                query.replace(at, moneyDigits.size(), std::to_string(in_input.m_moneyFractionDigits));
            }
            // Runs on the complete text because the marks are spread over the name columns, the
            // lists and the nested CASE texts. {MONEYDIGITS} has to be replaced before this: its
            // value comes from the query input, while Fill is given the settings alone. out_query
            // is written only here.
            out_query = CatalogText::Fill(query, in_input.m_settings);
            return true;
        }
    }
}
