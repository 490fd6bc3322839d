# Cursors of one connection sharing its server session, each on a thread of its own, as pyodbc
# applications use them. Prints one "<key>=<value>" per fact; a call that fails prints its SQLSTATE
# as the value, "ok" when it succeeds, and "<key>_ms=<milliseconds it took>"; "stuck=<key>" when a
# call had not ended within its bound (the scenario then releases what it waits for; a thread still
# not ended then ends the run at once, exit code 3, since nothing could join it).
#
#   pyodbc_shared.py catalogend CONNECTION_STRING ADMIN_CONNECTION_STRING
#   pyodbc_shared.py waitend CONNECTION_STRING HOLDER
#       HOLDER "stream": an open result of the streaming mode the string picks holds the session;
#       "sleep": a running statement holds the connection
#
# cancel() is unixODBC's SQLCancel, which first clears and frees the statement's record list without
# a lock, while the cursor's own thread may fill, read or free it in a call on the same statement
# (records lost, or freed twice). So a cursor is cancelled only once, and only while its call is seen
# waiting inside the driver: catalogend sees it on the server. A wait for the session shows nowhere,
# so waitend ends its waits by their time-out, and a cursor cancelled again and again while its
# thread runs queries is odbc_shared's crosscancel, with the driver loaded directly.
import os
import sys
import threading
import time

import pyodbc


class Call(threading.Thread):
    """One call on a thread of its own: its outcome and how long it took."""

    def __init__(self, action):
        threading.Thread.__init__(self, daemon=True)
        self.action = action
        self.outcome = "running"
        self.value = None
        self.ms = -1

    def run(self):
        begun = time.monotonic()
        try:
            self.value = self.action()
            self.outcome = "ok"
        except pyodbc.Error as error:
            self.outcome = error.args[0]
        self.ms = int((time.monotonic() - begun) * 1000)

    def report(self, key):
        print("%s=%s" % (key, self.outcome))
        print("%s_ms=%d" % (key, self.ms))
        if self.value is not None:
            print("%s_value=%s" % (key, self.value))


def join_bounded(thread, seconds, key):
    """Joins the thread; one still running after the bound ends the run at once, naming the step."""
    thread.join(seconds)
    if thread.is_alive():
        print("stuck=%s" % key)
        sys.stdout.flush()
        os._exit(3)


def started(action):
    call = Call(action)
    call.start()
    return call


def wait_for_backend(watcher, pid, column, value):
    """Polls pg_stat_activity (at most 30 s) until the backend's column shows the value."""
    for _ in range(3000):
        row = watcher.execute("SELECT %s FROM pg_stat_activity WHERE pid = ?" % column, pid).fetchone()
        if row is not None and row[0] == value:
            return 1
        time.sleep(0.01)
    return 0


def cursor_with_timeout(connection, seconds):
    # pyodbc gives the query time-out of Connection.timeout to the cursors made after it is set.
    connection.timeout = seconds
    cursor = connection.cursor()
    connection.timeout = 0
    return cursor


def catalogend(connection, admin):
    locker = pyodbc.connect(admin, autocommit=False)
    watcher = pyodbc.connect(sys.argv[2], autocommit=True)
    pid = connection.execute("SELECT pg_backend_pid()").fetchval()
    # Without a schema, tables() reads the warehouse's table views, whose external part is locked.
    locker.execute("LOCK TABLE pg_catalog.standin_external_columns IN ACCESS EXCLUSIVE MODE")
    for name in ("timeout", "cancel"):
        failed = cursor_with_timeout(connection, 1 if name == "timeout" else 0)
        call = Call(lambda: failed.tables(table="%").fetchone())
        if name == "timeout":
            # On this thread: the time-out ends it.
            call.run()
        else:
            call.start()
            print("waiting_%s=%d" % (name, wait_for_backend(watcher, pid, "wait_event_type", "Lock")))
            failed.cancel()
            call.join(20)
            if call.is_alive():
                print("stuck=%s" % name)
                locker.rollback()
                join_bounded(call, 20, name)
        call.report(name)
        # The failed cursor is left open: other cursors run at once, on the failed call's thread
        # (the time-out's round) and on another one.
        if name == "timeout":
            here = Call(lambda: connection.cursor().execute("SELECT 42").fetchval())
            here.run()
            here.report(name + "_here")
        other = started(lambda: connection.cursor().execute("SELECT 43").fetchval())
        other.join(10)
        if other.is_alive():
            print("stuck=%s_thread" % name)
        # Closing the failed cursor gives the session back, if it still has it.
        failed.close()
        other.join(10)
        other.report(name + "_thread")
    locker.rollback()
    locker.close()
    watcher.close()
    # The connection serves the next catalog call.
    tables = Call(lambda: len(connection.cursor().tables(table="%").fetchall()))
    tables.run()
    tables.report("tables")


def waitend(connection, holder_kind):
    holder = connection.cursor()
    watcher = pyodbc.connect(sys.argv[2], autocommit=True)
    pid = connection.execute("SELECT pg_backend_pid()").fetchval()
    sleeper = []

    def hold():
        if holder_kind == "sleep":
            # A statement running: its call holds the connection.
            sleeper.append(started(lambda: holder.execute("SELECT pg_sleep(30)") and 1))
            return wait_for_backend(watcher, pid, "wait_event", "PgSleep")
        # An open streamed result, one row read.
        holder.execute("SELECT g FROM generate_series(1, 3) g ORDER BY g")
        return holder.fetchone()[0]

    def release():
        """Gives the session back; the rows the stream had left."""
        if holder_kind == "sleep":
            holder.cancel()
            sleeper.pop().join(10)
            return 0
        return len(holder.fetchall())

    for name, tables in (("exectimeout", False), ("tablestimeout", True)):
        # Made first: setting Connection.timeout waits for a statement that holds the connection.
        waiting = cursor_with_timeout(connection, 1)
        print("held=%s" % hold())
        call = started((lambda: waiting.tables(table="%").fetchone() and 1) if tables else
                       (lambda: waiting.execute("SELECT 1").fetchval()))
        call.join(10)
        stuck = call.is_alive()
        if stuck:
            print("stuck=%s" % name)
            release()
            call.join(10)
        call.report(name)
        # The holder was not disturbed: its stream reads on to its end.
        print("%s_rest=%d" % (name, -1 if stuck else release()))
        waiting.close()
    watcher.close()
    print("after=%s" % connection.execute("SELECT 7").fetchval())


connection = pyodbc.connect(sys.argv[2], autocommit=True)
scenario = sys.argv[1]
if scenario == "catalogend":
    catalogend(connection, sys.argv[3])
elif scenario == "waitend":
    waitend(connection, sys.argv[3])
connection.close()
print("end")
sys.stdout.flush()
