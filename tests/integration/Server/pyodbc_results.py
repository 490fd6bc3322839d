# What pyodbc applications meet first, through unixODBC: SQLMoreResults after part of a result
# (fetchone, then nextset) in the retrieval mode the connection string picks, booleans under the
# BoolsAsChar setting, and a long server message read whole. Prints one "<key>=<value>" per fact.
import sys

import pyodbc

connection = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = connection.cursor()

cursor.execute("SELECT g FROM generate_series(1, 3000) AS g ORDER BY g; SELECT 'second'; SELECT 7")
print("first=%r" % (cursor.fetchone()[0],))
print("nextset1=%r" % (cursor.nextset(),))
print("second=%r" % (cursor.fetchone()[0],))
print("nextset2=%r" % (cursor.nextset(),))
print("third=%r" % (cursor.fetchall(),))
print("nextset3=%r" % (cursor.nextset(),))

cursor.execute("SELECT true AS t, false AS f, NULL::boolean AS n")
print("booltype=%s" % (cursor.description[0][1].__name__,))
print("bools=%r" % (tuple(cursor.fetchone()),))

try:
    cursor.execute("DO $$ BEGIN RAISE EXCEPTION '%', 'BEGIN' || repeat('x', 2000) || 'END'; END $$")
except pyodbc.Error as error:
    message = error.args[1]
    print("errorstate=%s" % (error.args[0],))
    print("errorhasall=%r" % ("BEGIN" + "x" * 2000 + "END" in message,))
    print("errornul=%r" % ("\x00" in message,))

cursor.execute("DO $$ BEGIN RAISE NOTICE 'plain notice'; END $$")
print("notice=%r" % (cursor.messages[0][1] if cursor.messages else None,))
connection.close()
print("closed")
