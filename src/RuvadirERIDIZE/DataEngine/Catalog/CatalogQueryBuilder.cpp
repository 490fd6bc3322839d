/*
 * Turns an ODBC catalog call into the text of a server query, together with a statement name and
 * the values to bind. BuildCatalogQuery picks a builder by table id; the builder writes SQL with
 * $n placeholders and {NAME} tokens, and Fill replaces the tokens according to the settings.
 * NameStatement works separately from the same input and must arrive at the same placeholders in
 * the same order, so a change to a builder's filters has to be repeated there. AsIdentifiers can
 * rewrite the restrictions beforehand, so that names are taken as identifiers instead of patterns.
 * Nothing is kept between calls; all results go through return values and output parameters.
 */
#include "DataEngine/Catalog/CatalogQueryBuilder.h"

#include "Core/ZEVSettings.h"
#include "Support/EncodingInfo.h"
#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace CatalogText
        {
            // An index past the end yields a default string instead of reading outside the vector,
            // so callers may ask for an argument that a shorter restriction list does not have.
            kadro_wstring Restriction(CatalogQueryInput const& in_input, size_t in_index)
            {
                if (in_index >= in_input.m_restrictions.size())
                {
                    return kadro_wstring();
                }
                return in_input.m_restrictions[in_index].GetWStringValue();
            }

            // Tests for null and nothing else, so a pattern of "%" counts as given and takes a
            // placeholder. Builders and NameStatement must agree on this test: a restriction one
            // side counts and the other skips would shift the $n numbers against the values.
            bool IsGiven(CatalogQueryInput const& in_input, size_t in_index)
            {
                return !Restriction(in_input, in_index).IsNull();
            }

            namespace
            {
                /// The value of one "{NAME}" of a query text. Sizes are worked in 64 bits, so a
                /// doubled setting above 2^30 is written as the number it is.
                bool TokenValue(std::string const& in_name, ZEVSettings const& in_settings, std::string& out_value)
                {
                    bool const wide = in_settings.m_useUnicode;
                    bool const odbc3 = in_settings.m_isODBC3;
                    int64_t const maxVarchar = in_settings.m_maxVarchar;
                    int64_t const maxLongVarchar = in_settings.m_maxLongVarchar;
                    int64_t const maxBytea = in_settings.m_maxBytea;
                    bool const textLong = in_settings.m_textAsLongVarchar;
                    // A wide character's bytes, as the described column's octet length counts them:
                    // the driver manager's code unit (4 under iODBC).
                    int64_t const unitBytes =
                        wide ? EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding) : 1;
                    // number and label return true, so each branch below can set the value and
                    // report the token as known in one statement.
                    auto number = [&](int64_t in_value)
                    {
                        out_value = std::to_string(in_value);
                        return true;
                    };
                    // ODBC 2 applications expect the older column names, such as TABLE_OWNER for
                    // TABLE_SCHEM. The choice depends on m_isODBC3 alone.
                    auto label = [&](char const* in_three, char const* in_two)
                    {
                        out_value = odbc3 ? in_three : in_two;
                        return true;
                    };
                    // The numbers here and below are ODBC type codes: -8, -9 and -10 are the wide
                    // forms of 1 (char), 12 (varchar) and -1 (long varchar).
                    if ("CHAR" == in_name)
                        return number(wide ? -8 : 1);
                    if ("VARCHAR" == in_name)
                        return number(wide ? -9 : 12);
                    if ("LONGVARCHAR" == in_name)
                        return number(wide ? -10 : -1);
                    // Two settings combine: long or not, then wide or not. Wide text that is not
                    // long gives -9, narrow text that is long gives -1.
                    if ("TEXT" == in_name)
                        return number(textLong ? (wide ? -10 : -1) : (wide ? -9 : 12));
                    // Booleans sent as characters are 12 (varchar) even when m_useUnicode is set;
                    // otherwise they are -7 (bit).
                    if ("BOOL" == in_name)
                        return number(in_settings.m_boolsAsChar ? 12 : -7);
                    // Five characters hold the longer word, "false"; as a bit the size is 1.
                    if ("BOOLSIZE" == in_name)
                        return number(in_settings.m_boolsAsChar ? 5 : 1);
                    if ("BOOLOCTET" == in_name)
                    {
                        // A character column's octets; a bit column has none.
                        out_value = in_settings.m_boolsAsChar ? "5" : "NULL";
                        return true;
                    }
                    // -4 is long varbinary and -3 varbinary. BYTEASIZE follows the same setting
                    // and reports 0 for the long form.
                    if ("BYTEA" == in_name)
                        return number(in_settings.m_byteaAsLongVarBinary ? -4 : -3);
                    if ("BYTEASIZE" == in_name)
                        return number(in_settings.m_byteaAsLongVarBinary ? 0 : maxBytea);
                    if ("2MAXBYTEA" == in_name)
                        return number(2 * maxBytea);
                    if ("MAXVARCHAR" == in_name)
                        return number(maxVarchar);
                    if ("TEXTSIZE" == in_name)
                        return number(textLong ? maxLongVarchar : maxVarchar);
                    // Counts bytes where TEXTSIZE counts characters: a limit of 1000 with two-byte
                    // units gives 2000 here and 1000 there.
                    if ("TEXTOCTET" == in_name)
                        return number((textLong ? maxLongVarchar : maxVarchar) * unitBytes);
                    // The value is an SQL expression over a column, not a number, so it fits only
                    // where the query's source has character_maximum_length. With two-byte units
                    // it reads "character_maximum_length *2".
                    if ("CHAROCTET" == in_name)
                    {
                        out_value = wide ? "character_maximum_length *" + std::to_string(unitBytes)
                                         : "character_maximum_length";
                        return true;
                    }
                    if ("CHARWIDTH" == in_name)
                        return number(unitBytes);
                    // ODBC 3 gave date, time and timestamp the codes 91, 92 and 93 in place of 9,
                    // 10 and 11.
                    if ("DATE" == in_name)
                        return number(odbc3 ? 91 : 9);
                    if ("TIME" == in_name)
                        return number(odbc3 ? 92 : 10);
                    if ("TIMESTAMP" == in_name)
                        return number(odbc3 ? 93 : 11);
                    if ("TABLE_CAT" == in_name)
                        return label("TABLE_CAT", "TABLE_QUALIFIER");
                    if ("TABLE_SCHEM" == in_name)
                        return label("TABLE_SCHEM", "TABLE_OWNER");
                    if ("PKTABLE_CAT" == in_name)
                        return label("PKTABLE_CAT", "PKTABLE_QUALIFIER");
                    if ("PKTABLE_SCHEM" == in_name)
                        return label("PKTABLE_SCHEM", "PKTABLE_OWNER");
                    if ("FKTABLE_CAT" == in_name)
                        return label("FKTABLE_CAT", "FKTABLE_QUALIFIER");
                    if ("FKTABLE_SCHEM" == in_name)
                        return label("FKTABLE_SCHEM", "FKTABLE_OWNER");
                    if ("PROCEDURE_CAT" == in_name)
                        return label("PROCEDURE_CAT", "PROCEDURE_QUALIFIER");
                    if ("PROCEDURE_SCHEM" == in_name)
                        return label("PROCEDURE_SCHEM", "PROCEDURE_OWNER");
                    if ("COLUMN_SIZE" == in_name)
                        return label("COLUMN_SIZE", "PRECISION");
                    if ("BUFFER_LENGTH" == in_name)
                        return label("BUFFER_LENGTH", "LENGTH");
                    if ("DECIMAL_DIGITS" == in_name)
                        return label("DECIMAL_DIGITS", "SCALE");
                    if ("NUM_PREC_RADIX" == in_name)
                        return label("NUM_PREC_RADIX", "RADIX");
                    if ("ORDINAL_POSITION" == in_name)
                        return label("ORDINAL_POSITION", "SEQ_IN_INDEX");
                    // An unknown name is not an error: Fill then leaves the braces in the text as
                    // they are.
                    return false;
                }
            }

            // Copies the text up to each "{", then writes the token's value and goes on after the
            // "}". Inserted values are not scanned again, so a value cannot bring in further
            // tokens. The builders put restriction values behind $n and not into the text, which
            // means a brace in a user's name does not reach this function.
            std::string Fill(std::string const& in_text, ZEVSettings const& in_settings)
            {
                std::string filled;
                filled.reserve(in_text.size() + in_text.size() / 8);
                size_t position = 0;
                while (position < in_text.size())
                {
                    size_t const open = in_text.find('{', position);
                    if (std::string::npos == open)
                    {
                        filled.append(in_text, position, std::string::npos);
                        break;
                    }
                    filled.append(in_text, position, open - position);
                    size_t const close = in_text.find('}', open);
                    std::string value;
                    if ((std::string::npos != close) &&
                        TokenValue(in_text.substr(open + 1, close - open - 1), in_settings, value))
                    {
                        filled += value;
                        position = close + 1;
                    }
                    else
                    {
                        // Only the brace itself is copied and scanning resumes right behind it, so
                        // a token that starts inside the unknown part is still found. In "{{CHAR}"
                        // the first try is the name "{CHAR", which is unknown; the second finds
                        // CHAR, and the result is "{1" for narrow characters.
                        filled += '{';
                        position = open + 1;
                    }
                }
                return filled;
            }

            // Writes opening, arms, optional ELSE and closing. The tests of an arm are separated
            // by "|" and share its result: tests 'a'|'b' with result 1 give " WHEN 'a' THEN 1 WHEN
            // 'b' THEN 1". Unlike the quoting done for procedure columns, tests go in unchanged,
            // so they must bring their own quotes and cannot contain a "|". m_tests has to point
            // to a string, as its first character is read.
            std::string CaseItem(char const* in_opening, std::vector<Arm> const& in_arms, char const* in_else,
                                 char const* in_closing)
            {
                std::string item(in_opening);
                for (Arm const& arm : in_arms)
                {
                    // An empty group stands for no arm (one table serves two arm layouts).
                    if ('\0' == *arm.m_tests)
                    {
                        continue;
                    }
                    char const* test = arm.m_tests;
                    for (;;)
                    {
                        char const* const bar = std::strchr(test, '|');
                        item += " WHEN ";
                        // Without a further bar the rest of the string is the last test; otherwise
                        // the text up to the bar is taken.
                        item.append(test, (nullptr == bar) ? std::strlen(test) : static_cast<size_t>(bar - test));
                        item += " THEN ";
                        item += arm.m_result;
                        if (nullptr == bar)
                        {
                            break;
                        }
                        test = bar + 1;
                    }
                }
                // A null in_else leaves the ELSE out, and SQL then yields NULL when no arm
                // matches.
                if (nullptr != in_else)
                {
                    item += " ELSE ";
                    item += in_else;
                }
                item += in_closing;
                return item;
            }
        }

        namespace CatalogQueryBuilder
        {
            using CatalogText::Fill;
            using CatalogText::IsGiven;
            using CatalogText::Restriction;

            // Both settings count: sharing must be enabled and the metadata must not be limited to
            // the current database. The builders choose their source views by this, and
            // NameStatement its first filter, so they should all ask here.
            bool IsAllDatabasesMode(ZEVSettings const& in_settings)
            {
                return !in_settings.m_databaseMetadataCurrentDbOnly && in_settings.m_datashareEnabled;
            }

            namespace
            {
                // Every builder has this signature, which lets one table hold them all.
                typedef bool (*Builder)(CatalogQueryInput const&, std::string&);

                struct Dispatch
                {
                    DAZMetadataTableID m_table;
                    Builder m_builder;
                };

                // Maps each table id to its builder. An id without an entry makes
                // BuildCatalogQuery return false, so a new catalog function needs a line here, and
                // one in NAMING if it binds values.
                constexpr Dispatch DISPATCH[] = {
                    {DAZ_TABLES_METADATA, &BuildTablesQuery},
                    {DAZ_CATALOGS_METADATA, &BuildCatalogOnlyQuery},
                    {DAZ_SCHEMAS_METADATA, &BuildSchemaOnlyQuery},
                    {DAZ_TABLE_TYPES_METADATA, &BuildTableTypesOnlyQuery},
                    {DAZ_TABLE_PRIVILEGES_METADATA, &BuildTablePrivilegesQuery},
                    {DAZ_COLUMNS_METADATA, &BuildColumnsQuery},
                    {DAZ_FOREIGN_KEYS_METADATA, &BuildForeignKeysQuery},
                    {DAZ_PRIMARY_KEYS_METADATA, &BuildPrimaryKeysQuery},
                    {DAZ_SPECIAL_COLUMNS_METADATA, &BuildSpecialColumnsQuery},
                    {DAZ_STATISTICS_METADATA, &BuildStatisticsQuery},
                    {DAZ_PROCEDURES_METADATA, &BuildProceduresQuery},
                    {DAZ_PROCEDURE_COLUMNS_METADATA, &BuildProcedureColumnsQuery},
                };

                bool IsSpace(char in_c)
                {
                    return (' ' == in_c) || ('\t' == in_c) || ('\n' == in_c) || ('\r' == in_c) || ('\f' == in_c) ||
                           ('\v' == in_c);
                }

                // Both loops stop where begin meets end, so a text of spaces alone gives an empty
                // string rather than a negative length.
                std::string Trim(std::string const& in_text)
                {
                    size_t begin = 0;
                    size_t end = in_text.size();
                    while ((begin < end) && IsSpace(in_text[begin]))
                    {
                        ++begin;
                    }
                    while ((end > begin) && IsSpace(in_text[end - 1]))
                    {
                        --end;
                    }
                    return in_text.substr(begin, end - begin);
                }

                std::string Utf8(kadro_wstring const& in_text)
                {
                    return in_text.GetAsAnsiString(ENC_UTF_8);
                }

                // The null test comes first, so a null argument is not equal to any value, an
                // empty one included.
                bool IsExactly(kadro_wstring const& in_text, char const* in_value)
                {
                    return !in_text.IsNull() && (in_text == kadro_wstring(in_value));
                }

                /// The table-type list of a tables call when it filters: neither null nor "%".
                bool HasTableTypes(CatalogQueryInput const& in_input)
                {
                    // Shared by NameStatement and BuildTablesQuery, so the values of the type list
                    // are sent exactly when the query has placeholders for them.
                    kadro_wstring const types = Restriction(in_input, 3);
                    return !types.IsNull() && !IsExactly(types, "%");
                }

                /// The per-function words and restriction names of the statement name.
                struct Naming
                {
                    DAZMetadataTableID m_table;
                    char const* m_word;
                    // Indexed by restriction number, so the catalog needs its place in the list
                    // even where it is not sent. CreateFiltersToSend does not check the length;
                    // the list must reach its last index.
                    std::initializer_list<char const*> m_names;
                };

                // The words become part of the statement name. Tables that send no values have an
                // empty list and contribute their word alone.
                Naming const NAMING[] = {
                    {DAZ_TABLES_METADATA, "Tables", {"Catalog", "Schema", "Table", "TableType"}},
                    {DAZ_CATALOGS_METADATA, "CatalogOnly", {}},
                    {DAZ_SCHEMAS_METADATA, "SchemaOnly", {}},
                    {DAZ_TABLE_TYPES_METADATA, "TableTypeOnly", {}},
                    {DAZ_TABLE_PRIVILEGES_METADATA, "TablePriveleges", {"Catalog", "Schema", "Table"}},
                    {DAZ_COLUMNS_METADATA, "Columns", {"Catalog", "Schema", "Table", "Column"}},
                    {DAZ_FOREIGN_KEYS_METADATA,
                     "ForeignKeys",
                     {"PKCatalog", "PKSchema", "PKTable", "FKCatalog", "FKSchema", "FKTable"}},
                    {DAZ_PRIMARY_KEYS_METADATA, "PrimaryKeys", {"Catalog", "Schema", "Table"}},
                    {DAZ_SPECIAL_COLUMNS_METADATA,
                     "SpecialColumns",
                     {"IdentifierType", "Catalog", "Schema", "Table", "Scope", "Nullable"}},
                    {DAZ_PROCEDURES_METADATA, "Procedures", {"Catalog", "Schema", "Table"}},
                    {DAZ_PROCEDURE_COLUMNS_METADATA, "ProcedureColumns", {"Catalog", "Schema", "Table", "Column"}},
                };

                /// Appends the non-null restrictions from in_first to in_last (inclusive) that are not
                /// excluded: each value in UTF-8 to the values, each name to the statement name.
                void CreateFiltersToSend(CatalogQueryInput const& in_input, Naming const& in_naming, size_t in_first,
                                         size_t in_last, std::initializer_list<size_t> in_excluded,
                                         std::vector<std::string>& io_values, std::string& io_name)
                {
                    // Walks upward, which makes the values come out in the order in which the
                    // builders number their placeholders. The name takes the restriction's label
                    // and not its value: two calls that differ only in the values have the same
                    // text and share one name.
                    for (size_t index = in_first; index <= in_last; ++index)
                    {
                        bool excluded = false;
                        for (size_t const skip : in_excluded)
                        {
                            excluded = excluded || (skip == index);
                        }
                        kadro_wstring const value = Restriction(in_input, index);
                        if (excluded || value.IsNull())
                        {
                            continue;
                        }
                        io_values.push_back(Utf8(value));
                        // For primary keys with schema and table this appends "Schema" and then
                        // "Table".
                        io_name += *(in_naming.m_names.begin() + index);
                    }
                }
            }

            namespace
            {
                /// The name arguments of each function: compared with LIKE, or with "=".
                struct NameArguments
                {
                    DAZMetadataTableID m_table;
                    // Restriction indexes whose value ends up behind LIKE and must therefore be
                    // escaped after conversion.
                    std::initializer_list<size_t> m_patterns;
                    // Restriction indexes compared with "=". Escaping them would put backslashes
                    // into the comparison and miss the object.
                    std::initializer_list<size_t> m_names;
                };

                // For special columns the names start at 1, because restriction 0 is the
                // identifier type. The type list of a tables call, index 3, is not a name and is
                // left out.
                NameArguments const NAME_ARGUMENTS[] = {
                    {DAZ_TABLES_METADATA, {0, 1, 2}, {}},       {DAZ_TABLE_PRIVILEGES_METADATA, {0, 1, 2}, {}},
                    {DAZ_COLUMNS_METADATA, {0, 1, 2, 3}, {}},   {DAZ_FOREIGN_KEYS_METADATA, {}, {0, 1, 2, 3, 4, 5}},
                    {DAZ_PRIMARY_KEYS_METADATA, {}, {0, 1, 2}}, {DAZ_SPECIAL_COLUMNS_METADATA, {}, {1, 2, 3}},
                    {DAZ_PROCEDURES_METADATA, {0, 1, 2}, {}},   {DAZ_PROCEDURE_COLUMNS_METADATA, {0, 1, 2, 3}, {}},
                };

                // Narrower than IsSpace: a line break stays part of an identifier.
                bool IsBlank(char in_c)
                {
                    return (' ' == in_c) || ('\t' == in_c);
                }

                // Reads a value as an SQL identifier. Quoted, it loses the outer quotes and the
                // blanks around them and keeps its case; unquoted, it is folded to lower case and
                // keeps its leading blanks. So "My""T" becomes My"T, and Orders with a trailing
                // blank becomes orders. With an empty in_quote no value counts as quoted.
                std::string Identifier(std::string const& in_value, std::string const& in_quote)
                {
                    size_t begin = 0;
                    size_t end = in_value.size();
                    while ((end > begin) && IsBlank(in_value[end - 1]))
                    {
                        --end;
                    }
                    while ((begin < end) && IsBlank(in_value[begin]))
                    {
                        ++begin;
                    }
                    size_t const q = in_quote.size();
                    // The length must cover two quotes, or a value of a single quote mark would
                    // match as opening and closing quote at once. Two quotes with nothing between
                    // give an empty name.
                    if ((q > 0) && (end - begin >= 2 * q) && (0 == in_value.compare(begin, q, in_quote)) &&
                        (0 == in_value.compare(end - q, q, in_quote)))
                    {
                        std::string const inner = in_value.substr(begin + q, end - begin - 2 * q);
                        std::string name;
                        for (size_t i = 0; i < inner.size();)
                        {
                            // The order of the two tests matters: the first proves that q
                            // characters exist from i on, so i + q is at most the size and the
                            // second compare cannot throw. In a""b the pair at 1 adds one quote
                            // and i moves on to 3.
                            if ((0 == inner.compare(i, q, in_quote)) && (0 == inner.compare(i + q, q, in_quote)))
                            {
                                name += in_quote;
                                i += 2 * q;
                            }
                            else
                            {
                                name += inner[i];
                                ++i;
                            }
                        }
                        return name;
                    }
                    // Unquoted: the trailing blanks go and ASCII letters fold, as the server folds names.
                    std::string name = in_value.substr(0, end);
                    // Bytes outside A to Z are untouched, so multi-byte UTF-8 characters keep
                    // their bytes and are not folded.
                    for (char& c : name)
                    {
                        if (('A' <= c) && (c <= 'Z'))
                        {
                            c = static_cast<char>(c - 'A' + 'a');
                        }
                    }
                    return name;
                }

                // Makes a name match itself under LIKE: my_table becomes my\_table, so it no
                // longer matches myXtable. The backslash is escaped as well, being LIKE's own
                // escape character in PostgreSQL.
                std::string LiteralPattern(std::string const& in_name)
                {
                    std::string pattern;
                    pattern.reserve(in_name.size() + 8);
                    for (char const c : in_name)
                    {
                        if (('\\' == c) || ('%' == c) || ('_' == c))
                        {
                            pattern += '\\';
                        }
                        pattern += c;
                    }
                    return pattern;
                }
            }

            // Works on a copy and returns it, so the caller's restrictions stay as they were. The
            // result takes the place of the original list for both the builder and NameStatement.
            // A pattern argument of "%" comes back as "\%" and means an object of that name, so
            // tests for exactly "%" no longer hold for it. A table id without an entry gets its
            // list back unchanged.
            std::vector<Variant> AsIdentifiers(DAZMetadataTableID in_tableID,
                                               std::vector<Variant> const& in_restrictions,
                                               kadro_wstring const& in_quote)
            {
                std::vector<Variant> restrictions = in_restrictions;
                // A null quote string becomes an empty one, which switches quoting off in
                // Identifier.
                std::string const quote = in_quote.IsNull() ? std::string() : Utf8(in_quote);
                for (NameArguments const& entry : NAME_ARGUMENTS)
                {
                    if (entry.m_table != in_tableID)
                    {
                        continue;
                    }
                    // Handles one argument in place. Missing and null arguments are passed over,
                    // since a null has to stay null for the builders to leave its filter out.
                    auto convert = [&](size_t in_index, bool in_pattern)
                    {
                        if (in_index >= restrictions.size())
                        {
                            return;
                        }
                        kadro_wstring const value = restrictions[in_index].GetWStringValue();
                        if (value.IsNull())
                        {
                            return;
                        }
                        std::string const name = Identifier(Utf8(value), quote);
                        // Quotes are resolved and case folded before escaping; the other way round
                        // the added backslashes would be treated as part of the name.
                        std::string const text = in_pattern ? LiteralPattern(name) : name;
                        restrictions[in_index] =
                            Variant(kadro_wstring(reinterpret_cast<unsigned char const*>(text.data()),
                                                  static_cast<int>(text.size()), ENC_UTF_8));
                    };
                    for (size_t const index : entry.m_patterns)
                    {
                        convert(index, true);
                    }
                    for (size_t const index : entry.m_names)
                    {
                        convert(index, false);
                    }
                }
                return restrictions;
            }

            // Cuts at every comma and takes off surrounding spaces and one pair of single quotes:
            // 'TABLE', VIEW gives TABLE and VIEW. A comma inside quotes separates too. An empty
            // list gives one empty item.
            std::vector<std::string> SplitTableTypes(std::string const& in_list)
            {
                std::vector<std::string> items;
                size_t start = 0;
                for (;;)
                {
                    size_t const comma = in_list.find(',', start);
                    std::string item =
                        Trim(in_list.substr(start, (std::string::npos == comma) ? std::string::npos : comma - start));
                    // A lone quote mark is its own front and back; the size test keeps it from
                    // being cut as a pair.
                    if ((item.size() >= 2) && ('\'' == item.front()) && ('\'' == item.back()))
                    {
                        item = Trim(item.substr(1, item.size() - 2));
                    }
                    // Empty items are kept on purpose. The number of items is the number of commas
                    // plus one, the same count BuildTablesQuery uses for its placeholders, so
                    // dropping one would leave a placeholder without a value.
                    items.push_back(item);
                    if (std::string::npos == comma)
                    {
                        break;
                    }
                    start = comma + 1;
                }
                return items;
            }

            // Composes a name that tells apart the texts a function can produce, and collects the
            // values in placeholder order. Primary keys with schema and table give
            // "PGODBCStmt-PrimaryKeysSchemaTable" and two values. Whatever changes a query's text
            // from call to call, such as a filter that is present or not, has to show in the name.
            void NameStatement(DAZMetadataTableID in_tableID, CatalogQueryInput const& in_input, std::string& out_name,
                               std::vector<std::string>& out_values)
            {
                out_values.clear();
                out_name = "PGODBCStmt-";
                Naming const* naming = nullptr;
                for (Naming const& entry : NAMING)
                {
                    if (entry.m_table == in_tableID)
                    {
                        naming = &entry;
                    }
                }
                // A table without an entry keeps the bare prefix as its name and sends no values.
                if (nullptr == naming)
                {
                    return;
                }
                out_name += naming->m_word;
                bool const allDatabases = IsAllDatabasesMode(in_input.m_settings);
                switch (in_tableID)
                {
                case DAZ_TABLES_METADATA:
                case DAZ_COLUMNS_METADATA:
                {
                    // Tested first, as in BuildTablesQuery: in all-databases mode the new schema
                    // view setting does not affect the text.
                    if (allDatabases)
                    {
                        out_name += "DatashareEnabled";
                    }
                    else if (in_input.m_useNewSchemaView)
                    {
                        out_name += "UseNewSchemaView";
                        // A schema pattern of exactly "%" reads the catalog views, any other the
                        // external tables: two texts, so two names.
                        if (IsExactly(Restriction(in_input, 1), "%"))
                        {
                            // A null schema reads the same views as "%" but has no schema filter.
                            // It is told apart by the missing "Schema" label that the filters add
                            // below.
                            out_name += "AnySchema";
                        }
                    }
                    size_t const last = (DAZ_TABLES_METADATA == in_tableID) ? 2 : 3;
                    // The catalog is a filter only in all-databases mode, where it takes $1.
                    // Otherwise the queries read the connected database and a catalog argument is
                    // neither sent nor named.
                    CreateFiltersToSend(in_input, *naming, allDatabases ? 0 : 1, last, {}, out_values, out_name);
                    if ((DAZ_TABLES_METADATA == in_tableID) && HasTableTypes(in_input))
                    {
                        std::vector<std::string> const items = SplitTableTypes(Utf8(Restriction(in_input, 3)));
                        // Goes after the name filters because the IN list has the last
                        // placeholders. The count is part of the name, since two types and three
                        // types need different texts: TABLE,VIEW adds "TableType2".
                        out_values.insert(out_values.end(), items.begin(), items.end());
                        out_name += "TableType" + std::to_string(items.size());
                    }
                    break;
                }
                case DAZ_TABLE_PRIVILEGES_METADATA:
                case DAZ_PRIMARY_KEYS_METADATA:
                case DAZ_PROCEDURES_METADATA:
                    CreateFiltersToSend(in_input, *naming, 1, 2, {}, out_values, out_name);
                    break;
                case DAZ_PROCEDURE_COLUMNS_METADATA:
                    CreateFiltersToSend(in_input, *naming, 1, 3, {}, out_values, out_name);
                    break;
                case DAZ_SPECIAL_COLUMNS_METADATA:
                {
                    // The best row identifier and the row version are two texts: the identifier
                    // type goes into the name.
                    out_name += "IdentifierType" + Utf8(Restriction(in_input, 0));
                    // Schema and table are restrictions 2 and 3 here, one further than elsewhere,
                    // because the identifier type comes first and the catalog second.
                    CreateFiltersToSend(in_input, *naming, 2, 3, {}, out_values, out_name);
                    break;
                }
                case DAZ_FOREIGN_KEYS_METADATA:
                {
                    std::vector<std::string> ignored;
                    // Names and values part ways for foreign keys. All given arguments except the
                    // foreign catalog at 3 go into the name, while the values collected here are
                    // thrown away and chosen again below by shape.
                    CreateFiltersToSend(in_input, *naming, 1, 5, {3}, ignored, out_name);
                    bool const pkTable = IsGiven(in_input, 2);
                    bool const fkTable = IsGiven(in_input, 5);
                    // Skips a null schema, for which the query uses current_schema() and no
                    // placeholder.
                    auto add = [&](size_t in_index)
                    {
                        if (IsGiven(in_input, in_index))
                        {
                            out_values.push_back(Utf8(Restriction(in_input, in_index)));
                        }
                    };
                    // The same three cases as in BuildForeignKeysQuery. With both tables the
                    // primary-key table comes first as $1, then foreign schema and table as $2 and
                    // $3, or the table as $2 if no schema is given.
                    if (pkTable && fkTable)
                    {
                        add(2);
                        add(4);
                        add(5);
                    }
                    else if (fkTable)
                    {
                        add(4);
                        add(5);
                    }
                    else if (pkTable)
                    {
                        // With the primary-key table alone, its own schema and table fill the
                        // placeholders of the inner select.
                        add(1);
                        add(2);
                    }
                    break;
                }
                // The catalog, schema and table type lists take no restrictions, so their word
                // completes the name.
                default:
                    break;
                }
            }

            // Returns false and leaves out_query untouched when no builder is listed for the id.
            // Otherwise the builder's own result is passed on, along with the text it wrote.
            bool BuildCatalogQuery(DAZMetadataTableID in_tableID, CatalogQueryInput const& in_input,
                                   std::string& out_query)
            {
                for (Dispatch const& entry : DISPATCH)
                {
                    if (entry.m_table == in_tableID)
                    {
                        return entry.m_builder(in_input, out_query);
                    }
                }
                return false;
            }

            // Produces the five columns of a tables result with only the catalog filled. In
            // current-database mode there is no FROM, so the select gives a single row; in
            // all-databases mode it gives one row per database in the view.
            bool BuildCatalogOnlyQuery(CatalogQueryInput const& in_input, std::string& out_query)
            {
                bool const all = IsAllDatabasesMode(in_input.m_settings);
                out_query = all ? "select CAST(database_name AS VARCHAR(124)) AS \""
                                : "select CAST(current_database() AS VARCHAR(124)) AS \"";
                out_query += "{TABLE_CAT}\", CAST(NULL AS VARCHAR(124)) AS \"{TABLE_SCHEM}";
                out_query += "\", CAST(NULL AS VARCHAR(124)) AS \"TABLE_NAME\", CAST(NULL AS VARCHAR(124)) AS "
                             "\"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS \"REMARKS\"";
                if (all)
                {
                    out_query += " FROM PG_CATALOG.SVV_TALVENOR_DATABASES";
                }
                out_query = Fill(out_query, in_input.m_settings);
                return true;
            }

            // Same five columns, with only the schema filled. The source view and its column name,
            // schema_name or nspname, change together with the mode.
            bool BuildSchemaOnlyQuery(CatalogQueryInput const& in_input, std::string& out_query)
            {
                bool const all = IsAllDatabasesMode(in_input.m_settings);
                out_query = "select CAST(NULL AS VARCHAR(124)) AS \"{TABLE_CAT}";
                out_query +=
                    all ? "\", CAST(schema_name AS varchar(124)) AS \"" : "\", CAST(nspname AS VARCHAR(124)) AS \"";
                out_query +=
                    "{TABLE_SCHEM}\", CAST(NULL AS VARCHAR(124)) AS \"TABLE_NAME\", CAST(NULL AS VARCHAR(124)) "
                    "AS \"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS \"REMARKS\" ";
                out_query += all ? "FROM PG_CATALOG.SVV_ALL_SCHEMAS " : "FROM pg_catalog.pg_namespace n ";
                // Without extended table types the system schemas are hidden, in line with
                // BuildTablesQuery, which leaves out the same four when it reads the current
                // database's catalog views with that setting off.
                if (!in_input.m_settings.m_enableTableTypes)
                {
                    out_query += all ? "WHERE schema_name NOT IN('pg_catalog', 'information_schema', 'pg_toast', "
                                       "'pg_temp_1') "
                                     : "WHERE nspname NOT IN('pg_catalog', 'information_schema', 'pg_toast', "
                                       "'pg_temp_1') ";
                }
                // Column 2 is the schema. Ordering by position works for either source column and
                // either ODBC label.
                out_query += "ORDER BY 2";
                out_query = Fill(out_query, in_input.m_settings);
                return true;
            }

            // The list comes from constants, not from the catalog. The first SELECT of the union
            // names the column and casts it to VARCHAR(124). With extended types on, five types
            // are listed instead of two.
            bool BuildTableTypesOnlyQuery(CatalogQueryInput const& in_input, std::string& out_query)
            {
                out_query = "select CAST(NULL AS VARCHAR(124)) AS \"{TABLE_CAT}\", CAST(NULL AS VARCHAR(124)) AS "
                            "\"{TABLE_SCHEM}\", CAST(NULL AS VARCHAR(124)) AS \"TABLE_NAME\", \"TABLE_TYPE\", "
                            "CAST('' AS VARCHAR(250)) AS \"REMARKS\" FROM (SELECT CAST('TABLE' AS VARCHAR(124)) AS "
                            "\"TABLE_TYPE\" UNION SELECT 'VIEW'";
                if (in_input.m_settings.m_enableTableTypes)
                {
                    out_query += " UNION SELECT 'EXTERNAL TABLE'";
                    out_query += " UNION SELECT 'LOCAL TEMPORARY' UNION SELECT 'SYSTEM TABLE'";
                }
                out_query += ") a ORDER BY \"TABLE_TYPE\"";
                out_query = Fill(out_query, in_input.m_settings);
                return true;
            }

            // The type and remarks columns are named in double quotes in every source, as the filters
            // and the order name them: a server that keeps the case of quoted names (PostgreSQL, the
            // warehouse with case-sensitive identifiers) finds no "TABLE_TYPE" behind TABLE_TYPE.
            bool BuildTablesQuery(CatalogQueryInput const& in_input, std::string& out_query)
            {
                ZEVSettings const& settings = in_input.m_settings;
                bool const typesOn = settings.m_enableTableTypes;
                // n is the number of the next placeholder and where tells whether a WHERE has been
                // written. Each filter below updates both, so any combination of arguments gives
                // numbers without gaps, in the order NameStatement sends the values.
                int n = 1;
                bool where = false;
                std::string query;
                if (IsAllDatabasesMode(settings))
                {
                    query = "SELECT CAST(DATABASE_NAME AS VARCHAR(124)) AS \"{TABLE_CAT}\", SCHEMA_NAME AS "
                            "\"{TABLE_SCHEM}\", TABLE_NAME AS \"TABLE_NAME\", CASE WHEN SCHEMA_NAME = "
                            "'information_schema' AND TABLE_TYPE = 'TABLE' THEN 'SYSTEM TABLE' WHEN SCHEMA_NAME = "
                            "'information_schema' AND TABLE_TYPE = 'VIEW' THEN 'SYSTEM_VIEW' ELSE TABLE_TYPE END AS "
                            "\"TABLE_TYPE\", remarks AS \"REMARKS\" FROM PG_CATALOG.SVV_ALL_TABLES ";
                    if (IsGiven(in_input, 0))
                    {
                        // Takes $1 directly, so the shared filters start at $2 and continue with
                        // AND.
                        query += "WHERE \"{TABLE_CAT}\" like $1::varchar ";
                        n = 2;
                        where = true;
                    }
                }
                else
                {
                    // The source is wrapped in a subselect named S, because a WHERE cannot use
                    // aliases of its own select list. The filters further down can then test the
                    // cast and renamed columns whatever source was chosen.
                    query = "SELECT * FROM (select CAST(current_database() AS VARCHAR(124)) AS \"{TABLE_CAT}\", ";
                    kadro_wstring const schema = Restriction(in_input, 1);
                    if (!in_input.m_useNewSchemaView)
                    {
                        // Reads pg_class for tables, views and materialized views. With extended
                        // types on, system and temporary tables are labelled as such; with them
                        // off, the system schemas are excluded and a materialized view is reported
                        // as VIEW.
                        query += "CAST(nspname AS VARCHAR(124)) AS \"{TABLE_SCHEM}\", ";
                        query +=
                            typesOn
                                ? "CAST(relname AS VARCHAR(124)) AS \"TABLE_NAME\", CAST( CASE WHEN nspname "
                                  "~'^pg_temp' "
                                  "THEN 'LOCAL TEMPORARY' WHEN relkind = 'r' THEN CASE WHEN nspname IN ('pg_catalog', "
                                  "'information_schema', 'pg_toast') THEN 'SYSTEM TABLE' ELSE 'TABLE' END WHEN relkind "
                                  "= "
                                  "'v' THEN 'VIEW' WHEN relkind = 'm' THEN 'MATVIEW' END AS VARCHAR(124)) AS "
                                  "\"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS \"REMARKS\" FROM pg_catalog.pg_class c, "
                                  "pg_catalog.pg_namespace n WHERE relkind IN('r', 'v', 'm') AND n.oid = relnamespace) "
                                  "S "
                                : "CAST(relname AS VARCHAR(124)) AS \"TABLE_NAME\", CAST( CASE relkind WHEN 'r' THEN "
                                  "'TABLE' WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'VIEW' END AS VARCHAR(124)) AS "
                                  "\"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS \"REMARKS\" FROM pg_catalog.pg_class c, "
                                  "pg_catalog.pg_namespace n WHERE relkind IN('r', 'v', 'm') AND nspname NOT IN "
                                  "('pg_catalog', 'information_schema', 'pg_toast', 'pg_temp_1') AND n.oid = "
                                  "relnamespace) S ";
                    }
                    else if (schema.IsNull() || IsExactly(schema, "%"))
                    {
                        // Chosen when the schema is absent or exactly "%". With extended types
                        // off, an external table counts as TABLE here, and the external branch
                        // below uses the same label, so a type filter treats both alike.
                        query += "CAST(table_schema AS VARCHAR(124)) AS \"{TABLE_SCHEM}\", ";
                        query +=
                            typesOn
                                ? "CAST(table_name AS VARCHAR(124)) AS \"TABLE_NAME\", CAST( CASE WHEN table_schema "
                                  "~'^pg_temp' THEN 'LOCAL TEMPORARY' WHEN table_type = 'BASE TABLE' THEN CASE WHEN "
                                  "table_schema IN ('pg_catalog', 'information_schema', 'pg_toast') THEN 'SYSTEM "
                                  "TABLE' ELSE 'TABLE' END WHEN table_type = 'VIEW' THEN 'VIEW' WHEN table_type = "
                                  "'EXTERNAL TABLE' THEN 'EXTERNAL TABLE' END AS VARCHAR(124)) AS \"TABLE_TYPE\", "
                                  "CAST(remarks AS VARCHAR(4096)) AS \"REMARKS\" FROM svv_tables) S "
                                : "CAST(table_name AS VARCHAR(124)) AS \"TABLE_NAME\", CAST( CASE table_type WHEN "
                                  "'BASE TABLE' THEN 'TABLE' WHEN 'VIEW' THEN 'VIEW' WHEN 'EXTERNAL TABLE' THEN "
                                  "'TABLE' "
                                  "END AS VARCHAR(124)) AS \"TABLE_TYPE\", REMARKS AS \"REMARKS\" FROM svv_tables "
                                  "WHERE table_schema NOT "
                                  "IN ('pg_catalog', 'information_schema', 'pg_toast', 'pg_temp_1') ) S ";
                    }
                    else
                    {
                        // Any other schema pattern reads the external tables view. Its rows have
                        // no type column in this query, so the type is a constant, and it follows
                        // the setting: EXTERNAL TABLE or TABLE.
                        query += "CAST(schemaname AS VARCHAR(124)) AS \"{TABLE_SCHEM}\", ";
                        query += "CAST(tablename AS VARCHAR(124)) AS \"TABLE_NAME\", CAST('";
                        query += typesOn ? "EXTERNAL TABLE" : "TABLE";
                        query +=
                            "' AS VARCHAR(124)) AS \"TABLE_TYPE\", NULL AS \"REMARKS\" FROM svv_external_tables) S ";
                    }
                }
                // Appends one condition with the next number. With a schema and a table in
                // current-database mode it writes WHERE with $1 and then AND with $2.
                auto filter = [&](std::string const& in_left)
                {
                    query += where ? "AND " : "WHERE ";
                    where = true;
                    query += in_left + "$" + std::to_string(n) + "::varchar ";
                    ++n;
                };
                if (IsGiven(in_input, 1))
                {
                    filter("\"{TABLE_SCHEM}\" like ");
                }
                if (IsGiven(in_input, 2))
                {
                    filter("\"TABLE_NAME\" like ");
                }
                if (HasTableTypes(in_input))
                {
                    std::string const list = Utf8(Restriction(in_input, 3));
                    // Must equal the number of items SplitTableTypes returns for the same list,
                    // which also goes by commas. If $1 and $2 are taken, TABLE,VIEW gives an IN
                    // list of $3 and $4.
                    size_t const count = 1 + static_cast<size_t>(std::count(list.begin(), list.end(), ','));
                    query += where ? "AND " : "WHERE ";
                    where = true;
                    query += "\"TABLE_TYPE\" IN (";
                    for (size_t i = 0; i < count; ++i)
                    {
                        if (0 != i)
                        {
                            query += ", ";
                        }
                        query += "$" + std::to_string(n) + "::varchar ";
                        ++n;
                    }
                    query += ") ";
                }
                // Type, catalog, schema, name is the order ODBC prescribes for a tables result.
                // The labels are still tokens at this point, so the Fill below spells them as it
                // does the aliases.
                query += "ORDER BY \"TABLE_TYPE\", \"{TABLE_CAT}\", \"{TABLE_SCHEM}\", \"TABLE_NAME\"";
                out_query = Fill(query, settings);
                return true;
            }
        }
    }
}
