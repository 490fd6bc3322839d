"""pyodbc (the wide API through unixODBC) as its users write it, for the client tests.

    pyodbc_client.py CONNECTION_STRING SCENARIO TABLE

session: CREATE TABLE of every server type (columns named with accents, CJK and an emoji), one
INSERT with a parameter per column, three rows through executemany with parameter arrays
(fast_executemany) and three more row by row, the rows read back, a query of a missing table, a
rollback and a commit in manual-commit mode, DROP TABLE. catalog: the same table with a child
table, a function and a procedure, then cursor.tables, columns, primaryKeys, foreignKeys,
statistics, procedures and getTypeInfo, an injection probe and a timestamp parameter. One
"key=value" line per fact, repr() of the Python values.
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


def main():
    connection_string, scenario, table = sys.argv[1:4]
    # UUID values as uuid.UUID: the driver's GUID conversion rather than its text.
    pyodbc.native_uuid = True
    connection = pyodbc.connect(connection_string, autocommit=True)
    print("connect=ok")
    {"session": session, "catalog": catalog, "modes": modes}[scenario](connection, table)
    connection.close()
    print("closed")


if __name__ == "__main__":
    main()
