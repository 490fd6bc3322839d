# Values as pyodbc binds them, checked by two tables (a fixed seed, so every run draws the same):
#
#   kept: texts with markers in expressions, comparisons, function arguments and INSERT and UPDATE
#   targets, each executed on one cursor (pyodbc prepares it once) with values of mixed types in
#   drawn orders; each execution's result (the rows, the row the write left, or the SQLSTATE) must
#   equal that of the same text run fresh, on a new cursor, with the same value: in autocommit, and
#   in manual commit with each execution the first of its transaction or inside one already open.
#
#   roads: for a table of column types and the values applications bind for them, execute,
#   executemany and fast_executemany either store a value that reads back equal to it (as the
#   column keeps it: a real's single precision, a numeric's scale) or fail with an error.
#
# One "key=value" line per fact: "kept/<mode>/checked=N", "kept/mismatch=..." for each difference,
# "roads/<type>/<road>=stored|error:<SQLSTATE>", "roads/wrong=..." for each value read back other
# than it went, "closed" when the process came through every case.
import datetime
import decimal
import random
import struct
import sys

import pyodbc

D = decimal.Decimal
VALUES = [7, 10, -3, 2 ** 40, 1.5, 0.1, D("3.5"), D("0.1"), "abc", "9", "7", True, False,
          datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29, 10, 30), None, b"ab"]


def outcome(call):
    try:
        return repr(call())
    except pyodbc.Error as e:
        return "error:" + e.args[0]


def rows(cursor):
    return [tuple(row) for row in cursor.fetchall()]


# (name, text, the table a write leaves its value in, the statement that readies it)
TEXTS = [
    ("divide", "SELECT ? / 2", None, None),
    ("times", "SELECT ? * 3", None, None),
    ("compare", "SELECT ? < '9'", None, None),
    ("equals", "SELECT ? = 7", None, None),
    ("echo", "SELECT ?", None, None),
    ("plus", "SELECT ? + 1", None, None),
    ("abs", "SELECT abs(?)", None, None),
    ("coalesce", "SELECT coalesce(?, 5)", None, None),
    ("json", "SELECT json_build_object('v', ?)", None, None),
    ("format", "SELECT format('%s', ?)", None, None),
    ("insert", "INSERT INTO kf_target (v) VALUES (? / 2)", "kf_target", "DELETE FROM kf_target"),
    ("inserttext", "INSERT INTO kf_text (v) VALUES (?)", "kf_text", "DELETE FROM kf_text"),
    ("update", "UPDATE kf_one SET v = ? / 2", "kf_one", "DELETE FROM kf_one; INSERT INTO kf_one VALUES (0)"),
]


def kept_against_fresh(conn, mode):
    """The kept table in one transaction mode: "auto" (autocommit), "begun" (manual commit, each
    execution the first statement of its transaction) or "open" (manual commit, a transaction
    already open when the value goes). A refusal's transaction is rolled back."""
    work = conn.cursor()
    for table, kind in (("kf_target", "numeric"), ("kf_text", "text"), ("kf_one", "numeric")):
        work.execute("CREATE TEMP TABLE %s (v %s)" % (table, kind))
    if mode != "auto":
        conn.commit()
    draw = random.Random(61)
    checked = 0
    for name, sql, table, ready in TEXTS:
        for sequence in range(3):
            kept = conn.cursor()
            for value in [draw.choice(VALUES) for _ in range(10)]:
                answers = []
                for cursor in (kept, conn.cursor()):
                    if ready:
                        work.execute(ready)
                    if mode == "begun":
                        conn.commit()
                    elif mode == "open":
                        work.execute("SELECT 1").fetchall()
                    if table:
                        answer = outcome(lambda: cursor.execute(sql, value) and None)
                        if not answer.startswith("error:"):
                            answer = repr(rows(work.execute("SELECT v FROM " + table)))
                    else:
                        answer = outcome(lambda: rows(cursor.execute(sql, value)))
                    if mode != "auto":
                        if answer.startswith("error:"):
                            conn.rollback()
                        else:
                            conn.commit()
                    answers.append(answer)
                checked += 1
                if answers[0] != answers[1]:
                    print("kept/mismatch=%s %s %d %r: kept %s, fresh %s" %
                          (mode, name, sequence, value, answers[0], answers[1]))
    return checked


for mode in ("auto", "begun", "open"):
    session = pyodbc.connect(sys.argv[1], autocommit=(mode == "auto"))
    print("kept/%s/checked=%d" % (mode, kept_against_fresh(session, mode)))
    session.close()

connection = pyodbc.connect(sys.argv[1], autocommit=True)
work = connection.cursor()


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def money(value):
    return D(str(value)).quantize(D("0.01"))


# (name, column type, values, what the column reads back for each): floats apart where pyodbc
# refuses a Decimal for the described scale, so that the floats' own road is seen.
COLUMNS = [
    ("smallint", "smallint", [7, -32768, "12"], lambda v: int(v)),
    ("integer", "integer", [7, 2147483647, True, False, "12"], lambda v: int(v)),
    ("bigint", "bigint", [2 ** 40, -9223372036854775808, 7], lambda v: int(v)),
    ("numeric(20,10)", "numeric(20,10)", [D("0.1234567891"), 0.1234567891, 12, "1.5"],
     lambda v: D(str(v)).quantize(D("0.0000000001"))),
    ("numeric(20,10)/float", "numeric(20,10)", [0.1234567891, 2.5, 12], lambda v: D(str(v)).quantize(D("0.0000000001"))),
    ("numeric", "numeric", [D("12345678901234567890.123456789"), D("0.1"), 7], lambda v: D(str(v))),
    ("money", "money", [12.34, 1234.56, D("12.34"), 7, "5.25", 2.5e15, -1e16], money),
    ("real", "real", [1.5, 0.1, 7], lambda v: single(float(v))),
    ("double", "double precision", [1.5, 0.1, 7, D("2.5")], lambda v: float(v)),
    ("text", "text", ["abc", "x" * 5000, ""], lambda v: v),
    ("varchar(10)", "varchar(10)", ["abc", "0123456789"], lambda v: v),
    ("bytea", "bytea", [b"\x00\x01ab", b"x" * 3000, b""], lambda v: v),
    ("boolean", "boolean", [True, False], lambda v: v),
    ("date", "date", [datetime.date(2024, 2, 29), datetime.date(1999, 12, 31)], lambda v: v),
    ("timestamp", "timestamp", [datetime.datetime(2024, 2, 29, 10, 30, 0, 500000)], lambda v: v),
    ("timestamptz", "timestamptz", [datetime.datetime(2024, 2, 29, 10, 30)], lambda v: v),
    ("interval", "interval", ["1 day 02:00:00", "3 mons"], lambda v: v),
    ("uuid", "uuid", ["a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"], lambda v: v),
]


def read_back(kind, cell):
    # Intervals and uuids come back in the form the driver gives them: their text compares; a
    # boolean as the driver's BoolsAsChar shows it.
    if kind in ("interval", "uuid"):
        return str(cell).lower()
    if kind == "boolean":
        return cell in (True, 1, "1")
    return cell


def run_road(cursor, road, sql, batch):
    if road == "execute":
        failed = None
        for row in batch:
            try:
                cursor.execute(sql, *row)
            except pyodbc.Error as e:
                failed = failed or e.args[0]
        return failed
    cursor.fast_executemany = (road == "fast")
    try:
        cursor.executemany(sql, batch)
        return None
    except pyodbc.Error as e:
        return e.args[0]
    except Exception as e:
        # pyodbc's own refusal of a value for the described type.
        return type(e).__name__
    finally:
        cursor.fast_executemany = False


for label, kind, values, expected in COLUMNS:
    work.execute("CREATE TEMP TABLE kw (id integer, v %s)" % kind)
    if kind == "interval":
        work.execute("SET IntervalStyle = 'postgres'")
    for road in ("execute", "many", "fast"):
        work.execute("DELETE FROM kw")
        cursor = connection.cursor()
        batch = [(i, value) for i, value in enumerate(values)]
        failed = run_road(cursor, road, "INSERT INTO kw (id, v) VALUES (?, ?)", batch)
        stored = dict((row[0], row[1]) for row in rows(work.execute("SELECT id, v FROM kw")))
        for i, value in enumerate(values):
            if i not in stored:
                continue
            want = expected(value)
            got = read_back(kind, stored[i])
            if got != want:
                print("roads/wrong=%s %s %r: read back %r, not %r" % (label, road, value, got, want))
        print("roads/%s/%s=%s" % (label, road, "error:" + failed if failed else "stored %d" % len(stored)))
        cursor.close()
    work.execute("DROP TABLE kw")
# A column retyped between executions of one kept statement (its table dropped and made again):
# each value goes as the same text run fresh sends it, weighed against what the column is now.
work.execute("CREATE TEMP TABLE kr (v integer)")
kept = connection.cursor()
kept.execute("INSERT INTO kr (v) VALUES (?)", 7)
for kind, value in [("money", 1.5), ("boolean", 1), ("integer", True), ("text", 2.5)]:
    work.execute("DROP TABLE kr")
    work.execute("CREATE TEMP TABLE kr (v %s)" % kind)
    answers = []
    for cursor in (kept, connection.cursor()):
        work.execute("DELETE FROM kr")
        answer = outcome(lambda: cursor.execute("INSERT INTO kr (v) VALUES (?)", value) and None)
        answers.append(answer + " " + repr(rows(work.execute("SELECT v::text FROM kr"))))
    print("retyped/%s=%s" % (kind, "same" if answers[0] == answers[1] else "kept %s, fresh %s" % tuple(answers)))
# The same in manual-commit mode: the refusal inside a transaction already open where the column's
# change is found stands (nothing can go again there); after the rollback the value goes as it goes
# fresh.
manual = pyodbc.connect(sys.argv[1], autocommit=False)
setup = manual.cursor()


def kept_then_retyped(table):
    """A cursor whose statement inserted a float into the integer column of table, which is then
    made again with a money column, and the statement's text: pyodbc keeps the statement prepared
    while it is given the same text object."""
    text = "INSERT INTO %s (v) VALUES (?)" % table
    setup.execute("CREATE TEMP TABLE %s (v integer)" % table)
    manual.commit()
    cursor = manual.cursor()
    cursor.execute(text, 1.5)
    manual.commit()
    setup.execute("DROP TABLE %s" % table)
    setup.execute("CREATE TEMP TABLE %s (v money)" % table)
    manual.commit()
    return cursor, text


kept, kept_text = kept_then_retyped("kt")
answers = []
for value in (2.5, 3.5):
    setup.execute("SELECT 1").fetchall()
    answers.append(outcome(lambda: kept.execute(kept_text, value) and None))
    if answers[-1].startswith("error:"):
        manual.rollback()
    else:
        manual.commit()
print("retyped/transaction=%s %r" % (",".join(answers), rows(setup.execute("SELECT v::text FROM kt"))))
# Found by the first statement of a transaction, whose flight began it: that transaction holds
# nothing else, so it is rolled back and the value goes as it goes fresh.
begun, begun_text = kept_then_retyped("kb")
answer = outcome(lambda: begun.execute(begun_text, 2.5) and None)
if answer.startswith("error:"):
    manual.rollback()
else:
    manual.commit()
print("retyped/begun=%s %r" % (answer, rows(setup.execute("SELECT v::text FROM kb"))))
manual.close()
connection.close()
print("closed")
