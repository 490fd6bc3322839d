#ifndef KADRO_DRIVERIAMSUPPORT_HTTP_LOOPBACKSERVERERROR_H
#define KADRO_DRIVERIAMSUPPORT_HTTP_LOOPBACKSERVERERROR_H

// A failure inside the loopback sign-in server: a request the parser refuses, or a socket that
// cannot listen. It never leaves the server's thread: the parser keeps the text as the request's
// rejection, the server logs a socket's and goes on without that socket. What reaches the user,
// WEBServer raises as the layer's sign-in error (ThrowIamError).

#include <stdexcept>

namespace Kadro
{
    namespace DriverIamSupport
    {
        class LoopbackServerError : public std::runtime_error
        {
        public:
            using std::runtime_error::runtime_error;
        };
    }
}

#endif
