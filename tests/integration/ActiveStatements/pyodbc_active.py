# Two cursors of one connection with results open at once, as pyodbc applications use them, in
# the retrieval mode the connection string picks. Prints one "<key>=<value>" per fact; a call that
# fails prints its SQLSTATE as the value and its message as "<key>_message".
#
#   pyodbc_active.py CONNECTION_STRING
import os
import sys
import threading

import pyodbc


def attempt(key, action):
    try:
        print("%s=%s" % (key, action()))
    except pyodbc.Error as error:
        print("%s=%s" % (key, error.args[0]))
        print("%s_message=%s" % (key, error.args[1]))


connection = pyodbc.connect(sys.argv[1], autocommit=True)
print("activities=%d" % connection.getinfo(pyodbc.SQL_MAX_CONCURRENT_ACTIVITIES))

first = connection.cursor()
second = connection.cursor()
print("count=%d" % first.execute("SELECT count(*) FROM generate_series(1, 5)").fetchval())
attempt("second", lambda: second.execute("SELECT 42").fetchval())
first.close()
second.close()

# A catalog result read in part, then a second cursor.
table = "kadro_active_%d" % os.getpid()
connection.execute("CREATE TABLE %s(a int, b int)" % table)
catalog = connection.cursor()
other = connection.cursor()
print("catalog=%s" % (catalog.columns(table=table).fetchone() is not None,))
attempt("catalogsecond", lambda: other.execute("SELECT 44").fetchval())
catalog.close()
other.close()

# Statistics and type information, which the driver makes in memory, read to their end with the
# cursor left open (as pyodbc leaves it until the next execute): a cursor of this thread runs, and
# so does one of another thread, whose wait its query time-out bounds (HYT00 after 5 seconds).
def other_thread():
    answer = {}

    def run():
        try:
            answer["value"] = connection.cursor().execute("SELECT 47").fetchval()
        except pyodbc.Error as error:
            answer["value"] = error.args[0]

    # pyodbc gives its cursors' executions the connection's query time-out.
    connection.timeout = 5
    thread = threading.Thread(target=run)
    thread.start()
    thread.join(60)
    connection.timeout = 0
    return answer.get("value", "still waiting")


for name, call in (("statistics", lambda c: c.statistics(table)), ("typeinfo", lambda c: c.getTypeInfo())):
    finished = connection.cursor()
    call(finished).fetchall()
    attempt(name + "second", lambda: connection.cursor().execute("SELECT 46").fetchval())
    print("%sthread=%s" % (name, other_thread()))
    finished.close()
connection.execute("DROP TABLE %s" % table)


def nested(statement):
    outer = connection.cursor()
    inner = connection.cursor()
    total = 0
    try:
        for row in outer.execute("SELECT g FROM generate_series(1, 4) g ORDER BY g"):
            inner.execute(statement, row.g)
            total += inner.fetchval() if inner.description else inner.rowcount
    finally:
        outer.close()
        inner.close()
    return total


attempt("nested", lambda: nested("SELECT ? * 10"))

connection.execute("CREATE TEMP TABLE active_t(a int)")
connection.autocommit = False
attempt("txn", lambda: nested("INSERT INTO active_t VALUES (?)"))
connection.commit()
connection.autocommit = True
print("txn_rows=%d" % connection.execute("SELECT count(*) FROM active_t").fetchval())
