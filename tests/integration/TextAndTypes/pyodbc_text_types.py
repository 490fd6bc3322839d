# Long text and the type list the way pyodbc uses them: one "<key>=<value>" line per case.
#   setinputsizes                100,000 characters inserted into a text column with the column
#                                size 8190 (pyodbc sends a value that long in pieces):
#                                "<stored length>|<t when the server's own text equals it>"
#   ddl/<DATA_TYPE>/<TYPE_NAME>  CREATE TABLE of one column per getTypeInfo row, its CREATE_PARAMS
#                                filled in: "<0 or -1>|<SQLSTATE or none>|<column>"
#   wide/<name>                  a long value with characters beyond U+FFFF read back as wide text
#                                (pyodbc reads it in parts): "<length>|<t when it equals the text>"
# With the part "sizes", one table of a column per getTypeInfo type name (and with a type modifier
# where it takes one):
#   sizes/<type>                 "<COLUMN_SIZE>|<DECIMAL_DIGITS>|<BUFFER_LENGTH>|<CHAR_OCTET_LENGTH>" of
#                                SQLColumns, then "=" and the described column size and decimal
#                                digits ("None" for NULL)
#   schema/<type>                the same with SQLColumns given the table's schema
# With the part "datestyle" and a DateStyle to SET ("env": the session's own, from PGDATESTYLE),
# in the time zone Europe/Berlin:
#   ds/style                     the server's text of a date
#   ds/<row>                     a date, a timestamp, a timestamp with time zone and a time read as
#                                Python values: "<t when each is the value of the literal>|<repr>"
#   ds/params                    a date and a datetime sent as parameters and read back: the same
#   ds/posix<offset>             a timestamp with time zone read under a POSIX offset time zone
#   ds/unread                    a date written after the statement changed the DateStyle:
#                                "<SQLSTATE>|<t when the message says that DateStyle is not ISO>"
import datetime
import sys

import pyodbc

UNIT = "abcdefghijklmnopqrstuvwx\u00e9"
VALUE = UNIT * 4000


def stored(cursor, key, row_id):
    cursor.execute("SELECT length(v), v = repeat(?, 4000) FROM kadro_long WHERE id = ?", UNIT, row_id)
    row = cursor.fetchone()
    print("%s=%s" % (key, "none" if row is None else "%d|%s" % (row[0], "t" if row[1] else "f")))


def insert(cursor, key, row_id, sizes):
    try:
        cursor.setinputsizes(sizes)
        cursor.execute("INSERT INTO kadro_long (id, v) VALUES (?, ?)", row_id, VALUE)
    except pyodbc.Error as e:
        print("%s=error:%s" % (key, e.args[0]))
        return
    finally:
        cursor.setinputsizes(None)
    stored(cursor, key, row_id)


def fill(params):
    # "max. length" -> "(10)", "precision, scale" -> "(10, 2)"
    numbers = ["10", "2", "1"]
    return "(" + ", ".join(numbers[: len(params.split(","))]) + ")"


MODIFIED = ["time(3)", "timetz(3)", "timestamp(3)", "timestamptz(0)", "numeric(10, 2)", "numeric", "decimal(38, 4)",
            "varchar(10)", "char(5)", "interval", "money"]


def sizes(cursor):
    names = []
    for row in cursor.getTypeInfo():
        if row[0] not in names:
            names.append(row[0])
    columns = []
    for name in names + [m for m in MODIFIED if m not in names]:
        try:
            cursor.execute("CREATE TEMP TABLE kadro_size_probe (c %s)" % name)
            cursor.execute("DROP TABLE kadro_size_probe")
            columns.append(name)
        except pyodbc.Error:
            pass
    cursor.execute("CREATE TEMP TABLE kadro_sizes (%s)" % ", ".join('"%s" %s' % (c, c) for c in columns))
    schema = cursor.execute("SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()").fetchval()
    # Without a schema the catalog views answer; with one that is not external, the information schema.
    for key, restriction in [("sizes", None), ("schema", schema)]:
        catalog = {}
        for row in cursor.columns(table="kadro_sizes", schema=restriction):
            catalog[row.column_name] = (row.column_size, row.decimal_digits, row.buffer_length, row.char_octet_length)
        cursor.execute("SELECT * FROM kadro_sizes")
        for column in cursor.description:
            size, digits, length, octets = catalog.get(column[0], ("none",) * 4)
            print("%s/%s=%s|%s|%s|%s=%s|%s" % (key, column[0], size, digits, length, octets, column[3], column[5]))


DS_VALUES = [
    datetime.datetime(2024, 2, 29, 13, 45, 1, 250000),
    datetime.datetime(1999, 12, 31, 23, 59, 59),
    datetime.datetime(2024, 7, 4, 0, 0, 0, 500000),
    # Berlin's local mean time then: an offset of minutes and seconds.
    datetime.datetime(1850, 6, 1, 12, 0, 0),
]


def datestyle(cursor, style):
    if "env" != style:
        cursor.execute("SET DateStyle = '%s'" % style)
    cursor.execute("SET TIME ZONE 'Europe/Berlin'")
    print("ds/style=%s" % cursor.execute("SELECT date '2024-02-29'::text").fetchval())
    for row, value in enumerate(DS_VALUES, 1):
        literal = "timestamp '%s'" % value.isoformat(" ")
        cursor.execute("SELECT %s::date, %s, %s::timestamptz, %s::time" % ((literal,) * 4))
        read = tuple(cursor.fetchone())
        # The time structure holds whole seconds.
        expected = (value.date(), value, value, value.time().replace(microsecond=0))
        print("ds/%d=%s|%r" % (row, "t" if read == expected else "f", read))
    sent = (datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29, 13, 45, 1, 250000))
    read = tuple(cursor.execute("SELECT ?, ?", *sent).fetchone())
    print("ds/params=%s|%r" % ("t" if read == sent else "f", read))
    # A time zone given as a POSIX offset: the server writes an empty zone abbreviation.
    for zone in ("+05:30", "-03:30"):
        cursor.execute("SET TIME ZONE '%s'" % zone)
        value = DS_VALUES[0]
        read = cursor.execute("SELECT timestamptz '%s'" % value.isoformat(" ")).fetchval()
        print("ds/posix%s=%s|%r" % (zone, "t" if read == value else "f", read))
    cursor.execute("SET TIME ZONE 'Europe/Berlin'")
    cursor.execute("SET DateStyle = 'ISO, MDY'")
    try:
        cursor.execute("SELECT set_config('DateStyle', 'German', false), date '2024-02-29' AS d").fetchall()
        print("ds/unread=none|f")
    except pyodbc.Error as e:
        print("ds/unread=%s|%s" % (e.args[0], "t" if "DateStyle is not ISO" in e.args[1] else "f"))


connection = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = connection.cursor()
if len(sys.argv) > 3 and "datestyle" == sys.argv[2]:
    datestyle(cursor, sys.argv[3])
    connection.close()
    print("closed")
    sys.exit(0)
if len(sys.argv) > 2 and "sizes" == sys.argv[2]:
    sizes(cursor)
    connection.close()
    print("closed")
    sys.exit(0)
cursor.execute("CREATE TEMP TABLE kadro_long (id integer, v text)")
insert(cursor, "setinputsizes", 1, [(pyodbc.SQL_INTEGER, 0, 0), (pyodbc.SQL_WLONGVARCHAR, 8190, 0)])

# Wide parts that a surrogate pair straddles: pyodbc takes each truncated part as the buffer less
# the terminator, as ODBC has it.
connection.setdecoding(pyodbc.SQL_CHAR, encoding="utf-16le", ctype=pyodbc.SQL_WCHAR)
for name, sql, text in [
    ("pair", "SELECT repeat('a', 2046) || chr(128512) || 'b'", "a" * 2046 + "\U0001F600b"),
    ("emoji", "SELECT repeat(chr(128512), 300000)", "\U0001F600" * 300000),
]:
    value = cursor.execute(sql).fetchval()
    print("wide/%s=%d|%s" % (name, len(value), "t" if value == text else "f"))
connection.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")

rows = [(row[0], row[1], row[5]) for row in cursor.getTypeInfo()]
for index, (name, data_type, params) in enumerate(rows):
    column = name + (fill(params) if params else "")
    try:
        cursor.execute("CREATE TEMP TABLE kadro_ddl_%d (c %s)" % (index, column))
        outcome = "0|none"
    except pyodbc.Error as e:
        outcome = "-1|%s" % e.args[0]
    print("ddl/%d/%s=%s|%s" % (data_type, name, outcome, column))
connection.close()
print("closed")
