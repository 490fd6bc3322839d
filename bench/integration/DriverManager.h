// unixODBC's entry points for the timing programs, taken from the library by name (its headers
// are not the ones the build uses).

#ifndef KADRO_BENCH_INTEGRATION_DRIVERMANAGER_H
#define KADRO_BENCH_INTEGRATION_DRIVERMANAGER_H

#include <sql.h>
#include <sqlext.h>

#include "../common/BenchClock.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace KadroBench
{
    // Opens libodbc.so.2 at run time and keeps pointers to the ODBC functions the timing programs
    // call. Load has to return true first: until then the pointers are null, and no method tests
    // them. OpenStatement then goes from environment to connection to statement, and a refused
    // connect passes through Check to PrintDiagnostics. The handles belong to the caller, and the
    // struct never closes the library. RunPython uses none of this and only starts a child
    // process.
    struct DriverManager
    {
        void* library = nullptr;
        SQLRETURN (*allocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
        SQLRETURN (*freeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
        SQLRETURN (*setEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
        SQLRETURN(*driverConnect)
        (SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT) = nullptr;
        SQLRETURN (*disconnect)(SQLHDBC) = nullptr;
        SQLRETURN(*getDiagRec)
        (SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*) = nullptr;
        SQLRETURN (*execDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER) = nullptr;
        SQLRETURN (*setStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
        SQLRETURN (*bindCol)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
        SQLRETURN (*fetch)(SQLHSTMT) = nullptr;
        SQLRETURN (*getData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
        SQLRETURN (*closeCursor)(SQLHSTMT) = nullptr;

        // T comes from the pointer passed in, so the declared signature is all that ties a call to
        // the library's function; dlsym compares only names.
        template <typename T>
        bool Bind(T& out_function, char const* in_name)
        {
            out_function = reinterpret_cast<T>(dlsym(library, in_name));
            return nullptr != out_function;
        }

        bool Load()
        {
            // RTLD_NOW resolves the library's symbols here, so a missing one fails the load and
            // not a later timed call.
            library = dlopen("libodbc.so.2", RTLD_NOW);
            // Stops at the first name not found, leaving later pointers null; callers print
            // dlerror() for the reason.
            return (nullptr != library) && Bind(allocHandle, "SQLAllocHandle") && Bind(freeHandle, "SQLFreeHandle") &&
                   Bind(setEnvAttr, "SQLSetEnvAttr") && Bind(driverConnect, "SQLDriverConnect") &&
                   Bind(disconnect, "SQLDisconnect") && Bind(getDiagRec, "SQLGetDiagRec") &&
                   Bind(execDirect, "SQLExecDirect") && Bind(setStmtAttr, "SQLSetStmtAttr") &&
                   Bind(bindCol, "SQLBindCol") && Bind(fetch, "SQLFetch") && Bind(getData, "SQLGetData") &&
                   Bind(closeCursor, "SQLCloseCursor");
        }

        /// True when in_rc succeeded; else prints the call's name, its return code and its records.
        bool Check(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, char const* in_call) const
        {
            // SQL_SUCCESS_WITH_INFO passes silently, while SQL_NO_DATA (100), as from a fetch past
            // the last row, counts as failure.
            if (SQL_SUCCEEDED(in_rc))
                return true;
            std::fprintf(stderr, "%s returned %d\n", in_call, static_cast<int>(in_rc));
            PrintDiagnostics(in_type, in_handle);
            return false;
        }

        /// An ODBC 3 environment, a connection made with in_connection and a statement on it.
        bool OpenStatement(std::string const& in_connection, SQLHENV& out_env, SQLHDBC& out_dbc,
                           SQLHSTMT& out_stmt) const
        {
            allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &out_env);
            // Must precede the connection handle, which the driver manager refuses while no
            // version is set.
            setEnvAttr(out_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
            allocHandle(SQL_HANDLE_DBC, out_env, &out_dbc);
            // SQLDriverConnect takes a non-const, here null-terminated string, hence the copy.
            std::vector<SQLCHAR> text(in_connection.begin(), in_connection.end());
            text.push_back(0);
            // On failure the environment and connection handles stay with the caller to free, and
            // out_stmt is untouched.
            if (!Check(driverConnect(out_dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                       SQL_HANDLE_DBC, out_dbc, "SQLDriverConnect"))
                return false;
            allocHandle(SQL_HANDLE_STMT, out_dbc, &out_stmt);
            return true;
        }

        void PrintDiagnostics(SQLSMALLINT in_type, SQLHANDLE in_handle) const
        {
            SQLCHAR state[6] = {};
            SQLCHAR message[1024] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            // Records count from 1; the call after the last gives SQL_NO_DATA and ends the loop. A
            // message cut to 1023 characters still succeeds and prints.
            for (SQLSMALLINT i = 1;
                 SQL_SUCCEEDED(getDiagRec(in_type, in_handle, i, state, &native, message, sizeof message, &length));
                 ++i)
                std::fprintf(stderr, "  %s %s\n", state, message);
        }
    };

    /// Runs /usr/bin/python3 with the arguments in a child process and waits for it; its output
    /// goes where this program's goes. True when it ended with 0.
    inline bool RunPython(std::initializer_list<char const*> in_arguments)
    {
        std::vector<char const*> args{"/usr/bin/python3"};
        args.insert(args.end(), in_arguments.begin(), in_arguments.end());
        args.push_back(nullptr);
        // Text still buffered here would otherwise appear after the child's output.
        std::fflush(stdout);
        pid_t const child = fork();
        if (0 == child)
        {
            execv(args[0], const_cast<char* const*>(args.data()));
            std::fprintf(stderr, "cannot run %s\n", args[0]);
            // Reached only when execv fails; _exit skips the parent's exit handlers and copied
            // buffers.
            _exit(127);
        }
        int status = 0;
        // A failed fork gives -1, which waitpid would take as any child, so it is tested first.
        if ((child < 0) || (waitpid(child, &status, 0) != child))
            return false;
        // A child killed by a signal has no exit code and gives false, as does 127 from above.
        return WIFEXITED(status) && (0 == WEXITSTATUS(status));
    }
}

#endif
