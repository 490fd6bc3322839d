/*
 * Keeps the shared error codes in one macro list and expands it into a scoped enumeration. Because
 * the list is a macro, another enumeration can expand the same entries and get identical numbers,
 * which lets KIVError convert between enumerations by casting the number alone. The shared codes
 * run from 0 to 24 and from 99 to 101, and service codes start at 128. KIV_CORE_ERRORS stays
 * defined after this header and, being a macro, is not confined to the namespaces.
 */
#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_COREERRORS_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_COREERRORS_H

// The runtime's own error codes. Each service's enumeration carries these
// under the same numbers and adds its own from SERVICE_EXTENSION_START_INDEX.

#include <cstdint>

/// The errors every service shares, under the same numbers in each: X(enumerator, code).
#define KIV_CORE_ERRORS(X)                                                                                             \
    X(INCOMPLETE_SIGNATURE, 0)                                                                                         \
    X(INTERNAL_FAILURE, 1)                                                                                             \
    X(INVALID_ACTION, 2)                                                                                               \
    X(INVALID_CLIENT_TOKEN_ID, 3)                                                                                      \
    X(INVALID_PARAMETER_COMBINATION, 4)                                                                                \
    X(INVALID_QUERY_PARAMETER, 5)                                                                                      \
    X(INVALID_PARAMETER_VALUE, 6)                                                                                      \
    X(MISSING_ACTION, 7)                                                                                               \
    X(MISSING_AUTHENTICATION_TOKEN, 8)                                                                                 \
    X(MISSING_PARAMETER, 9)                                                                                            \
    X(OPT_IN_REQUIRED, 10)                                                                                             \
    X(REQUEST_EXPIRED, 11)                                                                                             \
    X(SERVICE_UNAVAILABLE, 12)                                                                                         \
    X(THROTTLING, 13)                                                                                                  \
    X(VALIDATION, 14)                                                                                                  \
    X(ACCESS_DENIED, 15)                                                                                               \
    X(RESOURCE_NOT_FOUND, 16)                                                                                          \
    X(UNRECOGNIZED_CLIENT, 17)                                                                                         \
    X(MALFORMED_QUERY_STRING, 18)                                                                                      \
    X(SLOW_DOWN, 19)                                                                                                   \
    X(REQUEST_TIME_TOO_SKEWED, 20)                                                                                     \
    X(INVALID_SIGNATURE, 21)                                                                                           \
    X(SIGNATURE_DOES_NOT_MATCH, 22)                                                                                    \
    X(INVALID_ACCESS_KEY_ID, 23)                                                                                       \
    X(REQUEST_TIMEOUT, 24)                                                                                             \
    X(NETWORK_CONNECTION, 99)                                                                                          \
    X(UNKNOWN, 100)                                                                                                    \
    X(CLIENT_SIGNING_FAILURE, 101)

namespace Kiv
{
    namespace Client
    {
        // Scoped, so that UNKNOWN and the others can recur in a service's enumeration without
        // clashing. The fixed base type makes any std::int32_t value valid here, even one without
        // an enumerator: a service's 130 cast to CoreErrors stays 130 and casts back unchanged.
        enum class CoreErrors : std::int32_t
        {
            // A lower bound for service codes, not an error. A new shared entry needs an unused
            // code below it: 25 is free, while a second 24 would still compile and be
            // indistinguishable from REQUEST_TIMEOUT.
            SERVICE_EXTENSION_START_INDEX = 128,
// X(THROTTLING, 13) turns into "THROTTLING = 13,". Since each entry states its value, the order of
// the list has no effect on the numbers.
#define KIV_CORE_ERROR_ENUMERATOR(e, code) e = code,
            // The comma left after the last entry is legal in an enumerator list.
            KIV_CORE_ERRORS(KIV_CORE_ERROR_ENUMERATOR)
#undef KIV_CORE_ERROR_ENUMERATOR
        };
    }
}

#endif
