"""pyodbc (the wide API through unixODBC) as its users write it, for the client tests.

    pyodbc_client.py CONNECTION_STRING SCENARIO TABLE

session: CREATE TABLE of every server type (columns named with accents, CJK and an emoji), one
INSERT with a parameter per column, three rows through executemany with parameter arrays
(fast_executemany) and three more row by row, the rows read back, a query of a missing table, a
rollback and a commit in manual-commit mode, DROP TABLE. catalog: the same table with a child
table, a function and a procedure, then cursor.tables, columns, primaryKeys, foreignKeys,
statistics, procedures and getTypeInfo, an injection probe and a timestamp parameter. again:
"SELECT ?" executed again and again with values of changing types. One "key=value" line per
fact, repr() of the Python values.
"""
import datetime
import decimal
import sys

import pyodbc

COLUMNS = (' (id integer PRIMARY KEY, "clé" smallint, "名前" text, "emoji_😀" varchar(20), big bigint,'
           ' num numeric(12,3), r real, d double precision, b boolean, ch char(4), by bytea, dt date,'
           ' tm time, ts timestamp, tstz timestamptz, iv interval, u uuid)')


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def error(e):
    """The SQLSTATE and the driver's message of a pyodbc error."""
    return e.args[0] + "|" + (e.args[1] if len(e.args) > 1 else "")


def session(connection, table):
    cur = connection.cursor()
    cur.execute("CREATE TABLE " + quoted(table) + COLUMNS)
    cur.execute("INSERT INTO " + quoted(table) + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                " CAST(? AS timestamptz), CAST(? AS interval), CAST(? AS uuid))",
                1, -32768, "Café 東京 😀", "🎉ñ", 9007199254740993, decimal.Decimal("-123456789.125"), 1.5,
                -2.25e-5, True, "ab", b"\x00\xff\x7f", datetime.date(2024, 2, 29), datetime.time(23, 59, 58),
                datetime.datetime(1999, 12, 31, 23, 59, 59), "2024-06-01 12:00:00+02", "1 day 02:03:04",
                "12345678-9abc-def0-1234-56789abcdef0")
    print("insertone=%d" % cur.rowcount)
    rows = [(2, "naïve façade"), (3, None), (4, "中文字符🙂")]
    cur.fast_executemany = True
    cur.executemany("INSERT INTO " + quoted(table) + ' (id, "名前") VALUES (?, ?)', rows)
    cur.fast_executemany = False
    cur.executemany("INSERT INTO " + quoted(table) + ' (id, "名前") VALUES (?, ?)',
                    [(i + 3, name) for i, name in rows])
    cur.execute("SELECT * FROM " + quoted(table) + " ORDER BY id")
    print("names=" + "|".join(d[0] for d in cur.description))
    print("pytypes=" + "|".join(d[1].__name__ for d in cur.description))
    for row in cur.fetchall():
        print("row=" + repr(tuple(row)))
    try:
        cur.execute("SELECT * FROM " + quoted(table + "_missing"))
    except pyodbc.Error as e:
        print("missing=" + error(e))
    connection.autocommit = False
    cur.execute("INSERT INTO " + quoted(table) + " (id) VALUES (?)", 100)
    connection.rollback()
    cur.execute("INSERT INTO " + quoted(table) + " (id) VALUES (?)", 101)
    connection.commit()
    connection.autocommit = True
    cur.execute("SELECT id FROM " + quoted(table) + " WHERE id >= 100 ORDER BY id")
    print("committed=" + repr([r[0] for r in cur.fetchall()]))
    cur.execute("DROP TABLE " + quoted(table))


def catalog(connection, table):
    """Each catalog function on the table, a child table with a foreign key, a function and a
    procedure; one the driver refuses is printed as its error. Then an injection probe, which must
    find nothing and change nothing, and a timestamp parameter with its microseconds."""
    cur = connection.cursor()
    child = table + "_child"
    cur.execute("CREATE TABLE " + quoted(table) + COLUMNS)
    cur.execute("CREATE TABLE " + quoted(child) + " (id integer PRIMARY KEY, parent integer REFERENCES "
                + quoted(table) + " (id) ON DELETE CASCADE)")
    cur.execute("CREATE FUNCTION " + quoted(table + "_f") + "(a integer, b text) RETURNS integer"
                " LANGUAGE sql AS 'SELECT a'")
    cur.execute("CREATE PROCEDURE " + quoted(table + "_p") + "(IN a integer, INOUT b integer)"
                " LANGUAGE plpgsql AS $$ BEGIN b := a; END $$")
    steps = [
        ("table", lambda: cur.tables(table=table, tableType="TABLE"),
         lambda r: (r.table_name, r.table_type)),
        ("column", lambda: cur.columns(table=table),
         lambda r: (r.column_name, r.data_type, r.ordinal_position)),
        ("golden", lambda: cur.columns(table=table),
         lambda r: (r.column_name, r.data_type, r.type_name, r.column_size, r.decimal_digits, r.nullable)),
        ("key", lambda: cur.primaryKeys(table=table), lambda r: (r.column_name, r.key_seq)),
        ("foreignkey", lambda: cur.foreignKeys(table=table),
         lambda r: (r.pktable_name, r.pkcolumn_name, r.fktable_name, r.fkcolumn_name, r.key_seq,
                    r.update_rule, r.delete_rule)),
        ("referencing", lambda: cur.foreignKeys(foreignTable=child),
         lambda r: (r.pktable_name, r.fktable_name, r.fkcolumn_name)),
        ("statistic", lambda: cur.statistics(table=table), lambda r: tuple(r)),
        ("procedure", lambda: cur.procedures(procedure=table + "%"),
         lambda r: (r.procedure_name, r.procedure_type)),
        ("typeinfo", lambda: cur.getTypeInfo(), lambda r: (r.type_name, r.data_type)),
        ("integertype", lambda: cur.getTypeInfo(pyodbc.SQL_INTEGER), lambda r: (r.type_name, r.data_type)),
        ("probe", lambda: cur.tables(schema="x' OR '1'='1", table="%'; DROP TABLE t;--"),
         lambda r: (r.table_name,)),
    ]
    for key, call, fields in steps:
        try:
            for row in call().fetchall():
                print(key + "=" + repr(fields(row)))
            print(key + "s=ok")
        except pyodbc.Error as e:
            print(key + "s=" + error(e))
    cur.execute("SELECT count(*) FROM " + quoted(table))
    print("afterprobe=" + repr(cur.fetchone()[0]))
    stamp = datetime.datetime(2024, 2, 29, 23, 59, 58, 123456)
    cur.execute("SELECT CAST(? AS timestamp)", stamp)
    back = cur.fetchone()[0]
    print("timestamp=" + repr(back == stamp) + "|" + repr(back))
    cur.execute("SELECT * FROM " + quoted(table) + " WHERE false")
    print("names=" + "|".join(d[0] for d in cur.description))
    cur.execute("DROP PROCEDURE " + quoted(table + "_p"))
    cur.execute("DROP FUNCTION " + quoted(table + "_f"))
    cur.execute("DROP TABLE " + quoted(child))
    cur.execute("DROP TABLE " + quoted(table))


def modes(connection, table):
    """The catalog list, a table and its columns, in whichever catalog mode the connection is in."""
    cur = connection.cursor()
    cur.execute("CREATE TABLE " + quoted(table) + " (id integer PRIMARY KEY, name varchar(10))")
    steps = [
        ("catalog", lambda: cur.tables(catalog="%", schema="", table=""), lambda r: (r.table_cat,)),
        ("table", lambda: cur.tables(table=table), lambda r: (r.table_name, r.table_type)),
        ("column", lambda: cur.columns(table=table), lambda r: (r.column_name, r.data_type, r.column_size)),
    ]
    for key, call, fields in steps:
        try:
            for row in call().fetchall():
                print(key + "=" + repr(fields(row)))
            print(key + "s=ok")
        except pyodbc.Error as e:
            print(key + "s=" + error(e))
    cur.execute("DROP TABLE " + quoted(table))


# ---- rows: every catalog call of pyodbc against a schema of its own, row for row ----

# The fixture's tables: name -> (columns as (name, DDL type, DATA_TYPE, TYPE_NAME, COLUMN_SIZE,
# NULLABLE), key columns in key order). The ODBC attributes are those of the driver's default
# settings under the wide API: text as SQL_WLONGVARCHAR of 8190, boolean as SQL_VARCHAR of 5,
# character types wide.
ROW_TABLES = {
    "t": ([("id", "integer NOT NULL", 4, "int4", 10, 0),
           ("Mixed Case", "varchar(10) NOT NULL", -9, "varchar", 10, 0),
           ("naïve_表", "text", -10, "text", 8190, 1),
           ("si", "smallint", 5, "int2", 5, 1),
           ("bi", "bigint", -5, "int8", 19, 1),
           ("n", "numeric(10,2)", 2, "numeric", 10, 1),
           ("r", "real", 7, "float4", 9, 1),
           ("f", "double precision", 6, "float8", 17, 1),
           ("b", "boolean", 12, "bool", 5, 1),
           ("c", "char(3)", -8, "char", 3, 1),
           ("by", "bytea", -4, "bytea", 0, 1),
           ("d", "date", 91, "date", 10, 1),
           ("tm", "time", 92, "time", 8, 1),
           ("ts", "timestamp", 93, "timestamp", 26, 1),
           ("tstz", "timestamptz", 93, "timestamptz", 26, 1),
           ("iv", "interval", -9, "interval", 32, 1),
           ("u", "uuid", -11, "uuid", 36, 1)], ["id"]),
    "pair": ([("a", "integer NOT NULL", 4, "int4", 10, 0), ("b", "text NOT NULL", -10, "text", 8190, 0)],
             ["b", "a"]),
    "child": ([("id", "integer NOT NULL", 4, "int4", 10, 0), ("t_id", "integer", 4, "int4", 10, 1)], ["id"]),
    "pct%x": ([("a", "integer", 4, "int4", 10, 1)], []),
    "under_x": ([("a", "integer", 4, "int4", 10, 1)], []),
    "underAx": ([("a", "integer", 4, "int4", 10, 1)], []),
    'quo"te': ([("k", "integer NOT NULL", 4, "int4", 10, 0)], ["k"]),
    "Ünï": ([("ä", "integer", 4, "int4", 10, 1)], []),
}
ROW_VIEWS = {"v": [("id", 4, "int4", 10, 1)]}


def rows(connection, schema):
    """A schema of tables of every type the driver lists, keys, a view, a function and a procedure
    with IN, OUT and INOUT arguments and defaults, names with mixed case, quotes, "%", "_" and
    letters outside ASCII; then each catalog call of pyodbc, its rows checked against what the
    DDL made. One line "check=<name>|ok" or "check=<name>|<expected> != <got>" per call."""
    cur = connection.cursor()
    s = quoted(schema)
    # The main table's name is the run's own, so that a call without a schema finds it alone.
    main = "T_" + schema
    defs = {(main if k == "t" else k): v for k, v in ROW_TABLES.items()}
    cur.execute("CREATE SCHEMA " + s)
    for name, (columns, key) in defs.items():
        ddl = ", ".join(quoted(c[0]) + " " + c[1] for c in columns)
        if key:
            ddl += ", PRIMARY KEY (" + ", ".join(quoted(k) for k in key) + ")"
        cur.execute("CREATE TABLE %s.%s (%s)" % (s, quoted(name), ddl))
    cur.execute("ALTER TABLE %s.child ADD FOREIGN KEY (t_id) REFERENCES %s.%s (id) ON DELETE CASCADE"
                % (s, s, quoted(main)))
    cur.execute("CREATE VIEW %s.v AS SELECT id FROM %s.%s" % (s, s, quoted(main)))
    cur.execute("CREATE FUNCTION %s.f_args(IN a integer, OUT b text, INOUT c numeric DEFAULT 1)"
                " LANGUAGE sql AS 'SELECT a::text, c'" % s)
    cur.execute("CREATE PROCEDURE %s.p_args(IN x integer, INOUT y text DEFAULT 'z')"
                " LANGUAGE plpgsql AS $$ BEGIN y := x::text; END $$" % s)
    cur.execute("CREATE FUNCTION %s.f_out_args(IN a integer, IN b integer, OUT c integer)"
                " LANGUAGE sql AS 'SELECT a + b'" % s)
    cur.execute("CREATE FUNCTION %s.f_ret_args(a integer, b text) RETURNS integer LANGUAGE sql AS 'SELECT a'" % s)

    tables = sorted(defs)
    column_rows = lambda names: [(schema, t, c[0], c[2], c[3], c[4], c[5], i + 1)
                                 for t in names for i, c in enumerate(defs[t][0])]
    # With a schema the columns come from the information schema, which names char(n) by the
    # server's own name of the type.
    bpchar = lambda rows: [r[:4] + ("bpchar" if r[4] == "char" else r[4],) + r[5:] for r in rows]
    checks = [
        ("tables", lambda: cur.tables(schema=schema),
         lambda r: (r.table_schem, r.table_name, r.table_type),
         [(schema, t, "TABLE") for t in tables] + [(schema, "v", "VIEW")]),
        ("tables_pattern", lambda: cur.tables(schema=schema, table="under_x"),
         lambda r: (r.table_name,), [("underAx",), ("under_x",)]),
        ("tables_escaped", lambda: cur.tables(schema=schema, table="under\\_x"),
         lambda r: (r.table_name,), [("under_x",)]),
        ("tables_percent", lambda: cur.tables(schema=schema, table="pct\\%%"),
         lambda r: (r.table_name,), [("pct%x",)]),
        ("tables_views", lambda: cur.tables(schema=schema, tableType="VIEW"),
         lambda r: (r.table_name, r.table_type), [("v", "VIEW")]),
        ("columns_schema", lambda: cur.columns(schema=schema, table=main),
         lambda r: (r.table_schem, r.table_name, r.column_name, r.data_type, r.type_name, r.column_size,
                    r.nullable, r.ordinal_position), bpchar(column_rows([main]))),
        ("columns_no_schema", lambda: cur.columns(table=main),
         lambda r: (r.table_schem, r.table_name, r.column_name, r.data_type, r.type_name, r.column_size,
                    r.nullable, r.ordinal_position), column_rows([main])),
        ("columns_all", lambda: cur.columns(schema=schema),
         lambda r: (r.table_schem, r.table_name, r.column_name, r.data_type, r.type_name, r.column_size,
                    r.nullable, r.ordinal_position),
         bpchar(sorted(column_rows(tables) + [(schema, "v") + c[:1] + c[1:4] + (c[4], 1) for c in ROW_VIEWS["v"]],
                       key=lambda row: (row[1], row[7])))),
        ("columns_named", lambda: cur.columns(schema=schema, table="%", column="naïve\\_表"),
         lambda r: (r.table_name, r.column_name), [(main, "naïve_表")]),
        ("columns_quoted", lambda: cur.columns(schema=schema, table='quo"te'),
         lambda r: (r.table_name, r.column_name), [('quo"te', "k")]),
        ("columns_letters", lambda: cur.columns(schema=schema, table="Ünï"),
         lambda r: (r.table_name, r.column_name), [("Ünï", "ä")]),
        ("columns_mixed", lambda: cur.columns(schema=schema, table=main, column="Mixed Case"),
         lambda r: (r.column_name, r.nullable), [("Mixed Case", 0)]),
        ("primarykeys", lambda: cur.primaryKeys("pair", schema=schema),
         lambda r: (r.table_schem, r.table_name, r.column_name, r.key_seq), [(schema, "pair", "b", 1),
                                                                            (schema, "pair", "a", 2)]),
        ("primarykeys_quoted", lambda: cur.primaryKeys('quo"te', schema=schema),
         lambda r: (r.table_name, r.column_name, r.key_seq), [('quo"te', "k", 1)]),
        ("foreignkeys", lambda: cur.foreignKeys(table=main, schema=schema),
         lambda r: (r.pktable_schem, r.pktable_name, r.pkcolumn_name, r.fktable_schem, r.fktable_name,
                    r.fkcolumn_name, r.key_seq, r.update_rule, r.delete_rule),
         [(schema, main, "id", schema, "child", "t_id", 1, 3, 0)]),
        ("foreignkeys_child", lambda: cur.foreignKeys(foreignTable="child", foreignSchema=schema),
         lambda r: (r.pktable_name, r.pkcolumn_name, r.fktable_name, r.fkcolumn_name),
         [(main, "id", "child", "t_id")]),
        ("procedures", lambda: cur.procedures(schema=schema),
         lambda r: (r.procedure_schem, r.procedure_name, r.procedure_type),
         [(schema, "f_args", 2), (schema, "f_out_args", 2), (schema, "f_ret_args", 2), (schema, "p_args", 1)]),
        # Each argument once with its mode, numbered by its place in the definition; a return value
        # numbered 0, only for the function that returns one rather than its output arguments.
        ("procedurecolumns", lambda: cur.procedureColumns(schema=schema, procedure="%_args"),
         lambda r: (r.procedure_name, r.column_name, r.column_type, r.data_type, r.type_name, r.ordinal_position),
         [("f_args", "a", 1, 4, "integer", 1), ("f_args", "b", 4, -10, "text", 2), ("f_args", "c", 2, 2, "numeric", 3),
          ("f_out_args", "a", 1, 4, "integer", 1), ("f_out_args", "b", 1, 4, "integer", 2),
          ("f_out_args", "c", 4, 4, "integer", 3), ("f_ret_args", "", 5, 4, "integer", 0),
          ("f_ret_args", "a", 1, 4, "integer", 1), ("f_ret_args", "b", 1, -10, "text", 2),
          ("p_args", "x", 1, 4, "integer", 1), ("p_args", "y", 2, -10, "text", 2)]),
        ("statistics", lambda: cur.statistics(main, schema=schema), lambda r: tuple(r), []),
        ("rowidcolumns", lambda: cur.rowIdColumns(main, schema=schema), lambda r: tuple(r), []),
        ("rowvercolumns", lambda: cur.rowVerColumns(main, schema=schema),
         lambda r: (r.column_name, r.data_type, r.type_name, r.pseudo_column), [("xmin", 4, "xid", 2)]),
        ("typeinfo_date", lambda: cur.getTypeInfo(pyodbc.SQL_TYPE_DATE), lambda r: (r.type_name, r.data_type),
         [("date", 91)]),
    ]
    for name, call, fields, expected in checks:
        try:
            got = [fields(r) for r in call().fetchall()]
        except pyodbc.Error as e:
            got = "error " + error(e)
        print("check=" + name + "|" + ("ok" if got == expected else repr(expected) + " != " + repr(got)))
    cur.execute("DROP SCHEMA " + s + " CASCADE")
    print("rows=done")


# ---- again: one prepared statement executed again and again, its parameters bound anew each time ----

AGAIN_VALUES = [1, 2, 3, "a", "b", "cc", None, 4, None, 5, 2 ** 40, 2 ** 40 + 1, 1.5, 2.5,
                decimal.Decimal("1.25"), decimal.Decimal("-7.5"), "x", 6, 7]


def again(connection, table):
    """pyodbc resets and binds the parameters around every execute of the same SQL: each value,
    of the type of the last or another, comes back as it went. One "again=<sent>|<read>" line
    per execute, then the same with two parameters, the second changing alone."""
    cur = connection.cursor()
    for value in AGAIN_VALUES:
        cur.execute("SELECT ?", value)
        print("again=" + repr(value) + "|" + repr(cur.fetchone()[0]))
    for n, value in enumerate(AGAIN_VALUES):
        cur.execute("SELECT ?, ?", n, value)
        print("againtwo=" + repr((n, value)) + "|" + repr(tuple(cur.fetchone())))


def main():
    connection_string, scenario, table = sys.argv[1:4]
    # UUID values as uuid.UUID: the driver's GUID conversion rather than its text.
    pyodbc.native_uuid = True
    connection = pyodbc.connect(connection_string, autocommit=True)
    print("connect=ok")
    {"session": session, "catalog": catalog, "modes": modes, "rows": rows, "again": again}[scenario](connection, table)
    connection.close()
    print("closed")


if __name__ == "__main__":
    main()
