-- The warehouse's system views and functions that PostgreSQL lacks, defined over PostgreSQL's
-- own catalog so that the driver's catalog queries run unchanged against the stand-in. Installed
-- into template1 (single-user mode, -j, allow_system_table_mods) before any database is created,
-- so every database made afterwards has them. Statements end with a semicolon and a blank line.
--
-- PostgreSQL has no external tables, late-binding views or data sharing: the three standin_*
-- tables hold what a test wants those views to report (superuser only; everyone may read).

CREATE TABLE pg_catalog.standin_external_schemas (schemaname name NOT NULL, databasename name);

CREATE TABLE pg_catalog.standin_external_columns (schemaname name NOT NULL, tablename name NOT NULL, columnname name NOT NULL, external_type text NOT NULL, columnnum int NOT NULL);

CREATE TABLE pg_catalog.standin_late_binding_view_cols (table_schema name NOT NULL, table_name name NOT NULL, column_name name NOT NULL, columntype text NOT NULL, columnnum int NOT NULL);

GRANT SELECT ON pg_catalog.standin_external_schemas, pg_catalog.standin_external_columns, pg_catalog.standin_late_binding_view_cols TO PUBLIC;

CREATE VIEW pg_catalog.svv_external_schemas AS SELECT 0::oid AS esoid, 1::smallint AS eskind, schemaname, databasename, NULL::text AS esoptions FROM pg_catalog.standin_external_schemas;

CREATE VIEW pg_catalog.svv_external_tables AS SELECT DISTINCT schemaname, tablename, NULL::text AS location, NULL::text AS input_format, NULL::text AS output_format, NULL::text AS serialization_lib, NULL::text AS serde_parameters, 0 AS compressed, NULL::text AS parameters FROM pg_catalog.standin_external_columns;

-- type_name: the warehouse lets a later select-list item name an earlier item's alias (TYPE_NAME);
-- PostgreSQL resolves the name to this column, which holds what that item yields for the types
-- that read it.
CREATE VIEW pg_catalog.svv_external_columns AS SELECT schemaname, tablename, columnname, external_type, columnnum, 0 AS part_key, 'true'::text AS is_nullable, external_type AS type_name FROM pg_catalog.standin_external_columns;

CREATE VIEW pg_catalog.svv_tables AS SELECT t.table_catalog::text AS table_catalog, t.table_schema::text AS table_schema, t.table_name::text AS table_name, CASE t.table_type WHEN 'LOCAL TEMPORARY' THEN 'BASE TABLE' ELSE t.table_type END::text AS table_type, pg_catalog.obj_description(c.oid, 'pg_class') AS remarks FROM information_schema.tables t JOIN pg_catalog.pg_namespace n ON n.nspname = t.table_schema JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = t.table_name UNION ALL SELECT pg_catalog.current_database()::text, schemaname::text, tablename::text, 'EXTERNAL TABLE', NULL FROM pg_catalog.svv_external_tables;

CREATE VIEW pg_catalog.svv_columns AS SELECT c.table_catalog::text AS table_catalog, c.table_schema::text AS table_schema, c.table_name::text AS table_name, c.column_name::text AS column_name, c.ordinal_position::int AS ordinal_position, c.column_default::text AS column_default, c.is_nullable::text AS is_nullable, CASE WHEN c.data_type IN ('ARRAY', 'USER-DEFINED') THEN c.udt_name::text ELSE c.data_type::text END AS data_type, c.character_maximum_length::int AS character_maximum_length, c.numeric_precision::int AS numeric_precision, c.numeric_precision_radix::int AS numeric_precision_radix, c.numeric_scale::int AS numeric_scale, c.datetime_precision::int AS datetime_precision, c.interval_type::text AS interval_type, c.interval_precision::int AS interval_precision, c.domain_name::text AS domain_name, NULL::text AS remarks FROM information_schema.columns c UNION ALL SELECT pg_catalog.current_database()::text, schemaname::text, tablename::text, columnname::text, columnnum, NULL, 'YES', external_type, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM pg_catalog.standin_external_columns;

CREATE VIEW pg_catalog.svv_talvenor_databases AS SELECT d.datname::text AS database_name, pg_catalog.pg_get_userbyid(d.datdba)::text AS database_owner, 'local'::text AS database_type, NULL::text AS database_acl, NULL::text AS database_options, 'Serializable'::text AS database_isolation_level FROM pg_catalog.pg_database d WHERE d.datallowconn AND NOT d.datistemplate;

CREATE VIEW pg_catalog.svv_all_schemas AS SELECT pg_catalog.current_database()::text AS database_name, n.nspname::text AS schema_name, pg_catalog.pg_get_userbyid(n.nspowner)::text AS schema_owner, 'local'::text AS schema_type, NULL::text AS schema_acl, NULL::text AS source_database, NULL::text AS schema_option FROM pg_catalog.pg_namespace n UNION ALL SELECT pg_catalog.current_database()::text, schemaname::text, NULL, 'external', NULL, databasename::text, NULL FROM pg_catalog.standin_external_schemas;

-- "TABLE_CAT" to "TABLE_TYPE": the warehouse lets WHERE name a select-list alias, and the
-- all-databases tables query filters on its aliases; these columns hold what the aliases do.
CREATE VIEW pg_catalog.svv_all_tables AS SELECT database_name, schema_name, table_name, table_type, table_acl, remarks, database_name::varchar(124) AS "TABLE_CAT", schema_name AS "TABLE_SCHEM", table_name AS "TABLE_NAME", CASE WHEN schema_name = 'information_schema' AND table_type = 'TABLE' THEN 'SYSTEM TABLE' WHEN schema_name = 'information_schema' AND table_type = 'VIEW' THEN 'SYSTEM_VIEW' ELSE table_type END AS "TABLE_TYPE" FROM (SELECT table_catalog AS database_name, table_schema AS schema_name, table_name, CASE table_type WHEN 'BASE TABLE' THEN 'TABLE' ELSE table_type END AS table_type, NULL::text AS table_acl, remarks FROM pg_catalog.svv_tables) t;

CREATE VIEW pg_catalog.svv_all_columns AS SELECT c.table_catalog::text AS database_name, c.table_schema::text AS schema_name, c.table_name::text AS table_name, c.column_name::text AS column_name, c.ordinal_position::int AS ordinal_position, c.column_default::text AS column_default, c.is_nullable::text AS is_nullable, CASE WHEN c.data_type IN ('ARRAY', 'USER-DEFINED') THEN c.udt_name::text ELSE c.data_type::text END AS data_type, c.character_maximum_length::int AS character_maximum_length, c.numeric_precision::int AS numeric_precision, c.numeric_scale::int AS numeric_scale, NULL::text AS remarks, c.udt_name::text AS type_name FROM information_schema.columns c;

-- probin: the warehouse keeps the declared lengths of a stored procedure's character arguments
-- there; PostgreSQL does not, so it is NULL here.
CREATE VIEW pg_catalog.pg_proc_info AS SELECT p.oid AS prooid, p.proname, p.pronamespace, p.proowner, p.prolang, p.prokind, p.prosecdef, p.proisstrict, p.proretset, p.provolatile, p.pronargs, p.pronargdefaults, p.prorettype, p.proargtypes, p.proallargtypes, p.proargmodes, p.proargnames, p.proargdefaults, p.prosrc, NULL::bytea AS probin, p.proacl FROM pg_catalog.pg_proc p;

CREATE FUNCTION pg_catalog.pg_get_late_binding_view_cols() RETURNS SETOF record LANGUAGE sql STABLE AS $$SELECT table_schema, table_name, column_name, columntype, columnnum FROM pg_catalog.standin_late_binding_view_cols$$;

-- The warehouse's two-argument form: every match removed, the pattern read as the warehouse reads
-- its string literals (a doubled backslash is one).
CREATE FUNCTION pg_catalog.regexp_replace(text, text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$SELECT pg_catalog.regexp_replace($1, pg_catalog.replace($2, E'\\\\', E'\\'), '', 'g')$$;

-- The warehouse's SUPER type, which the driver's type list names: here a domain over text, so that
-- DDL written from that list runs and its columns read as text.
CREATE DOMAIN pg_catalog.super AS text;

GRANT SELECT ON pg_catalog.svv_external_schemas, pg_catalog.svv_external_tables, pg_catalog.svv_external_columns, pg_catalog.svv_tables, pg_catalog.svv_columns, pg_catalog.svv_talvenor_databases, pg_catalog.svv_all_schemas, pg_catalog.svv_all_tables, pg_catalog.svv_all_columns, pg_catalog.pg_proc_info TO PUBLIC;

