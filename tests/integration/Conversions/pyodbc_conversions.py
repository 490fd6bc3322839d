# Every mapped server type read through pyodbc (the wide functions, SQLGetData into the C type
# pyodbc picks for each SQL type), and Python values bound as parameters and read back, each
# compared with the value worked out here from its literal. Prints "ok=<name>" or
# "bad=<name>|<got>|<wanted>" per value.
import datetime
import decimal
import sys
import uuid

import pyodbc

ROW = [
    ("smallint", "CAST(-32768 AS smallint)", -32768),
    ("integer", "CAST(2147483647 AS integer)", 2147483647),
    ("bigint", "CAST(-9223372036854775808 AS bigint)", -9223372036854775808),
    ("numeric", "CAST(12345.678 AS numeric(10,3))", decimal.Decimal("12345.678")),
    ("real", "CAST(1.5 AS real)", 1.5),
    ("double", "CAST(-0.25 AS double precision)", -0.25),
    ("text", "CAST('h\u00e9llo w\u00f6rld \u4e2d\U0001f600' AS text)", "h\u00e9llo w\u00f6rld \u4e2d\U0001f600"),
    ("char", "CAST('ab' AS char(5))", "ab   "),
    ("bytea", "CAST('\\xdeadbeef00' AS bytea)", bytes.fromhex("deadbeef00")),
    ("date", "CAST('2024-02-29' AS date)", datetime.date(2024, 2, 29)),
    # A TIME structure has no fraction.
    ("time", "CAST('13:45:56.789' AS time)", datetime.time(13, 45, 56)),
    ("timestamp", "CAST('2024-02-29 13:45:56.789' AS timestamp)", datetime.datetime(2024, 2, 29, 13, 45, 56, 789000)),
    # The session runs in UTC.
    ("timestamptz", "CAST('2024-02-29 15:45:56.789+02' AS timestamptz)",
     datetime.datetime(2024, 2, 29, 13, 45, 56, 789000)),
    # Described as text: the server's own interval text.
    ("interval", "CAST('3 days 04:05:06.5' AS interval)", "3 days 04:05:06.5"),
    # Described as text: "1" for true.
    ("boolean", "CAST(true AS boolean)", "1"),
    ("uuid", "CAST('12345678-9abc-def0-1234-56789abcdef0' AS uuid)", "12345678-9ABC-DEF0-1234-56789ABCDEF0"),
    ("null", "CAST(NULL AS integer)", None),
]

# Python values bound as parameters: pyodbc picks the C and SQL types; the server casts and
# returns the value, which must come back equal.
PARAMS = [
    ("p_int_min", "bigint", -9223372036854775808),
    ("p_int_max", "bigint", 9223372036854775807),
    ("p_int32", "integer", -2147483648),
    ("p_decimal", "numeric(20,6)", decimal.Decimal("-12345678901234.123456")),
    ("p_decimal_big", "numeric(38,0)", decimal.Decimal("99999999999999999999999999999999999999")),
    ("p_float", "double precision", 0.30000000000000004),
    ("p_float_max", "double precision", 1.7976931348623157e308),
    ("p_str", "text", "it's \\ h\u00e9 \u4e2d\U0001f600"),
    ("p_bytes", "bytea", bytes(range(256))),
    ("p_date", "date", datetime.date(1, 1, 1)),
    ("p_date_high", "date", datetime.date(9999, 12, 31)),
    ("p_time", "time", datetime.time(23, 59, 59)),
    # pyodbc sizes a timestamp parameter by SQLGetTypeInfo's timestamp row: the microseconds go too.
    ("p_datetime", "timestamp", datetime.datetime(9999, 12, 31, 23, 59, 59, 123456)),
    ("p_bool", "boolean", True),
    ("p_none", "integer", None),
]


def check(name, got, wanted):
    if type(got) is type(wanted) and got == wanted:
        print("ok=" + name)
    else:
        print("bad=%s|%r|%r" % (name, got, wanted))


def main():
    c = pyodbc.connect(sys.argv[1], autocommit=True)
    cur = c.cursor()
    cur.execute("SELECT " + ", ".join(expr for _, expr, _ in ROW))
    row = cur.fetchone()
    for (name, _, wanted), got in zip(ROW, row):
        check(name, got, wanted)
    for name, cast, value in PARAMS:
        cur.execute("SELECT CAST(? AS %s)" % cast, value)
        got = cur.fetchone()[0]
        if name == "p_bool":
            got = got in (True, "1", "t", "true")
        check(name, got, value)
    c.close()
    print("closed")


main()
