# The application's own BEGIN in autocommit, ended by the connection's commit() or rollback(), as
# pyodbc applications write it; a second connection looks at the table. Prints one "<key>=<value>"
# per fact: "ok" or the SQLSTATE of a failure, and the table's values ("none" for no row).
#
#   pyodbc_transactions.py CONNECTION_STRING commit|rollback
import os
import sys

import pyodbc

connection_string, end = sys.argv[1:3]
table = "kadro_transactions_py_%d" % os.getpid()

watcher = pyodbc.connect(connection_string, autocommit=True)
watcher.execute("CREATE TABLE %s(a int)" % table)


def rows(key):
    values = [str(row[0]) for row in watcher.execute("SELECT a FROM %s ORDER BY a" % table).fetchall()]
    print("%s=%s" % (key, ",".join(values) if values else "none"))


def step(key, action):
    try:
        action()
        print("%s=ok" % key)
    except pyodbc.Error as error:
        print("%s=%s" % (key, error.args[0]))


connection = pyodbc.connect(connection_string, autocommit=True)
cursor = connection.cursor()
step("begin", lambda: cursor.execute("BEGIN"))
step("insert1", lambda: cursor.execute("INSERT INTO %s VALUES (1)" % table))
step("end", connection.commit if end == "commit" else connection.rollback)
rows("seen")
step("insert2", lambda: cursor.execute("INSERT INTO %s VALUES (2)" % table))
step("close", connection.close)
rows("rows")
watcher.execute("DROP TABLE %s" % table)
watcher.close()
print("end")
