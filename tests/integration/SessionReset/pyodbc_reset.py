# The statements a connection keeps prepared, after the session changed under them, as pyodbc
# applications use them: catalog calls, a parameterised query run again on its cursor (pyodbc
# keeps it prepared) and a fast_executemany INSERT, each once before the change and three times
# after it, on the same cursor and on a new one. Prints one "<key>=<value>" per fact: "ok" or the
# SQLSTATE of the failure (its message as "<key>_message").
#
#   pyodbc_reset.py CONNECTION_STRING auto|manual discard|deallocate|unseen|ddl
#
# In manual commit every step ends with a commit when it succeeded, a rollback when it failed.
# discard: the application runs DISCARD ALL (in autocommit: it may not run in a transaction);
# deallocate: DEALLOCATE ALL in the connection's own mode; unseen: DEALLOCATE ALL run by a DO block,
# whose command tag does not tell the driver; ddl: another connection adds a column to the table the
# statements read. The table and column calls name the table's schema (the driver then asks whether
# it is an external one).
import os
import sys

import pyodbc

connection_string, commit, change = sys.argv[1:4]
manual = commit == "manual"
table = "kadro_reset_py_%d" % os.getpid()

connection = pyodbc.connect(connection_string, autocommit=True)
connection.execute("CREATE TABLE %s(a int PRIMARY KEY)" % table)
schema = connection.execute("SELECT current_schema()").fetchval()
connection.autocommit = not manual


def step(key, action):
    try:
        action()
        print("%s=ok" % key)
        if manual:
            connection.commit()
    except pyodbc.Error as error:
        print("%s=%s" % (key, error.args[0]))
        print("%s_message=%s" % (key, error.args[1]))
        if manual:
            connection.rollback()


def catalogs(cursor, n):
    step("tables_%d" % n, lambda: cursor.tables(table=table, schema=schema).fetchall())
    step("columns_%d" % n, lambda: cursor.columns(table=table, schema=schema).fetchall())
    step("primarykeys_%d" % n, lambda: cursor.primaryKeys(table).fetchall())
    step("foreignkeys_%d" % n, lambda: cursor.foreignKeys(table=table).fetchall())
    step("specialcolumns_%d" % n, lambda: cursor.rowIdColumns(table).fetchall())
    step("procedures_%d" % n, lambda: cursor.procedures(procedure="kadro_none%").fetchall())


def insert_array(cursor, first):
    cursor.fast_executemany = True
    cursor.executemany("INSERT INTO %s(a) VALUES (?)" % table, [(first + i,) for i in range(3)])


catalog = connection.cursor()
prepared = connection.cursor()
array = connection.cursor()
query = "SELECT * FROM %s WHERE a >= ?" % table
catalogs(catalog, 0)
step("prepared_0", lambda: prepared.execute(query, 0).fetchall())
step("array_0", lambda: insert_array(array, 0))

if change == "discard":
    connection.autocommit = True
    step("change", lambda: connection.execute("DISCARD ALL"))
    connection.autocommit = not manual
elif change == "deallocate":
    step("change", lambda: connection.execute("DEALLOCATE ALL"))
elif change == "unseen":
    step("change", lambda: connection.execute("DO $$BEGIN EXECUTE 'DEALLOCATE ALL'; END$$"))
else:
    other = pyodbc.connect(connection_string, autocommit=True)
    step("change", lambda: other.execute("ALTER TABLE %s ADD COLUMN b int DEFAULT 2" % table))
    other.close()

for n in range(1, 4):
    catalogs(catalog, n)
    step("prepared_%d" % n, lambda: prepared.execute(query, 0).fetchall())
    step("array_%d" % n, lambda: insert_array(array, n * 10))
    step("arraynew_%d" % n, lambda: insert_array(connection.cursor(), n * 10 + 100))

connection.autocommit = True
print("rows=%d" % connection.execute("SELECT count(*) FROM %s" % table).fetchval())
connection.execute("DROP TABLE %s" % table)
