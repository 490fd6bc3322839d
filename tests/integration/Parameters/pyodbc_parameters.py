# Parameters the way pyodbc binds them (after SQLPrepare, str as wide text, bytes as binary, None
# described with SQLDescribeParam): one "<key>=<repr of the rows>" line per case, or
# "<key>=error:<SQLSTATE>" when the driver refused it.
import datetime
import decimal
import sys

import pyodbc


def run(cursor, key, sql, *values):
    try:
        cursor.execute(sql, *values)
        results = []
        while True:
            if cursor.description is not None:
                results.append([tuple(row) for row in cursor.fetchall()])
            else:
                results.append("rows:%d" % cursor.rowcount)
            if not cursor.nextset():
                break
        print("%s=%r" % (key, results))
    except pyodbc.Error as e:
        print("%s=error:%s" % (key, e.args[0]))


def many(cursor, key, sql, rows, fast):
    """executemany, as pyodbc runs it (fast: one parameter array): its rowcount."""
    cursor.fast_executemany = fast
    try:
        cursor.executemany(sql, rows)
        print("%s=%d" % (key, cursor.rowcount))
    except pyodbc.Error as e:
        print("%s=error:%s" % (key, e.args[0]))
    cursor.fast_executemany = False


connection = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = connection.cursor()
for setup in [
    "CREATE DOMAIN pg_temp.kadro_posint AS integer CHECK (VALUE > 0)",
    "CREATE TYPE pg_temp.kadro_color AS ENUM ('red', 'green')",
    "CREATE TEMP TABLE kadro_typing (id integer, flag boolean)",
    "INSERT INTO kadro_typing VALUES (3, true), (4, false)",
    "CREATE TEMP TABLE kadro_typed_rows (amount pg_temp.kadro_posint, color pg_temp.kadro_color)",
]:
    cursor.execute(setup)

run(cursor, "inteq", "SELECT id FROM kadro_typing WHERE id = ?", "3")
run(cursor, "booleq", "SELECT id FROM kadro_typing WHERE flag = ?", "true")
run(cursor, "plusone", "SELECT ? + 1", "3")
run(cursor, "select", "SELECT ?", "3")
run(cursor, "domain", "INSERT INTO kadro_typed_rows (amount) VALUES (?)", "5")
run(cursor, "enum", "INSERT INTO kadro_typed_rows (color) VALUES (?)", "red")
run(cursor, "enumnull", "INSERT INTO kadro_typed_rows (color) VALUES (?)", None)
run(cursor, "integer", "SELECT id FROM kadro_typing WHERE id = ?", 3)
# One text on one cursor: parsed with the float's type; an int runs as the same text run fresh with
# it, in a statement of its own (bigint + integer is a bigint).
run(cursor, "othertype/float", "SELECT ? + 12345", 1.5)
run(cursor, "othertype/bigint", "SELECT ? + 12345", 5000000000)
run(cursor, "othertype/huge", "SELECT ? + 12345", 2 ** 60)
run(cursor, "bytes", "SELECT ?", b"foo\n")
run(cursor, "batch", "SELECT ? AS a; SELECT ? AS b, ? AS c", 1, "two", 3)
run(cursor, "array", "SELECT (ARRAY[?, 2])[1]", 5)
run(cursor, "stored", "SELECT amount, color FROM kadro_typed_rows ORDER BY amount NULLS LAST, color NULLS LAST")
cursor.execute("CREATE TEMP TABLE kadro_many (id integer PRIMARY KEY, grp integer)")
many(cursor, "many/insert", "INSERT INTO kadro_many VALUES (?, ?)", [(1, 1), (2, 1), (3, 2)], False)
many(cursor, "many/fastinsert", "INSERT INTO kadro_many VALUES (?, ?)", [(4, 1), (5, 1), (6, 2)], True)
many(cursor, "many/fastupdate", "UPDATE kadro_many SET grp = grp WHERE grp = ?", [(1,), (2,)], True)
many(cursor, "many/fastconflict", "INSERT INTO kadro_many VALUES (?, ?) ON CONFLICT DO NOTHING",
     [(1, 1), (7, 2)], True)
run(cursor, "many/rows", "SELECT count(*), sum(id), sum(grp) FROM kadro_many")
# Text nothing in the statement types: outside a transaction it goes again as text; in manual-commit
# mode every statement is inside one, and only a cast helps.
run(cursor, "untyped", "SELECT ? IS NULL, format('%s!', ?)", "a", "b")
run(cursor, "untypedinsert", "INSERT INTO kadro_typing VALUES (CASE WHEN ? IS NULL THEN 0 ELSE 5 END)", "a")
# A NULL the statement gives no type goes as text too, whatever pyodbc binds it as; the other
# parameters keep the types the server gives them, so the optional filter runs with every
# combination of NULLs and values.
run(cursor, "untypednull", "SELECT ? IS NULL, format('%s', ?)", None, None)
cursor.execute("CREATE TEMP TABLE kadro_nullfilter (i integer, d date, t text)")
cursor.execute("INSERT INTO kadro_nullfilter VALUES (1, '2024-01-02', 'a'), (2, '2024-03-04', 'b')")
for column, value in (("i", 2), ("d", datetime.date(2024, 3, 4)), ("t", "b")):
    sql = "SELECT i FROM kadro_nullfilter WHERE (? IS NULL OR %s = ?) ORDER BY i" % column
    for name, values in (("nullnull", (None, None)), ("nullvalue", (None, value)), ("valuevalue", (value, value))):
        run(cursor, "filter/%s/%s" % (column, name), sql, *values)
connection.close()
manual = pyodbc.connect(sys.argv[1], autocommit=False)
run(manual.cursor(), "manual/untyped", "SELECT ? IS NULL", "a")
manual.rollback()
try:
    manual.cursor().execute("SELECT ? IS NULL", None)
    print("manual/hint=ran")
except pyodbc.Error as e:
    print("manual/hint=%r" % ("?::text" in e.args[1] and "?::int" in e.args[1]))
manual.rollback()
run(manual.cursor(), "manual/cast", "SELECT ?::text IS NULL", "a")
manual.rollback()
run(manual.cursor(), "manual/nullfilter", "SELECT 1 WHERE (? IS NULL OR 1 = ?)", None, None)
manual.rollback()
manual.close()
# The same text executed again and again (pyodbc prepares it once), and executemany row by row:
# the stand-in's count of this session's messages shows whether the driver parsed it again.
rerun = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = rerun.cursor()
print("rerun/backend=%d" % cursor.execute("SELECT pg_backend_pid()").fetchone()[0])
print("rerun/same=%d" % sum(1 for i in range(1, 201) if cursor.execute("SELECT ?", i).fetchone()[0] == i))
cursor.execute("CREATE TEMP TABLE kadro_rerun (id integer, grp integer)")
many(cursor, "rerun/many", "INSERT INTO kadro_rerun VALUES (?, ?)", [(i, i % 3) for i in range(200)], False)
run(cursor, "rerun/rows", "SELECT count(*), sum(id) FROM kadro_rerun")
rerun.close()
# One prepared text whose values change type at every execution, as pyodbc binds them (an int
# below 2^31 as INTEGER, above as BIGINT, None after SQLDescribeParam, a Decimal as NUMERIC, a float
# as DOUBLE, a str as text, a date and a datetime as DATE and TIMESTAMP): each road on a session of
# its own, whose messages the stand-in counts; "exact" counts the executions that gave the value
# back (the row of the key, or SELECT ?'s value).
names = {2147483647: "max4", 2147483648: "over4", -9223372036854775808: "min8", decimal.Decimal("2147483648"): "over4",
         10: "ten", decimal.Decimal("10.50"): "tenhalf", 10.5: "tenhalf", datetime.date(2024, 2, 29): "leap",
         datetime.datetime(2024, 2, 29, 10, 30): "morning"}


def key_row(value):
    return [(names[value],)] if value is not None else []


for road, sql, values, wanted in (
    ("bigint", "SELECT v FROM kadro_alternate WHERE id = ?", [2147483647, 2147483648] * 50, key_row),
    ("null", "SELECT v FROM kadro_alternate WHERE id = ?", [2147483647, None] * 50, key_row),
    ("select", "SELECT ?", [2147483647, 2147483648, -9223372036854775808, None] * 25, lambda v: [(v,)]),
    ("numeric", "SELECT v FROM kadro_alternate_n WHERE n = ?", [10, decimal.Decimal("10.50")] * 50, key_row),
    ("decimalfloat", "SELECT v FROM kadro_alternate_n WHERE n = ?", [decimal.Decimal("10.50"), 10.5] * 50, key_row),
    ("bigintdecimal", "SELECT v FROM kadro_alternate WHERE id = ?", [2147483647, decimal.Decimal("2147483648")] * 50,
     key_row),
    ("intfloat", "SELECT ?", [5, 1.5] * 50, lambda v: [(v,)]),
    ("intstr", "SELECT ?", [5, "abc"] * 50, lambda v: [(str(v),)]),
    ("datetime", "SELECT v FROM kadro_alternate_t WHERE t = ?",
     [datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29, 10, 30)] * 50, key_row),
):
    alternate = pyodbc.connect(sys.argv[1], autocommit=True)
    cursor = alternate.cursor()
    print("alternate/%s/backend=%d" % (road, cursor.execute("SELECT pg_backend_pid()").fetchone()[0]))
    cursor.execute("CREATE TEMP TABLE kadro_alternate (id bigint, v text)")
    cursor.execute("INSERT INTO kadro_alternate VALUES (2147483647, 'max4'), (2147483648, 'over4'), "
                   "(-9223372036854775808, 'min8')")
    cursor.execute("CREATE TEMP TABLE kadro_alternate_n (n numeric(12, 2), v text)")
    cursor.execute("INSERT INTO kadro_alternate_n VALUES (10, 'ten'), (10.5, 'tenhalf')")
    cursor.execute("CREATE TEMP TABLE kadro_alternate_t (t timestamp, v text)")
    cursor.execute("INSERT INTO kadro_alternate_t VALUES ('2024-02-29', 'leap'), ('2024-02-29 10:30', 'morning')")
    exact = 0
    for value in values:
        rows = [tuple(row) for row in cursor.execute(sql, value).fetchall()]
        shown = [tuple(str(cell) for cell in row) for row in rows] if road == "intstr" else rows
        if shown == wanted(value):
            exact += 1
        else:
            print("alternate/%s/wrong=%r for %r" % (road, rows, value))
    print("alternate/%s/exact=%d" % (road, exact))
    alternate.close()
# A type the server refuses sticks to nothing: one text on a bigint column with an int, a date, a
# bool and bytes in turn, in autocommit and in manual-commit mode (each refusal rolled back): the
# counts, or the SQLSTATEs of the refusals.
for mode, autocommit in (("auto", True), ("manual", False)):
    retyped = pyodbc.connect(sys.argv[1], autocommit=autocommit)
    cursor = retyped.cursor()
    cursor.execute("CREATE TEMP TABLE kadro_retyped (i8 bigint)")
    cursor.execute("INSERT INTO kadro_retyped VALUES (5)")
    retyped.commit()
    answers = []
    for value in (5, datetime.date(2024, 2, 29), 5, True, 5, b"\x01\x02", 5, 5):
        try:
            answers.append(str(cursor.execute("SELECT count(*) FROM kadro_retyped WHERE i8 = ?", value).fetchone()[0]))
        except pyodbc.Error as e:
            answers.append(e.args[0])
            retyped.rollback()
    print("retyped/%s=%s" % (mode, "|".join(answers)))
    retyped.close()
# A text run once on a cursor that ran another one, as applications that build their texts as they
# go run them, in autocommit and in manual-commit mode: the stand-in's log shows the round trips of
# the execute between the simple queries around it.
for mode, autocommit in (("auto", True), ("manual", False)):
    once = pyodbc.connect(sys.argv[1], autocommit=autocommit)
    cursor = once.cursor()
    marks = once.cursor()
    print("once/%s/backend=%d" % (mode, marks.execute("SELECT pg_backend_pid()").fetchone()[0]))
    cursor.execute("SELECT ? + 1", 1).fetchall()
    marks.execute("SELECT 1").fetchall()
    print("once/%s/rows=%r" % (mode, [tuple(row) for row in cursor.execute("SELECT ? + 12345", 1).fetchall()]))
    marks.execute("SELECT 2").fetchall()
    # An int against a bigint column: the type the server gave the parameter takes it.
    marks.execute("CREATE TEMP TABLE kadro_once (id bigint, v text)")
    marks.execute("INSERT INTO kadro_once VALUES (5, 'five')")
    marks.execute("SELECT 3").fetchall()
    print("once/%s/bigint=%r" % (mode, [tuple(r) for r in cursor.execute("SELECT v FROM kadro_once WHERE id = ?", 5)]))
    marks.execute("SELECT 4").fetchall()
    # Text the server types: its Parse leaves the type to the server, described in the same flight.
    print("once/%s/text=%r" % (mode, [tuple(r) for r in cursor.execute("SELECT upper(?)", "abc")]))
    marks.execute("SELECT 5").fetchall()
    # A change run once: described as the server reads it in its own flight. In manual commit it is
    # the transaction's first statement, so its flight carries the BEGIN.
    if not autocommit:
        once.commit()
    print("once/%s/insert=%d" % (mode, cursor.execute("INSERT INTO kadro_once VALUES (?, 'six')", 6).rowcount))
    marks.execute("SELECT 6").fetchall()
    print("once/%s/update=%d" % (mode, cursor.execute("UPDATE kadro_once SET v = ? WHERE id = 6", "seven").rowcount))
    marks.execute("SELECT 7").fetchall()
    print("once/%s/stored=%r" % (mode, [tuple(r) for r in marks.execute("SELECT v FROM kadro_once WHERE id = 6")]))
    once.close()
# A change on a domain's column whose first execution fails in manual commit, run once more in the
# transaction it aborted, then rolled back: its parameter is still the domain's base type, so a bool
# goes into it as the same text run fresh takes it (the SQLSTATEs, then the row stored).
aborted = pyodbc.connect(sys.argv[1], autocommit=False)
cursor = aborted.cursor()
cursor.execute("CREATE DOMAIN pg_temp.kadro_positive AS integer CHECK (VALUE > 0)")
cursor.execute("CREATE TEMP TABLE kadro_aborted (id int, p pg_temp.kadro_positive)")
cursor.execute("INSERT INTO kadro_aborted VALUES (1, 1)")
aborted.commit()
answers = []
for value in (-5, 5):
    try:
        cursor.execute("UPDATE kadro_aborted SET p = ? WHERE id = 1", value)
        answers.append("done")
    except pyodbc.Error as e:
        answers.append(e.args[0])
aborted.rollback()
for value in (7, True):
    try:
        cursor.execute("UPDATE kadro_aborted SET p = ? WHERE id = 1", value)
        aborted.commit()
        answers.append(repr([tuple(r) for r in aborted.cursor().execute("SELECT p FROM kadro_aborted")]))
    except pyodbc.Error as e:
        answers.append(e.args[0])
        aborted.rollback()
print("aborted/domain=%s" % "|".join(answers))
aborted.close()
# A change into a table that is not there, through fast_executemany (pyodbc asks SQLDescribeParam
# of each marker first, and goes on without the description when it fails), in both commit modes:
# the execution reports the server's error for the text, not the transaction a failed description
# aborted, and the connection's other cursors are served after it (for two rows, then one: the
# SQLSTATE of the executemany, then what another cursor's query gives once the transaction is over).
for mode, autocommit in (("auto", True), ("manual", False)):
    missing = pyodbc.connect(sys.argv[1], autocommit=autocommit)
    cursor = missing.cursor()
    cursor.fast_executemany = True
    answers = []

    def insert_missing(rows):
        try:
            cursor.executemany("INSERT INTO kadro_missing VALUES (?, ?)", rows)
            answers.append("done")
        except pyodbc.Error as e:
            answers.append(e.args[0])

    for rows in ([(1, 1.5), (2, 2.5)], [(3, 3.5)]):
        insert_missing(rows)
        try:
            missing.rollback()
            answers.append(str(missing.cursor().execute("SELECT 1").fetchone()[0]))
            missing.rollback()
        except pyodbc.Error as e:
            answers.append(e.args[0])
    # Inside a transaction already open, which the failed description aborts: the execution still
    # reports the text's error; the transaction is rolled back as any failed one.
    missing.cursor().execute("SELECT 1").fetchall()
    insert_missing([(4, 4.5), (5, 5.5)])
    missing.rollback()
    if not autocommit:
        # A transaction that another statement aborted: the execution reports that, not the text's
        # error from the transaction before.
        try:
            missing.cursor().execute("SELECT 1 / 0").fetchall()
        except pyodbc.Error:
            pass
        insert_missing([(6, 6.5), (7, 7.5)])
        missing.rollback()
    print("missing/%s=%s" % (mode, "|".join(answers)))
    missing.close()
print("closed")
