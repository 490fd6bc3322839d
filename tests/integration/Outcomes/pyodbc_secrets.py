# Statements whose failures may quote a secret back, through pyodbc and unixODBC. Each argument
# after the connection string is "N|VALUE|SQL": SQL run with VALUE as its N parameters. Prints
# "secret<k>=ok" or "secret<k>=<SQLSTATE>|<message>" per statement, k from 1.
import sys

import pyodbc

connection = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = connection.cursor()
for k, line in enumerate(sys.argv[2:], 1):
    markers, value, sql = line.split("|", 2)
    try:
        cursor.execute(sql, *([value] * int(markers)))
        print("secret%d=ok" % k)
    except pyodbc.Error as error:
        print("secret%d=%s|%s" % (k, error.args[0], " ".join(str(error.args[1]).split())))
connection.close()
print("closed")
