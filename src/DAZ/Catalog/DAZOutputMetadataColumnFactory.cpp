/*
 * Builds the output columns of a catalog result from fixed layouts, which give the column order
 * and mark the columns that are NULL in every row. PopulateDAZOutputMetadataColumnList picks a
 * list function by result number; that function chooses the ODBC or the OLE DB layout and appends
 * one column per entry through CreateDAZMetadataColumn. The new columns go into the caller's
 * vector as plain pointers, with their ownership. Overrides from a metadata source come last,
 * since they are matched by tag against the finished columns. Result numbers index the tables
 * here, so table order must follow the numbering.
 */
#include "DAZ/DAZOutputMetadataColumnFactory.h"

#include "Catalog/CatalogColumnTable.h"
#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZMetadataSource.h"
#include "DAZ/IConnection.h"
#include "DAZ/IStatement.h"
#include "Support/KadroAssert.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <sqlext.h>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            typedef DAZOutputMetadataColumnFactory::CatalogFunctionHelper Helper;

            /// One column of a layout: its tag and where its values come from.
            struct LayoutColumn
            {
                // The tag leads to the column's name, type and size. The place of the entry in its
                // array is the column's place in the result.
                DAZOutputMetadataColumnTag tag;
                DAZDerivedMetadataColumnID derived;
            };

            // A view of one of the static arrays below, which it does not own. A null pointer in
            // columns means that there is no such layout.
            struct Layout
            {
                LayoutColumn const* columns;
                size_t count;
            };

            // Takes the array by reference, so that the compiler counts the entries: ODBC_TABLES
            // has 5, so count is 5. The count follows by itself when an entry is added to an
            // array.
            template <size_t N>
            constexpr Layout MakeLayout(LayoutColumn const (&in_columns)[N])
            {
                return {in_columns, N};
            }

            // Marks a column whose values the source supplies.
            constexpr DAZDerivedMetadataColumnID S = DAZ_NOT_DERIVED;
            // Marks a column that the result must have but that is NULL in every row.
            // CreateDAZMetadataColumn makes such a column nullable, whatever its description says.
            constexpr DAZDerivedMetadataColumnID N = DAZ_DERIVED_NULL;

            // ---- The ODBC layouts. ----

            constexpr LayoutColumn ODBC_TABLES[] = {{DAZ_TAG_CATALOG_NAME, S},
                                                    {DAZ_TAG_SCHEMA_NAME, S},
                                                    {DAZ_TAG_TABLE_NAME, S},
                                                    {DAZ_TAG_TABLE_TYPE, S},
                                                    {DAZ_TAG_REMARKS, S}};
            // This layout, the two after it and ODBC_CATALOG_SCHEMAS keep the five columns of the
            // tables result in the same order, so positions mean the same in all of them. Here the
            // first column alone has values.
            constexpr LayoutColumn ODBC_CATALOGS[] = {{DAZ_TAG_CATALOG_NAME, S},
                                                      {DAZ_TAG_SCHEMA_NAME, N},
                                                      {DAZ_TAG_TABLE_NAME, N},
                                                      {DAZ_TAG_TABLE_TYPE, N},
                                                      {DAZ_TAG_REMARKS, N}};
            // The catalog is NULL here, although DAZMetadataRestrictionGenerator passes a catalog
            // restriction on for this result. ODBC_CATALOG_SCHEMAS is the layout that fills both
            // columns.
            constexpr LayoutColumn ODBC_SCHEMAS[] = {{DAZ_TAG_CATALOG_NAME, N},
                                                     {DAZ_TAG_SCHEMA_NAME, S},
                                                     {DAZ_TAG_TABLE_NAME, N},
                                                     {DAZ_TAG_TABLE_TYPE, N},
                                                     {DAZ_TAG_REMARKS, N}};
            // Serves OLE DB as well, since its entry in RESULT_LAYOUTS has no second layout. The
            // values are in the fourth column.
            constexpr LayoutColumn ODBC_TABLE_TYPES[] = {{DAZ_TAG_CATALOG_NAME, N},
                                                         {DAZ_TAG_SCHEMA_NAME, N},
                                                         {DAZ_TAG_TABLE_NAME, N},
                                                         {DAZ_TAG_TABLE_TYPE, S},
                                                         {DAZ_TAG_REMARKS, N}};
            // The table comes first and the grantor after it. OLEDB_TABLE_PRIVILEGES has the same
            // seven tags in another order.
            constexpr LayoutColumn ODBC_TABLE_PRIVILEGES[] = {
                {DAZ_TAG_CATALOG_NAME, S}, {DAZ_TAG_SCHEMA_NAME, S}, {DAZ_TAG_TABLE_NAME, S},  {DAZ_TAG_GRANTOR, S},
                {DAZ_TAG_GRANTEE, S},      {DAZ_TAG_PRIVILEGE, S},   {DAZ_TAG_IS_GRANTABLE, S}};
            // Has 19 columns, all filled by the source. The user data type stays last, behind the
            // 18 columns that ODBC defines for SQLColumns, so that those keep their standard
            // positions.
            constexpr LayoutColumn ODBC_COLUMNS[] = {
                {DAZ_TAG_CATALOG_NAME, S},      {DAZ_TAG_SCHEMA_NAME, S},      {DAZ_TAG_TABLE_NAME, S},
                {DAZ_TAG_COLUMN_NAME, S},       {DAZ_TAG_DATA_TYPE, S},        {DAZ_TAG_TYPE_NAME, S},
                {DAZ_TAG_COLUMN_SIZE, S},       {DAZ_TAG_BUFFER_LENGTH, S},    {DAZ_TAG_DECIMAL_DIGITS, S},
                {DAZ_TAG_NUM_PREC_RADIX, S},    {DAZ_TAG_NULLABLE, S},         {DAZ_TAG_REMARKS, S},
                {DAZ_TAG_COLUMN_DEF, S},        {DAZ_TAG_SQL_DATA_TYPE, S},    {DAZ_TAG_SQL_DATETIME_SUB, S},
                {DAZ_TAG_CHAR_OCTET_LENGTH, S}, {DAZ_TAG_ORDINAL_POSITION, S}, {DAZ_TAG_IS_NULLABLE, S},
                {DAZ_TAG_USER_DATA_TYPE, S}};
            // The table privileges layout with the column name added behind the table name, which
            // moves the grantor from the fourth place to the fifth.
            constexpr LayoutColumn ODBC_COLUMN_PRIVILEGES[] = {{DAZ_TAG_CATALOG_NAME, S}, {DAZ_TAG_SCHEMA_NAME, S},
                                                               {DAZ_TAG_TABLE_NAME, S},   {DAZ_TAG_COLUMN_NAME, S},
                                                               {DAZ_TAG_GRANTOR, S},      {DAZ_TAG_GRANTEE, S},
                                                               {DAZ_TAG_PRIVILEGE, S},    {DAZ_TAG_IS_GRANTABLE, S}};
            // Four columns identify the primary key's side, then four the foreign key's. Near the
            // end the foreign key's name comes before the primary key's; OLEDB_FOREIGN_KEYS has
            // those two the other way round.
            constexpr LayoutColumn ODBC_FOREIGN_KEYS[] = {
                {DAZ_TAG_PK_CATALOG_NAME, S}, {DAZ_TAG_PK_SCHEMA_NAME, S},  {DAZ_TAG_PK_TABLE_NAME, S},
                {DAZ_TAG_PK_COLUMN_NAME, S},  {DAZ_TAG_FK_CATALOG_NAME, S}, {DAZ_TAG_FK_SCHEMA_NAME, S},
                {DAZ_TAG_FK_TABLE_NAME, S},   {DAZ_TAG_FK_COLUMN_NAME, S},  {DAZ_TAG_KEY_SEQ, S},
                {DAZ_TAG_UPDATE_RULE, S},     {DAZ_TAG_DELETE_RULE, S},     {DAZ_TAG_FK_NAME, S},
                {DAZ_TAG_PK_NAME, S},         {DAZ_TAG_DEFERRABILITY, S}};
            // Uses the PK tags for catalog, schema and table, as the filter steps for this result
            // do. Filters and columns are tied together by tag, so a change to the plain tags
            // would have to be made in both places.
            constexpr LayoutColumn ODBC_PRIMARY_KEYS[] = {{DAZ_TAG_PK_CATALOG_NAME, S}, {DAZ_TAG_PK_SCHEMA_NAME, S},
                                                          {DAZ_TAG_PK_TABLE_NAME, S},   {DAZ_TAG_PK_COLUMN_NAME, S},
                                                          {DAZ_TAG_KEY_SEQ, S},         {DAZ_TAG_PK_NAME, S}};
            // Has no catalog, schema or table column, although the filters for this result use
            // those three tags. Of the tags that get a filter, DAZ_TAG_SCOPE is the one that is
            // also a column here.
            constexpr LayoutColumn ODBC_SPECIAL_COLUMNS[] = {{DAZ_TAG_SCOPE, S},          {DAZ_TAG_COLUMN_NAME, S},
                                                             {DAZ_TAG_DATA_TYPE, S},      {DAZ_TAG_TYPE_NAME, S},
                                                             {DAZ_TAG_COLUMN_SIZE, S},    {DAZ_TAG_BUFFER_LENGTH, S},
                                                             {DAZ_TAG_DECIMAL_DIGITS, S}, {DAZ_TAG_PSEUDO_COLUMN, S}};
            // Has 13 columns. DAZ_TAG_UNIQUE and DAZ_TAG_RESERVED, which the restriction map
            // carries for this result, are arguments and not columns; DAZ_TAG_NON_UNIQUE is a
            // separate tag.
            constexpr LayoutColumn ODBC_STATISTICS[] = {
                {DAZ_TAG_CATALOG_NAME, S},    {DAZ_TAG_SCHEMA_NAME, S},      {DAZ_TAG_TABLE_NAME, S},
                {DAZ_TAG_NON_UNIQUE, S},      {DAZ_TAG_INDEX_QUALIFIER, S},  {DAZ_TAG_INDEX_NAME, S},
                {DAZ_TAG_INDEX_TYPE, S},      {DAZ_TAG_ORDINAL_POSITION, S}, {DAZ_TAG_COLUMN_NAME, S},
                {DAZ_TAG_ASC_OR_DESC, S},     {DAZ_TAG_CARDINALITY, S},      {DAZ_TAG_PAGES, S},
                {DAZ_TAG_FILTER_CONDITION, S}};
            // Has 8 columns, all from the source. JDBC_FUNCTIONS uses DAZ_TAG_PROCEDURE_NAME too,
            // but has neither the parameter counts nor the result set count.
            constexpr LayoutColumn ODBC_PROCEDURES[] = {{DAZ_TAG_CATALOG_NAME, S},      {DAZ_TAG_SCHEMA_NAME, S},
                                                        {DAZ_TAG_PROCEDURE_NAME, S},    {DAZ_TAG_NUM_INPUT_PARAMS, S},
                                                        {DAZ_TAG_NUM_OUTPUT_PARAMS, S}, {DAZ_TAG_NUM_RESULT_SETS, S},
                                                        {DAZ_TAG_REMARKS, S},           {DAZ_TAG_PROCEDURE_TYPE, S}};
            // Repeats ODBC_COLUMNS with the procedure's name in place of the table's and two tags
            // more: DAZ_TAG_COLUMN_TYPE behind the column name and DAZ_TAG_IS_RESULT_SET_COLUMN
            // before the user data type. That makes 19 + 2 = 21 columns.
            constexpr LayoutColumn ODBC_PROCEDURE_COLUMNS[] = {
                {DAZ_TAG_CATALOG_NAME, S},     {DAZ_TAG_SCHEMA_NAME, S},          {DAZ_TAG_PROCEDURE_NAME, S},
                {DAZ_TAG_COLUMN_NAME, S},      {DAZ_TAG_COLUMN_TYPE, S},          {DAZ_TAG_DATA_TYPE, S},
                {DAZ_TAG_TYPE_NAME, S},        {DAZ_TAG_COLUMN_SIZE, S},          {DAZ_TAG_BUFFER_LENGTH, S},
                {DAZ_TAG_DECIMAL_DIGITS, S},   {DAZ_TAG_NUM_PREC_RADIX, S},       {DAZ_TAG_NULLABLE, S},
                {DAZ_TAG_REMARKS, S},          {DAZ_TAG_COLUMN_DEF, S},           {DAZ_TAG_SQL_DATA_TYPE, S},
                {DAZ_TAG_SQL_DATETIME_SUB, S}, {DAZ_TAG_CHAR_OCTET_LENGTH, S},    {DAZ_TAG_ORDINAL_POSITION, S},
                {DAZ_TAG_IS_NULLABLE, S},      {DAZ_TAG_IS_RESULT_SET_COLUMN, S}, {DAZ_TAG_USER_DATA_TYPE, S}};
            // Has 20 columns. The first 15 are the same as in OLEDB_TYPE_INFO, tag for tag and in
            // the same order; behind DAZ_TAG_MAXIMUM_SCALE the two layouts part ways.
            constexpr LayoutColumn ODBC_TYPE_INFO[] = {
                {DAZ_TAG_TYPE_NAME, S},          {DAZ_TAG_DATA_TYPE, S},        {DAZ_TAG_COLUMN_SIZE, S},
                {DAZ_TAG_LITERAL_PREFIX, S},     {DAZ_TAG_LITERAL_SUFFIX, S},   {DAZ_TAG_CREATE_PARAMS, S},
                {DAZ_TAG_NULLABLE, S},           {DAZ_TAG_CASE_SENSITIVE, S},   {DAZ_TAG_SEARCHABLE, S},
                {DAZ_TAG_UNSIGNED_ATTRIBUTE, S}, {DAZ_TAG_FIXED_PREC_SCALE, S}, {DAZ_TAG_AUTO_UNIQUE_VALUE, S},
                {DAZ_TAG_LOCAL_TYPE_NAME, S},    {DAZ_TAG_MINIMUM_SCALE, S},    {DAZ_TAG_MAXIMUM_SCALE, S},
                {DAZ_TAG_SQL_DATA_TYPE, S},      {DAZ_TAG_SQL_DATETIME_SUB, S}, {DAZ_TAG_NUM_PREC_RADIX, S},
                {DAZ_TAG_INTERVAL_PRECISION, S}, {DAZ_TAG_USER_DATA_TYPE, S}};
            // Differs from ODBC_CATALOGS in one place: the schema name comes from the source as
            // well.
            constexpr LayoutColumn ODBC_CATALOG_SCHEMAS[] = {{DAZ_TAG_CATALOG_NAME, S},
                                                             {DAZ_TAG_SCHEMA_NAME, S},
                                                             {DAZ_TAG_TABLE_NAME, N},
                                                             {DAZ_TAG_TABLE_TYPE, N},
                                                             {DAZ_TAG_REMARKS, N}};

            // ---- The OLE DB schema rowsets. ----

            constexpr LayoutColumn OLEDB_TABLES[] = {
                {DAZ_TAG_CATALOG_NAME, S}, {DAZ_TAG_SCHEMA_NAME, S},  {DAZ_TAG_TABLE_NAME, S},
                {DAZ_TAG_TABLE_TYPE, S},   {DAZ_TAG_TABLE_GUID, N},   {DAZ_TAG_REMARKS, S},
                {DAZ_TAG_PROPID, N},       {DAZ_TAG_DATE_CREATED, N}, {DAZ_TAG_DATE_MODIFIED, N}};
            // The remarks come from the source here, while ODBC_CATALOGS has them NULL in every
            // row. A source for this result can thus be asked for DAZ_TAG_REMARKS under OLE DB
            // alone.
            constexpr LayoutColumn OLEDB_CATALOGS[] = {{DAZ_TAG_CATALOG_NAME, S}, {DAZ_TAG_REMARKS, S}};
            // The schema name alone has values. The catalog, the owner and the three default
            // character set columns are NULL in every row but still take up their places.
            constexpr LayoutColumn OLEDB_SCHEMAS[] = {{DAZ_TAG_CATALOG_NAME, N},
                                                      {DAZ_TAG_SCHEMA_NAME, S},
                                                      {DAZ_TAG_SCHEMA_OWNER, N},
                                                      {DAZ_TAG_DEFAULT_CHARACTER_SET_CATALOG, N},
                                                      {DAZ_TAG_DEFAULT_CHARACTER_SET_SCHEMA, N},
                                                      {DAZ_TAG_DEFAULT_CHARACTER_SET_NAME, N}};
            // Grantor and grantee are the first two columns here and the fourth and fifth in the
            // ODBC layout. Code that serves both has to find a column by its tag and not by its
            // position.
            constexpr LayoutColumn OLEDB_TABLE_PRIVILEGES[] = {
                {DAZ_TAG_GRANTOR, S},    {DAZ_TAG_GRANTEE, S},   {DAZ_TAG_CATALOG_NAME, S}, {DAZ_TAG_SCHEMA_NAME, S},
                {DAZ_TAG_TABLE_NAME, S}, {DAZ_TAG_PRIVILEGE, S}, {DAZ_TAG_IS_GRANTABLE, S}};
            // The longest of the layouts, with 29 columns: 11 from the source and 18 that are NULL
            // in every row. DAZMetadataColumns relies on such a bound when it narrows its column
            // count to 16 bits.
            constexpr LayoutColumn OLEDB_COLUMNS[] = {{DAZ_TAG_CATALOG_NAME, S},
                                                      {DAZ_TAG_SCHEMA_NAME, S},
                                                      {DAZ_TAG_TABLE_NAME, S},
                                                      {DAZ_TAG_COLUMN_NAME, S},
                                                      {DAZ_TAG_TABLE_GUID, N},
                                                      {DAZ_TAG_PROPID, N},
                                                      {DAZ_TAG_ORDINAL_POSITION, S},
                                                      {DAZ_TAG_COLUMN_HASDEFAULT, N},
                                                      {DAZ_TAG_COLUMN_DEF, S},
                                                      {DAZ_TAG_COLUMN_FLAGS, N},
                                                      {DAZ_TAG_IS_NULLABLE, S},
                                                      {DAZ_TAG_DATA_TYPE, S},
                                                      {DAZ_TAG_TYPE_GUID, N},
                                                      {DAZ_TAG_CHARACTER_MAXIMUM_LENGTH, N},
                                                      {DAZ_TAG_CHAR_OCTET_LENGTH, S},
                                                      {DAZ_TAG_NUMERIC_PRECISION, N},
                                                      {DAZ_TAG_NUMERIC_SCALE, N},
                                                      {DAZ_TAG_DATETIME_PRECISION, N},
                                                      {DAZ_TAG_CHARACTER_SET_CATALOG, N},
                                                      {DAZ_TAG_CHARACTER_SET_SCHEMA, N},
                                                      {DAZ_TAG_CHARACTER_SET_NAME, N},
                                                      {DAZ_TAG_COLLATION_CATALOG, N},
                                                      {DAZ_TAG_COLLATION_SCHEMA, N},
                                                      {DAZ_TAG_COLLATION_NAME, N},
                                                      {DAZ_TAG_DOMAIN_CATALOG, N},
                                                      {DAZ_TAG_DOMAIN_SCHEMA, N},
                                                      {DAZ_TAG_DOMAIN_NAME, N},
                                                      {DAZ_TAG_REMARKS, S},
                                                      {DAZ_TAG_UNSIGNED_ATTRIBUTE, S}};
            // Holds the eight tags of the ODBC layout in another order, and two that are NULL in
            // every row, DAZ_TAG_TABLE_GUID and DAZ_TAG_PROPID, which makes 10.
            constexpr LayoutColumn OLEDB_COLUMN_PRIVILEGES[] = {
                {DAZ_TAG_GRANTOR, S},    {DAZ_TAG_GRANTEE, S},     {DAZ_TAG_CATALOG_NAME, S}, {DAZ_TAG_SCHEMA_NAME, S},
                {DAZ_TAG_TABLE_NAME, S}, {DAZ_TAG_COLUMN_NAME, S}, {DAZ_TAG_TABLE_GUID, N},   {DAZ_TAG_PROPID, N},
                {DAZ_TAG_PRIVILEGE, S},  {DAZ_TAG_IS_GRANTABLE, S}};
            // The 14 tags of the ODBC layout plus a GUID and a property ID for each side, 18 in
            // all. The added four have tags of their own for each side, so an override, which is
            // found by tag, can reach one side without the other.
            constexpr LayoutColumn OLEDB_FOREIGN_KEYS[] = {
                {DAZ_TAG_PK_CATALOG_NAME, S}, {DAZ_TAG_PK_SCHEMA_NAME, S}, {DAZ_TAG_PK_TABLE_NAME, S},
                {DAZ_TAG_PK_COLUMN_NAME, S},  {DAZ_TAG_PK_COLUMN_GUID, N}, {DAZ_TAG_PK_COLUMN_PROPID, N},
                {DAZ_TAG_FK_CATALOG_NAME, S}, {DAZ_TAG_FK_SCHEMA_NAME, S}, {DAZ_TAG_FK_TABLE_NAME, S},
                {DAZ_TAG_FK_COLUMN_NAME, S},  {DAZ_TAG_FK_COLUMN_GUID, N}, {DAZ_TAG_FK_COLUMN_PROPID, N},
                {DAZ_TAG_KEY_SEQ, S},         {DAZ_TAG_UPDATE_RULE, S},    {DAZ_TAG_DELETE_RULE, S},
                {DAZ_TAG_PK_NAME, S},         {DAZ_TAG_FK_NAME, S},        {DAZ_TAG_DEFERRABILITY, S}};
            // The NULL pair uses the plain DAZ_TAG_TABLE_GUID and DAZ_TAG_PROPID, not the
            // PK_COLUMN tags of the foreign keys layout. An override given for those PK_COLUMN
            // tags has no effect on this result.
            constexpr LayoutColumn OLEDB_PRIMARY_KEYS[] = {{DAZ_TAG_PK_CATALOG_NAME, S}, {DAZ_TAG_PK_SCHEMA_NAME, S},
                                                           {DAZ_TAG_PK_TABLE_NAME, S},   {DAZ_TAG_PK_COLUMN_NAME, S},
                                                           {DAZ_TAG_TABLE_GUID, N},      {DAZ_TAG_PROPID, N},
                                                           {DAZ_TAG_KEY_SEQ, S},         {DAZ_TAG_PK_NAME, S}};
            // Leaves out the three counts that ODBC_PROCEDURES has. The definition and the two
            // dates are NULL in every row, so 5 of the 8 columns come from the source.
            constexpr LayoutColumn OLEDB_PROCEDURES[] = {{DAZ_TAG_CATALOG_NAME, S},         {DAZ_TAG_SCHEMA_NAME, S},
                                                         {DAZ_TAG_PROCEDURE_NAME, S},       {DAZ_TAG_PROCEDURE_TYPE, S},
                                                         {DAZ_TAG_PROCEDURE_DEFINITION, N}, {DAZ_TAG_REMARKS, S},
                                                         {DAZ_TAG_DATE_CREATED, N},         {DAZ_TAG_DATE_MODIFIED, N}};
            // Has DAZ_TAG_IS_NULLABLE_FLAG where the ODBC layout has DAZ_TAG_IS_NULLABLE. That tag
            // and DAZ_TAG_CHARACTER_MAXIMUM_LENGTH get special treatment in
            // CreateDAZMetadataColumn, which gives them a size even though they are not built as
            // text.
            constexpr LayoutColumn OLEDB_PROCEDURE_COLUMNS[] = {
                {DAZ_TAG_CATALOG_NAME, S},      {DAZ_TAG_SCHEMA_NAME, S},       {DAZ_TAG_PROCEDURE_NAME, S},
                {DAZ_TAG_COLUMN_NAME, S},       {DAZ_TAG_TABLE_GUID, N},        {DAZ_TAG_PROPID, N},
                {DAZ_TAG_ROWSET_NUMBER, N},     {DAZ_TAG_ORDINAL_POSITION, S},  {DAZ_TAG_IS_NULLABLE_FLAG, S},
                {DAZ_TAG_DATA_TYPE, S},         {DAZ_TAG_TYPE_GUID, N},         {DAZ_TAG_CHARACTER_MAXIMUM_LENGTH, N},
                {DAZ_TAG_CHAR_OCTET_LENGTH, S}, {DAZ_TAG_NUMERIC_PRECISION, N}, {DAZ_TAG_NUMERIC_SCALE, N},
                {DAZ_TAG_REMARKS, S},           {DAZ_TAG_UNSIGNED_ATTRIBUTE, S}};
            // Has 21 columns. Behind the 15 shared with ODBC_TYPE_INFO come three that are NULL in
            // every row, from DAZ_TAG_TABLE_GUID to DAZ_TAG_VERSION, and then three more from the
            // source.
            constexpr LayoutColumn OLEDB_TYPE_INFO[] = {{DAZ_TAG_TYPE_NAME, S},        {DAZ_TAG_DATA_TYPE, S},
                                                        {DAZ_TAG_COLUMN_SIZE, S},      {DAZ_TAG_LITERAL_PREFIX, S},
                                                        {DAZ_TAG_LITERAL_SUFFIX, S},   {DAZ_TAG_CREATE_PARAMS, S},
                                                        {DAZ_TAG_NULLABLE, S},         {DAZ_TAG_CASE_SENSITIVE, S},
                                                        {DAZ_TAG_SEARCHABLE, S},       {DAZ_TAG_UNSIGNED_ATTRIBUTE, S},
                                                        {DAZ_TAG_FIXED_PREC_SCALE, S}, {DAZ_TAG_AUTO_UNIQUE_VALUE, S},
                                                        {DAZ_TAG_LOCAL_TYPE_NAME, S},  {DAZ_TAG_MINIMUM_SCALE, S},
                                                        {DAZ_TAG_MAXIMUM_SCALE, S},    {DAZ_TAG_TABLE_GUID, N},
                                                        {DAZ_TAG_TYPELIB, N},          {DAZ_TAG_VERSION, N},
                                                        {DAZ_TAG_IS_LONG, S},          {DAZ_TAG_BEST_MATCH, S},
                                                        {DAZ_TAG_IS_FIXEDLENGTH, S}};
            // Differs from OLEDB_SCHEMAS in one place: the catalog name comes from the source.
            constexpr LayoutColumn OLEDB_CATALOG_SCHEMAS[] = {{DAZ_TAG_CATALOG_NAME, S},
                                                              {DAZ_TAG_SCHEMA_NAME, S},
                                                              {DAZ_TAG_SCHEMA_OWNER, N},
                                                              {DAZ_TAG_DEFAULT_CHARACTER_SET_CATALOG, N},
                                                              {DAZ_TAG_DEFAULT_CHARACTER_SET_SCHEMA, N},
                                                              {DAZ_TAG_DEFAULT_CHARACTER_SET_NAME, N}};

            // ---- The function and pseudo-column results. ----

            constexpr LayoutColumn JDBC_FUNCTIONS[] = {{DAZ_TAG_CATALOG_NAME, S},   {DAZ_TAG_SCHEMA_NAME, S},
                                                       {DAZ_TAG_PROCEDURE_NAME, S}, {DAZ_TAG_REMARKS, S},
                                                       {DAZ_TAG_PROCEDURE_TYPE, S}, {DAZ_TAG_SPECIFIC_NAME, S}};
            // Repeats ODBC_PROCEDURE_COLUMNS without the default value, the two SQL type columns
            // and the result set flag, and puts DAZ_TAG_SPECIFIC_NAME before the user data type:
            // 21 - 4 + 1 = 18 columns.
            constexpr LayoutColumn JDBC_FUNCTION_COLUMNS[] = {
                {DAZ_TAG_CATALOG_NAME, S},   {DAZ_TAG_SCHEMA_NAME, S},       {DAZ_TAG_PROCEDURE_NAME, S},
                {DAZ_TAG_COLUMN_NAME, S},    {DAZ_TAG_COLUMN_TYPE, S},       {DAZ_TAG_DATA_TYPE, S},
                {DAZ_TAG_TYPE_NAME, S},      {DAZ_TAG_COLUMN_SIZE, S},       {DAZ_TAG_BUFFER_LENGTH, S},
                {DAZ_TAG_DECIMAL_DIGITS, S}, {DAZ_TAG_NUM_PREC_RADIX, S},    {DAZ_TAG_NULLABLE, S},
                {DAZ_TAG_REMARKS, S},        {DAZ_TAG_CHAR_OCTET_LENGTH, S}, {DAZ_TAG_ORDINAL_POSITION, S},
                {DAZ_TAG_IS_NULLABLE, S},    {DAZ_TAG_SPECIFIC_NAME, S},     {DAZ_TAG_USER_DATA_TYPE, S}};
            // Has 12 columns, all from the source. It gives the data type without the type name
            // that ODBC_COLUMNS puts beside it, and adds DAZ_TAG_COLUMN_USAGE.
            constexpr LayoutColumn JDBC_PSEUDO_COLUMNS[] = {
                {DAZ_TAG_CATALOG_NAME, S},   {DAZ_TAG_SCHEMA_NAME, S},       {DAZ_TAG_TABLE_NAME, S},
                {DAZ_TAG_COLUMN_NAME, S},    {DAZ_TAG_DATA_TYPE, S},         {DAZ_TAG_COLUMN_SIZE, S},
                {DAZ_TAG_DECIMAL_DIGITS, S}, {DAZ_TAG_NUM_PREC_RADIX, S},    {DAZ_TAG_COLUMN_USAGE, S},
                {DAZ_TAG_REMARKS, S},        {DAZ_TAG_CHAR_OCTET_LENGTH, S}, {DAZ_TAG_IS_NULLABLE, S}};

            // AppendResultLayout recognizes this value by its null pointer and does not look at
            // the count.
            constexpr Layout NO_LAYOUT = {nullptr, 0};

            /// Per result: the ODBC layout and the OLE DB one (none: the ODBC layout serves both).
            struct ResultLayouts
            {
                // Filled in each entry below. AppendFunctionLayout and the fallback in
                // AppendResultLayout use it without a test.
                Layout odbc;
                Layout oledb;
            };

            // Indexed by result number, so the entries must stay in that order: 0 is the tables
            // result, 14 the catalogs and schemas, and 15 to 17 are the function and pseudo-column
            // results. Two swapped entries would still compile, and each of the two results would
            // then get the other's columns.
            constexpr ResultLayouts RESULT_LAYOUTS[] = {
                {MakeLayout(ODBC_TABLES), MakeLayout(OLEDB_TABLES)},
                {MakeLayout(ODBC_CATALOGS), MakeLayout(OLEDB_CATALOGS)},
                {MakeLayout(ODBC_SCHEMAS), MakeLayout(OLEDB_SCHEMAS)},
                {MakeLayout(ODBC_TABLE_TYPES), NO_LAYOUT},
                {MakeLayout(ODBC_TABLE_PRIVILEGES), MakeLayout(OLEDB_TABLE_PRIVILEGES)},
                {MakeLayout(ODBC_COLUMNS), MakeLayout(OLEDB_COLUMNS)},
                {MakeLayout(ODBC_COLUMN_PRIVILEGES), MakeLayout(OLEDB_COLUMN_PRIVILEGES)},
                {MakeLayout(ODBC_FOREIGN_KEYS), MakeLayout(OLEDB_FOREIGN_KEYS)},
                {MakeLayout(ODBC_PRIMARY_KEYS), MakeLayout(OLEDB_PRIMARY_KEYS)},
                {MakeLayout(ODBC_SPECIAL_COLUMNS), NO_LAYOUT},
                {MakeLayout(ODBC_STATISTICS), NO_LAYOUT},
                {MakeLayout(ODBC_PROCEDURES), MakeLayout(OLEDB_PROCEDURES)},
                {MakeLayout(ODBC_PROCEDURE_COLUMNS), MakeLayout(OLEDB_PROCEDURE_COLUMNS)},
                {MakeLayout(ODBC_TYPE_INFO), MakeLayout(OLEDB_TYPE_INFO)},
                {MakeLayout(ODBC_CATALOG_SCHEMAS), MakeLayout(OLEDB_CATALOG_SCHEMAS)},
                {MakeLayout(JDBC_FUNCTIONS), NO_LAYOUT},
                {MakeLayout(JDBC_FUNCTION_COLUMNS), NO_LAYOUT},
                {MakeLayout(JDBC_PSEUDO_COLUMNS), NO_LAYOUT},
            };
            // A result number added without an entry would be read past the end of the table. The
            // count is checked but the order is not.
            static_assert(sizeof(RESULT_LAYOUTS) / sizeof(RESULT_LAYOUTS[0]) == DAZ_MAX_METADATA_TABLE_ID + 1,
                          "one entry per catalog result");

            // Appends the layout's columns to io_columns in layout order and leaves earlier
            // contents alone. If a column cannot be made, the exception passes through and the
            // columns added before it stay in the vector, where the caller still has to free them.
            void AppendLayout(IStatement* in_statement, DAZMetadataTableID in_tableID, Layout const& in_layout,
                              std::vector<DAZOutputMetadataColumn*>& io_columns, bool in_isOLEDB, bool in_isODBC3,
                              Helper const& in_helper)
            {
                for (size_t i = 0; i < in_layout.count; ++i)
                {
                    LayoutColumn const& column = in_layout.columns[i];
                    AutoPtr<DAZOutputMetadataColumn> made = DAZOutputMetadataColumnFactory::CreateDAZMetadataColumn(
                        in_statement, in_tableID, column.tag, column.derived, in_helper, in_isOLEDB, in_isODBC3);
                    // The pointer is stored first and released afterwards. If push_back throws,
                    // made still owns the column and deletes it; the other order would leak it.
                    io_columns.push_back(made.Get());
                    made.Detach();
                }
            }

            /// A result's list: the OLE DB one under the OLE DB flag when there is one (always with
            /// OLE DB and ODBC 3 names), else the ODBC one with the flags as received. The names
            /// follow the result number the list function was given.
            void AppendResultLayout(DAZMetadataTableID in_layout, IStatement* in_statement,
                                    DAZMetadataTableID in_tableID, std::vector<DAZOutputMetadataColumn*>& io_columns,
                                    bool in_isOLEDB, bool in_isODBC3, Helper const& in_helper)
            {
                // in_layout chooses the columns, while in_tableID goes on to the name and size
                // lookups. The two are equal when the call comes through LIST_FUNCTIONS.
                ResultLayouts const& layouts = RESULT_LAYOUTS[in_layout];
                // Result 3 has no OLE DB layout, so under OLE DB it falls through to the five ODBC
                // columns. The flag itself stays true and still takes part in the choice of their
                // names.
                if (in_isOLEDB && (nullptr != layouts.oledb.columns))
                {
                    AppendLayout(in_statement, in_tableID, layouts.oledb, io_columns, true, true, in_helper);
                    return;
                }
                AppendLayout(in_statement, in_tableID, layouts.odbc, io_columns, in_isOLEDB, in_isODBC3, in_helper);
            }

            /// The function results are built with their own number, ODBC names and ODBC 3.
            void AppendFunctionLayout(IStatement* in_statement, DAZMetadataTableID in_tableID,
                                      std::vector<DAZOutputMetadataColumn*>& io_columns, Helper const& in_helper)
            {
                // Reads the ODBC member directly, as entries 15 to 17 have no OLE DB layout. The
                // callers are the three functions defined at the end, each with a fixed number, so
                // the index needs no test.
                AppendLayout(in_statement, in_tableID, RESULT_LAYOUTS[in_tableID].odbc, io_columns, false, true,
                             in_helper);
            }

            // Builds a text column. The length is stored twice, as the size in the column metadata
            // and as the length of the type, so a change to one has to be made to the other.
            AutoPtr<DAZOutputMetadataColumn> CreateStringColumn(SqlTypeMetadataFactory& in_factory,
                                                                DAZOutputMetadataColumnTag in_tag,
                                                                DAZDerivedMetadataColumnID in_derivedID,
                                                                uint16_t in_length, kadro_wstring const& in_name,
                                                                bool in_nullable, bool in_variableLength)
            {
                // An AutoPtr holds this until the column takes it over, so that it is not leaked
                // if the type factory below throws.
                AutoPtr<DAZColumnMetadata> columnMetadata(new DAZColumnMetadata());
                columnMetadata->m_autoUnique = false;
                columnMetadata->m_caseSensitive = false;
                columnMetadata->m_label = in_name;
                columnMetadata->m_name = in_name;
                columnMetadata->m_unnamed = false;
                columnMetadata->m_charOrBinarySize = in_length;
                columnMetadata->m_nullable = in_nullable ? 1 : 0;
                columnMetadata->m_searchable = 0;
                columnMetadata->m_updatable = 0;
                // Both types hold wide characters. The flag separates variable length from fixed
                // length, and CreateDAZMetadataColumn derives it from the description's type.
                AutoPtr<SqlTypeMetadata> metadata(in_factory.CreateNewSqlTypeMetadata(
                    in_variableLength ? SQL_WVARCHAR : SQL_WCHAR, false, TDW_BUFFER_OWNED));
                metadata->SetLengthOrIntervalPrecision(in_length);
                // The column owns both from its constructor on, also when it throws.
                return AutoPtr<DAZOutputMetadataColumn>(
                    new DAZOutputMetadataColumn(metadata.Detach(), columnMetadata.Detach(), in_tag, in_derivedID));
            }
        }

        // Makes one column from its tag: the size comes from the helper, the type and the name
        // from the catalog column table. Text columns are finished by CreateStringColumn and the
        // others here. The caller owns the column that is returned.
        AutoPtr<DAZOutputMetadataColumn> DAZOutputMetadataColumnFactory::CreateDAZMetadataColumn(
            IStatement* in_statement, DAZMetadataTableID in_metadataTableID,
            DAZOutputMetadataColumnTag in_outputColumnTag, DAZDerivedMetadataColumnID in_derivedID,
            CatalogFunctionHelper const& in_helper, bool in_isOLEDB, bool in_isODBC3)
        {
            // The path from statement to connection to factory is followed without a test, so none
            // of the three may be null.
            SqlTypeMetadataFactory& factory = *in_statement->GetParentConnection()->GetSqlTypeMetadataFactory();
            // The helper is asked about each tag, text or not, and before the tag is known to have
            // a description. It therefore has to give an answer, or throw, for any tag passed in.
            uint16_t const length = in_helper.GetColumnSize(in_outputColumnTag, in_metadataTableID);
            Catalog::ColumnDescription const* const column = Catalog::FindColumnDescription(in_outputColumnTag);
            // This call has to leave by an exception, because column is dereferenced right after
            // it.
            if (nullptr == column)
            {
                Catalog::ThrowInvalidColumnTag(in_outputColumnTag);
            }
            // One tag can go by different names: the result number, the OLE DB flag and the ODBC
            // version all take part in the choice. The label and the name are both set to the
            // outcome.
            kadro_wstring const name(Catalog::GetColumnName(*column, in_metadataTableID, in_isOLEDB, in_isODBC3));
            // TABLE_NAME holds a value in the tables result only, and a column that is NULL in
            // every row must not claim to have no NULLs.
            bool const nullable =
                column->isNullable ||
                ((DAZ_TAG_TABLE_NAME == in_outputColumnTag) && (DAZ_TABLES_METADATA == in_metadataTableID)) ||
                (DAZ_DERIVED_NULL == in_derivedID);
            // A description with SQL_WVARCHAR passes true as the last argument and one with
            // SQL_WCHAR passes false. Columns of any other type go on to the code below.
            if ((SQL_WVARCHAR == column->sqlType) || (SQL_WCHAR == column->sqlType))
            {
                return CreateStringColumn(factory, in_outputColumnTag, in_derivedID, length, name, nullable,
                                          SQL_WVARCHAR == column->sqlType);
            }

            // Sets the same fields as CreateStringColumn, apart from the size, which depends on
            // the tag here. A field added in one place has to be added in the other.
            AutoPtr<DAZColumnMetadata> columnMetadata(new DAZColumnMetadata());
            columnMetadata->m_label = name;
            columnMetadata->m_name = name;
            columnMetadata->m_nullable = nullable ? 1 : 0;
            columnMetadata->m_searchable = 0;
            columnMetadata->m_updatable = 0;
            columnMetadata->m_autoUnique = false;
            columnMetadata->m_caseSensitive = false;
            columnMetadata->m_unnamed = false;
            // These two tags alone get the helper's length in this branch. For the other columns
            // that are not text, the length was looked up but is not used, and the size stays as
            // the DAZColumnMetadata constructor left it.
            if ((DAZ_TAG_CHARACTER_MAXIMUM_LENGTH == in_outputColumnTag) ||
                (DAZ_TAG_IS_NULLABLE_FLAG == in_outputColumnTag))
            {
                columnMetadata->m_charOrBinarySize = length;
            }
            // No length is set on the type here, unlike in CreateStringColumn. Whether the type is
            // unsigned comes from the description, while text columns pass a fixed false.
            AutoPtr<SqlTypeMetadata> metadata(
                factory.CreateNewSqlTypeMetadata(column->sqlType, column->isUnsigned, TDW_BUFFER_OWNED));
            return AutoPtr<DAZOutputMetadataColumn>(new DAZOutputMetadataColumn(
                metadata.Detach(), columnMetadata.Detach(), in_outputColumnTag, in_derivedID));
        }

        // Appends the columns of one result and then applies the source's overrides. The override
        // loop runs over the whole vector, so columns that were in io_columns on entry can be
        // changed by it too.
        void DAZOutputMetadataColumnFactory::PopulateDAZOutputMetadataColumnList(
            IStatement* in_statement, DAZMetadataTableID in_metadataTableID, bool in_isOLEDB, bool in_isODBC3,
            std::vector<DAZOutputMetadataColumn*>& io_columns, CatalogFunctionHelper const& in_helper,
            DAZMetadataSource* in_source)
        {
            switch (in_metadataTableID)
            {
            // The three results from 15 on are called by name. Their list functions take neither a
            // result number nor the two flags, so they do not fit the signature that
            // LIST_FUNCTIONS holds.
            case DAZ_FUNCTIONS_JDBC4_METADATA:
                PopulateDAZFunctionsJdbc4MetadataOutputColumnList(in_statement, io_columns, in_helper);
                break;
            case DAZ_FUNCTION_COLUMNS_JDBC4_METADATA:
                PopulateDAZFunctionColumnsJdbc4MetadataOutputColumnList(in_statement, io_columns, in_helper);
                break;
            case DAZ_PSEUDO_COLUMNS_JDBC41_METADATA:
                PopulateDAZPseudoColumnsJdbc41MetadataOutputColumnList(in_statement, io_columns, in_helper);
                break;
            default:
                // LIST_FUNCTIONS ends at 14, which is DAZ_CATALOG_SCHEMAS_METADATA, so this test
                // guards the index below. The numbers 15 to 17 have been dealt with above; 18 or a
                // negative number throws.
                if ((in_metadataTableID < 0) || (in_metadataTableID > DAZ_CATALOG_SCHEMAS_METADATA))
                {
                    Catalog::ThrowInvalidMetadataTableID(in_metadataTableID);
                }
                // The number serves as the index and is also passed along, because the list
                // function needs it for the name and size lookups.
                LIST_FUNCTIONS[in_metadataTableID](in_statement, in_metadataTableID, io_columns, in_isOLEDB, in_isODBC3,
                                                   in_helper);
                break;
            }
            // Without a source there is nothing to override, and the columns keep the metadata
            // they were built with.
            if (nullptr == in_source)
            {
                return;
            }
            // The maps hold the overrides until a column takes them. An override for a tag that is
            // not in this result is not taken out and goes away with its map.
            DAZOverriddenTypeMetadataMap typeOverrides;
            DAZOverriddenColumnMetadataMap columnOverrides;
            in_source->GetOverriddenColumnMetadata(typeOverrides, columnOverrides);
            // The default GetOverriddenColumnMetadata of DAZMetadataSource adds nothing, so such a
            // source returns here.
            if (typeOverrides.empty() && columnOverrides.empty())
            {
                return;
            }
            for (DAZOutputMetadataColumn* column : io_columns)
            {
                // Each column gets fresh holders. One stays empty when the source overrides the
                // other kind alone, and both stay empty for a column without an override, which
                // still goes through ReplaceMetadata.
                AutoPtr<SqlTypeMetadata> metadata;
                AutoPtr<DAZColumnMetadata> columnMetadata;
                DAZOverriddenTypeMetadataMap::iterator const type = typeOverrides.find(column->GetTag());
                if (typeOverrides.end() != type)
                {
                    // Takes the override out of the map and leaves an empty entry behind. An
                    // override thus serves one column: a second column with the same tag would
                    // find the entry but get nothing from it.
                    metadata.Attach(type->second.Detach());
                }
                // Looked up apart from the type, since a source can override one without the
                // other.
                DAZOverriddenColumnMetadataMap::iterator const described = columnOverrides.find(column->GetTag());
                if (columnOverrides.end() != described)
                {
                    columnMetadata.Attach(described->second.Detach());
                }
                // The replaced metadata comes back in the two holders and is deleted with them.
                column->ReplaceMetadata(metadata, columnMetadata);
            }
        }

// The list functions of the results: each builds its result's layout.
#define KADRO_DAZ_DEFINE_LIST(name, layout)                                                                            \
    void DAZOutputMetadataColumnFactory::name(IStatement* in_statement, DAZMetadataTableID in_metadataTableID,         \
                                              std::vector<DAZOutputMetadataColumn*>& io_columns, bool in_isOLEDB,      \
                                              bool in_isODBC3, CatalogFunctionHelper const& in_helper)                 \
    {                                                                                                                  \
        AppendResultLayout(layout, in_statement, in_metadataTableID, io_columns, in_isOLEDB, in_isODBC3, in_helper);   \
    }
        // Each of these functions is tied to one layout and passes the caller's number on for
        // names and sizes. Called with another number, it would still build its own columns, but
        // with the names and sizes looked up under that number.
        KADRO_DAZ_DEFINE_LIST(PopulateDAZTableMetadataOutputColumnList, DAZ_TABLES_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZCatalogMetadataOutputColumnList, DAZ_CATALOGS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZSchemaMetadataOutputColumnList, DAZ_SCHEMAS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZTableTypeMetadataOutputColumnList, DAZ_TABLE_TYPES_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZTablePrivilegesMetadataOutputColumnList, DAZ_TABLE_PRIVILEGES_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZColumnsMetadataOutputColumnList, DAZ_COLUMNS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZColumnPrivilegesMetadataOutputColumnList, DAZ_COLUMN_PRIVILEGES_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZForeignKeysMetadataOutputColumnList, DAZ_FOREIGN_KEYS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZPrimaryKeysMetadataOutputColumnList, DAZ_PRIMARY_KEYS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZSpecialColumnsMetadataOutputColumnList, DAZ_SPECIAL_COLUMNS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZStatisticsMetadataOutputColumnList, DAZ_STATISTICS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZProceduresMetadataOutputColumnList, DAZ_PROCEDURES_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZProcedureColumnsMetadataOutputColumnList, DAZ_PROCEDURE_COLUMNS_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZTypeInfoMetadataOutputColumnList, DAZ_TYPE_INFO_METADATA)
        KADRO_DAZ_DEFINE_LIST(PopulateDAZCatalogSchemaMetadataOutputColumnList, DAZ_CATALOG_SCHEMAS_METADATA)
#undef KADRO_DAZ_DEFINE_LIST

        /// The list functions of results 0 to 14, by result number.
        DAZOutputMetadataColumnFactory::ListFunction const DAZOutputMetadataColumnFactory::LIST_FUNCTIONS[] = {
            &PopulateDAZTableMetadataOutputColumnList,
            &PopulateDAZCatalogMetadataOutputColumnList,
            &PopulateDAZSchemaMetadataOutputColumnList,
            &PopulateDAZTableTypeMetadataOutputColumnList,
            &PopulateDAZTablePrivilegesMetadataOutputColumnList,
            &PopulateDAZColumnsMetadataOutputColumnList,
            &PopulateDAZColumnPrivilegesMetadataOutputColumnList,
            &PopulateDAZForeignKeysMetadataOutputColumnList,
            &PopulateDAZPrimaryKeysMetadataOutputColumnList,
            &PopulateDAZSpecialColumnsMetadataOutputColumnList,
            &PopulateDAZStatisticsMetadataOutputColumnList,
            &PopulateDAZProceduresMetadataOutputColumnList,
            &PopulateDAZProcedureColumnsMetadataOutputColumnList,
            &PopulateDAZTypeInfoMetadataOutputColumnList,
            &PopulateDAZCatalogSchemaMetadataOutputColumnList};

// These functions take no flags, because AppendFunctionLayout settles on ODBC names and ODBC 3.
// The macro fixes the result number too, which keeps the index into RESULT_LAYOUTS in range.
#define KADRO_DAZ_DEFINE_FUNCTION_LIST(name, tableID)                                                                  \
    void DAZOutputMetadataColumnFactory::name(IStatement* in_statement,                                                \
                                              std::vector<DAZOutputMetadataColumn*>& io_columns,                       \
                                              CatalogFunctionHelper const& in_helper)                                  \
    {                                                                                                                  \
        AppendFunctionLayout(in_statement, tableID, io_columns, in_helper);                                            \
    }
        // PopulateDAZOutputMetadataColumnList calls each of the three from its own case, so a
        // further result of this kind needs a new case there as well as a line here.
        KADRO_DAZ_DEFINE_FUNCTION_LIST(PopulateDAZFunctionsJdbc4MetadataOutputColumnList, DAZ_FUNCTIONS_JDBC4_METADATA)
        KADRO_DAZ_DEFINE_FUNCTION_LIST(PopulateDAZFunctionColumnsJdbc4MetadataOutputColumnList,
                                       DAZ_FUNCTION_COLUMNS_JDBC4_METADATA)
        KADRO_DAZ_DEFINE_FUNCTION_LIST(PopulateDAZPseudoColumnsJdbc41MetadataOutputColumnList,
                                       DAZ_PSEUDO_COLUMNS_JDBC41_METADATA)
#undef KADRO_DAZ_DEFINE_FUNCTION_LIST
    }
}
