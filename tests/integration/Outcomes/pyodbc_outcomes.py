# A pyodbc application's commit after a failed statement, through unixODBC: the commit raises,
# nothing of the transaction is kept, and the next transaction commits. Prints one
# "<key>=<value>" per fact.
import sys

import pyodbc

connection = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = connection.cursor()
cursor.execute("CREATE TEMP TABLE outcome_keys (k int PRIMARY KEY)")
connection.autocommit = False
cursor.execute("INSERT INTO outcome_keys VALUES (1)")
try:
    cursor.execute("INSERT INTO outcome_keys VALUES (1)")
except pyodbc.Error as error:
    print("failing=%s" % (error.args[0],))
try:
    connection.commit()
    print("commit=ok")
except pyodbc.Error as error:
    print("commit=%s" % (error.args[0],))
print("count=%d" % (cursor.execute("SELECT count(*) FROM outcome_keys").fetchone()[0],))
cursor.execute("INSERT INTO outcome_keys VALUES (2)")
connection.commit()
connection.autocommit = True
print("count2=%d" % (cursor.execute("SELECT count(*) FROM outcome_keys").fetchone()[0],))
connection.close()
print("closed")
