# The time limits as pyodbc applications set them, through unixODBC: a connect to a peer that
# never answers with timeout= (the login time-out), and a statement past Connection.timeout (the
# query time-out). Prints one "<key>=<value>" per fact; times on a monotonic clock.
#
#   pyodbc_timeouts.py CONNECTION_STRING SILENT_CONNECTION_STRING
import sys
import time

import pyodbc

connection = pyodbc.connect(sys.argv[1], autocommit=True)

start = time.monotonic()
try:
    pyodbc.connect(sys.argv[2], timeout=2)
    print("silent=connected")
except pyodbc.Error as error:
    print("silent=%s" % (error.args[0],))
print("silent_ms=%d" % ((time.monotonic() - start) * 1000,))

connection.timeout = 2
cursor = connection.cursor()
start = time.monotonic()
try:
    cursor.execute("SELECT pg_sleep(30)")
    print("sleep=finished")
except pyodbc.Error as error:
    print("sleep=%s" % (error.args[0],))
print("sleep_ms=%d" % ((time.monotonic() - start) * 1000,))
print("after=%r" % (cursor.execute("SELECT 5").fetchone()[0],))
