# The pyodbc cases of bench_statement_cost: connects through the driver manager the environment
# names and runs one case between the cost probe's marks (reached through ctypes).
#
#   python3 pyodbc_cost.py PROBE CONNECTION CASE COUNT WARMUP TABLE
#
#   pyodbc-select-param  cursor.execute("SELECT ?", i) and fetchone(), COUNT times
#   pyodbc-executemany   executemany of "INSERT INTO TABLE VALUES (?)" with COUNT one-value rows,
#                        autocommit on and fast_executemany off: one execute per row
#   pyodbc-text-once     cursor.execute("SELECT ? + <n>", 1) and fetchone(), a new text each time (as
#                        applications that build their texts run them), COUNT times
#   pyodbc-alternate-bigint  "SELECT v FROM TABLE_alternate WHERE id = ?" on a bigint column, the id
#                        2^31 - 1 (bound INTEGER) and 2^31 (BIGINT) in turn, COUNT times
#   pyodbc-alternate-null    the same text, 2^31 - 1 and None in turn, COUNT times
#   pyodbc-text-once-typed   cursor.execute("SELECT ?, <n>", 1): a new text each time whose marker the
#                        server types as text while pyodbc binds an int, COUNT times
#   pyodbc-insert-commit cursor.execute("INSERT INTO TABLE VALUES (?)", i) and commit(), in manual
#                        commit, COUNT times
#   pyodbc-insert-once   cursor.execute("INSERT INTO TABLE VALUES (? + <n>)", 1), a new text each
#                        time, autocommit on, COUNT times
#
# It also writes "sessions | CASE | BASELINE | MEASURED | CALLS" on standard error: the server
# backends of a session that only connects and asks its backend, and of the measured one, which
# makes CALLS calls (the warm-up's too); the difference of their round trips in the stand-in's log,
# divided by CALLS, is the case's round trips per call.

import ctypes
import sys

import pyodbc


def backend(conn):
    """The server backend of the connection, asked on a cursor of its own."""
    cursor = conn.cursor()
    pid = cursor.execute("SELECT pg_backend_pid()").fetchone()[0]
    cursor.close()
    return pid


def main():
    probe_path, connection, case, count, warm_up, table = sys.argv[1:7]
    count = int(count)
    warm_up = int(warm_up)
    probe = ctypes.CDLL(probe_path)
    name = case.encode()
    # The alternating cases' table, made and dropped on a session that is not counted.
    alternate = table + "_alternate"
    setup = None
    if case.startswith("pyodbc-alternate-"):
        setup = pyodbc.connect(connection, autocommit=True)
        setup.cursor().execute("DROP TABLE IF EXISTS %s" % alternate)
        setup.cursor().execute("CREATE TABLE %s (id bigint, v text)" % alternate)
        setup.cursor().execute("INSERT INTO %s VALUES (2147483647, 'max4'), (2147483648, 'over4')" % alternate)
    baseline = pyodbc.connect(connection, autocommit=True)
    baseline_backend = backend(baseline)
    baseline.close()
    conn = pyodbc.connect(connection, autocommit=True)
    measured_backend = backend(conn)
    cursor = conn.cursor()
    if case == "pyodbc-select-param":
        def run(first, n):
            probe.kadro_cost_resume()
            for i in range(first, first + n):
                cursor.execute("SELECT ?", i)
                if cursor.fetchone()[0] != i:
                    raise RuntimeError("SELECT ? gave another value")
            probe.kadro_cost_pause()
    elif case == "pyodbc-executemany":
        cursor.fast_executemany = False
        sql = "INSERT INTO %s VALUES (?)" % table

        def run(first, n):
            rows = [(i,) for i in range(first, first + n)]
            probe.kadro_cost_resume()
            cursor.executemany(sql, rows)
            probe.kadro_cost_pause()
    elif case == "pyodbc-text-once":
        def run(first, n):
            probe.kadro_cost_resume()
            for i in range(first, first + n):
                if cursor.execute("SELECT ? + %d" % i, 1).fetchone()[0] != i + 1:
                    raise RuntimeError("SELECT ? + n gave another value")
            probe.kadro_cost_pause()
    elif case in ("pyodbc-alternate-bigint", "pyodbc-alternate-null"):
        sql = "SELECT v FROM %s WHERE id = ?" % alternate
        other = 2147483648 if case == "pyodbc-alternate-bigint" else None

        def run(first, n):
            probe.kadro_cost_resume()
            for i in range(first, first + n):
                value = other if i % 2 else 2147483647
                row = cursor.execute(sql, value).fetchone()
                if (row is None) != (value is None) or (row is not None and row[0] != ("max4", "over4")[i % 2]):
                    raise RuntimeError("the alternating id found another row")
            probe.kadro_cost_pause()
    elif case == "pyodbc-text-once-typed":
        def run(first, n):
            probe.kadro_cost_resume()
            for i in range(first, first + n):
                if tuple(cursor.execute("SELECT ?, %d" % i, 1).fetchone()) != (1, i):
                    raise RuntimeError("SELECT ?, n gave another row")
            probe.kadro_cost_pause()
    elif case == "pyodbc-insert-commit":
        sql = "INSERT INTO %s VALUES (?)" % table
        conn.autocommit = False

        def run(first, n):
            probe.kadro_cost_resume()
            for i in range(first, first + n):
                cursor.execute(sql, i)
                conn.commit()
            probe.kadro_cost_pause()
    elif case == "pyodbc-insert-once":
        def run(first, n):
            probe.kadro_cost_resume()
            for i in range(first, first + n):
                if cursor.execute("INSERT INTO %s VALUES (? + %d)" % (table, i), 1).rowcount != 1:
                    raise RuntimeError("INSERT ... (? + n) inserted no row")
            probe.kadro_cost_pause()
    else:
        raise SystemExit("unknown case " + case)
    # run() counts only while it calls pyodbc: it resumes the probe and pauses it again.
    run(0, warm_up)
    probe.kadro_cost_begin(name)
    run(warm_up, count)
    probe.kadro_cost_resume()
    probe.kadro_cost_end(name, ctypes.c_long(count))
    cursor.close()
    conn.close()
    if setup is not None:
        setup.cursor().execute("DROP TABLE %s" % alternate)
        setup.close()
    sys.stderr.write("sessions | %s | %d | %d | %d\n" % (case, baseline_backend, measured_backend, warm_up + count))


if __name__ == "__main__":
    main()
