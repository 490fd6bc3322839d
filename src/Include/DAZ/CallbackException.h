/*
 * Gives misuse of the ODBC layer by a data store its own exception family, one type per kind of
 * mistake under a common base. A thrower passes a component and message key, mostly with the row
 * and column concerned, and the derived types hand these on to the base. Handlers can take the
 * whole family through the base or pick out one mistake, in which case the derived handler must
 * stand before the base's. Catch by reference, since catching by value cuts the object down to the
 * caught type.
 */
#ifndef KADRO_DAZ_CALLBACKEXCEPTION_H
#define KADRO_DAZ_CALLBACKEXCEPTION_H

// Thrown by the ODBC layer back into a data store implementation that calls it the wrong way
// (through its parameter descriptors, sources and status sets). All are HY000.

#include "Support/ErrorException.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        // There is no default constructor, so a type derived from this one has to settle a message
        // and a position before its own body runs.
        class CallbackException : public Support::ErrorException
        {
        public:
            CallbackException(int32_t in_componentId, Support::kadro_wstring const& in_key, int64_t in_rowNumber,
                              int32_t in_columnNumber);
            // For a caller that already holds a complete diagnostic, for example one with message
            // parameters, which the key form has no argument for.
            CallbackException(Support::LocalizableDiagnostic const& in_diagnostic, int64_t in_rowNumber,
                              int32_t in_columnNumber);
            // With override the compiler rejects the class if the base's destructor stops being
            // virtual, which deleting through a base pointer depends on.
            ~CallbackException() override;
        };

        class BadStateException : public CallbackException
        {
        public:
            BadStateException(int32_t in_componentId, Support::kadro_wstring const& in_key, int64_t in_rowNumber,
                              int32_t in_columnNumber);
            ~BadStateException() override;
        };

        // The one type here whose constructor takes no position. Both base constructors require a
        // row and a column, so the implementation has to choose the values it passes on.
        class NoDataInputParamException : public CallbackException
        {
        public:
            NoDataInputParamException(int32_t in_componentId, Support::kadro_wstring const& in_key);
            ~NoDataInputParamException() override;
        };

        class ReadFromOutputParamException : public CallbackException
        {
        public:
            // The row is 32 bits wide here and 64 in the base, as in the two write exceptions
            // below. It widens without loss on the way up, but a caller with a 64-bit row has to
            // keep it within 2147483647.
            ReadFromOutputParamException(int32_t in_componentId, Support::kadro_wstring const& in_key,
                                         int32_t in_rowNumber, int32_t in_columnNumber);
            ~ReadFromOutputParamException() override;
        };

        class WriteToDefaultParamException : public CallbackException
        {
        public:
            WriteToDefaultParamException(int32_t in_componentId, Support::kadro_wstring const& in_key,
                                         int32_t in_rowNumber, int32_t in_columnNumber);
            ~WriteToDefaultParamException() override;
        };

        class WriteToInputParamException : public CallbackException
        {
        public:
            WriteToInputParamException(int32_t in_componentId, Support::kadro_wstring const& in_key,
                                       int32_t in_rowNumber, int32_t in_columnNumber);
            ~WriteToInputParamException() override;
        };
    }
}

#endif
