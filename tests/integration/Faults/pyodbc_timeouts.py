# The time limits as pyodbc applications set them, through unixODBC: a connect to a peer that
# never answers with timeout= (the login time-out), a statement past Connection.timeout (the
# query time-out), and one of a cursor made before it was set (no query time-out: it runs on); in
# manual-commit mode, a statement past its time-out and the aborted transaction it leaves.
# Prints one "<key>=<value>" per fact; times on a monotonic clock.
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

early = connection.cursor()
connection.timeout = 2
cursor = connection.cursor()
start = time.monotonic()
try:
    cursor.execute("SELECT pg_sleep(30)")
    print("sleep=finished")
except pyodbc.Error as error:
    print("sleep=%s" % (error.args[0],))
    print("sleep_message=%s" % (error.args[1],))
print("sleep_ms=%d" % ((time.monotonic() - start) * 1000,))
print("after=%r" % (cursor.execute("SELECT 5").fetchone()[0],))

# The cursor made before the time-out has none of its own: only the connection time-out is set.
start = time.monotonic()
try:
    early.execute("SELECT pg_sleep(3)")
    print("long=finished")
except pyodbc.Error as error:
    print("long=%s" % (error.args[0],))
    print("long_message=%s" % (error.args[1],))
print("long_ms=%d" % ((time.monotonic() - start) * 1000,))
try:
    print("afterlong=%r" % (cursor.execute("SELECT 8").fetchone()[0],))
except pyodbc.Error as error:
    print("afterlong=%s" % (error.args[0],))

# Manual commit: the cancel aborts the transaction the statement ran in, and the message says to
# roll it back; until then the server refuses every statement.
manual = pyodbc.connect(sys.argv[1], autocommit=False)
manual.timeout = 1
cursor = manual.cursor()
try:
    cursor.execute("SELECT pg_sleep(30)")
    print("manual=finished")
except pyodbc.Error as error:
    print("manual=%s" % (error.args[0],))
    print("manual_message=%s" % (error.args[1],))
try:
    print("inaborted=%r" % (cursor.execute("SELECT 6").fetchone()[0],))
except pyodbc.Error as error:
    print("inaborted=%s" % (error.args[0],))
manual.rollback()
print("rolledback=%r" % (cursor.execute("SELECT 6").fetchone()[0],))
