/* Libraries that export the marker symbols of one driver manager or another; which
   ones is chosen at build time. */

#define MARKER __attribute__((visibility("default")))

#ifdef MARK_IODBC_VERSION
MARKER char const* iodbc_version = "03.52.1623.0502";
#endif

#ifdef MARK_UODBC_GET_STATS
MARKER int uodbc_get_stats(void)
{
    return 0;
}
#endif

#ifdef MARK_TRY_WAIT
MARKER int ODBCGetTryWaitValue(void)
{
    return 0;
}
#endif

#ifdef MARK_KADRODM
MARKER int DMCallbackGetInfo(void)
{
    return 0;
}
#endif

#ifdef MARK_DDDM
MARKER char const* getFileVersionString(void)
{
    return "08.02.0123 (B0456, U0321)";
}
#endif

#ifdef MARK_SYMTAB
MARKER int odbcapi_symtab[4] = {0};
#endif

MARKER int kadro_marker_present(void)
{
    return 1;
}
