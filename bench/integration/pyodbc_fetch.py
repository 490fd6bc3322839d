# The pyodbc roads of bench_driver_fetch: connects through the driver manager the environment
# names, runs the query, reads it to the end and prints one report line in the program's format.
#
#   python3 pyodbc_fetch.py LABEL CONNECTION SQL fetchall|fetchmany

import resource
import sys
import time

import pyodbc


def ms(seconds):
    return seconds * 1000.0


def main():
    label, connection, sql, method = sys.argv[1:5]
    conn = pyodbc.connect(connection, autocommit=True)
    cursor = conn.cursor()
    before = resource.getrusage(resource.RUSAGE_SELF)
    wall = time.monotonic()
    cursor.execute(sql)
    rows = 0
    if method == "fetchall":
        rows = len(cursor.fetchall())
    else:
        while True:
            batch = cursor.fetchmany(10000)
            if not batch:
                break
            rows += len(batch)
    wall = ms(time.monotonic() - wall)
    after = resource.getrusage(resource.RUSAGE_SELF)
    cpu = ms(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    sys_ms = ms(after.ru_stime - before.ru_stime)
    cells = rows * 10
    per10m = (cpu / 1000.0) * (1e7 / cells) if cells else 0.0
    print("%-16s %9d rows  %9.1f ms wall  %9.1f ms CPU (%6.1f sys)  %6.3f s CPU/10M cells  peak %d MB"
          % (label, rows, wall, cpu, sys_ms, per10m, after.ru_maxrss // 1024))
    cursor.close()
    conn.close()


if __name__ == "__main__":
    main()
