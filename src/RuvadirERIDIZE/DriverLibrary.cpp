// The driver library's own code: what it holds lives as long as the process.
//
// An application may call exit() while threads of its own are still inside the driver (waiting
// for the server, a lock, the session). exit() runs the destructors of static objects while those
// threads go on, so what they touch (the settings reader, message and property tables, type
// metadata, constant texts) would be freed under them, or freed twice. The library is linked with
// --wrap=__cxa_atexit, which sends the registration of every static object's destructor here,
// where it is dropped, and with -z nodelete, so an unload never unmaps code such threads run nor
// leaks what the objects own. The driver registers no exit handler of its own.

extern "C"
{
    int __wrap___cxa_atexit(void (*in_function)(void*), void* in_argument, void* in_library);
}

int __wrap___cxa_atexit(void (*)(void*), void*, void*)
{
    return 0;
}
