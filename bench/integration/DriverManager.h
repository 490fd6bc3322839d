// unixODBC's entry points for the timing programs, taken from the library by name (its headers
// are not the ones the build uses), and the process clock they report with.

#ifndef KADRO_BENCH_INTEGRATION_DRIVERMANAGER_H
#define KADRO_BENCH_INTEGRATION_DRIVERMANAGER_H

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>

namespace KadroBench
{
    inline double Ms(timeval const& in_time)
    {
        return (static_cast<double>(in_time.tv_sec) * 1e3) + (static_cast<double>(in_time.tv_usec) / 1e3);
    }

    /// User and kernel time of this process (the stand-in and the server are other processes).
    inline double CpuMs()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return Ms(ru.ru_utime) + Ms(ru.ru_stime);
    }

    /// Kernel time apart: on a virtual machine it is much of a receive.
    inline double SysMs()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return Ms(ru.ru_stime);
    }

    inline long PeakMb()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return ru.ru_maxrss / 1024;
    }

    inline double WallMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (static_cast<double>(ts.tv_sec) * 1e3) + (static_cast<double>(ts.tv_nsec) / 1e6);
    }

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
        SQLRETURN (*closeCursor)(SQLHSTMT) = nullptr;

        template <typename T>
        bool Bind(T& out_function, char const* in_name)
        {
            out_function = reinterpret_cast<T>(dlsym(library, in_name));
            return nullptr != out_function;
        }

        bool Load()
        {
            library = dlopen("libodbc.so.2", RTLD_NOW);
            return (nullptr != library) && Bind(allocHandle, "SQLAllocHandle") && Bind(freeHandle, "SQLFreeHandle") &&
                   Bind(setEnvAttr, "SQLSetEnvAttr") && Bind(driverConnect, "SQLDriverConnect") &&
                   Bind(disconnect, "SQLDisconnect") && Bind(getDiagRec, "SQLGetDiagRec") &&
                   Bind(execDirect, "SQLExecDirect") && Bind(setStmtAttr, "SQLSetStmtAttr") &&
                   Bind(bindCol, "SQLBindCol") && Bind(fetch, "SQLFetch") && Bind(closeCursor, "SQLCloseCursor");
        }

        void PrintDiagnostics(SQLSMALLINT in_type, SQLHANDLE in_handle) const
        {
            SQLCHAR state[6] = {};
            SQLCHAR message[1024] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            for (SQLSMALLINT i = 1;
                 SQL_SUCCEEDED(getDiagRec(in_type, in_handle, i, state, &native, message, sizeof message, &length));
                 ++i)
                std::fprintf(stderr, "  %s %s\n", state, message);
        }
    };
}

#endif
