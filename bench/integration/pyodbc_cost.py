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
    sys.stderr.write("sessions | %s | %d | %d | %d\n" % (case, baseline_backend, measured_backend, warm_up + count))


if __name__ == "__main__":
    main()
