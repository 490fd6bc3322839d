#ifndef KADRO_SUPPORT_IWARNINGLISTENER_H
#define KADRO_SUPPORT_IWARNINGLISTENER_H

// Where every layer posts the errors and warnings of the ODBC handle being served. The ODBC
// layer's per-handle diagnostics implement it; converters, executors and results post to
// whichever listener they were given.

#include "Support/DiagState.h"
#include "Support/SQLState.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ErrorException;

        /// Row and column numbers are -1 when a diagnostic belongs to no row or column. In the
        /// keyed posts the integer is the message component id and the text the message key; in
        /// the pre-formatted posts the integer is the native error code and the text is final.
        class IWarningListener
        {
        public:
            virtual ~IWarningListener() {}

            virtual std::string const& GetLocale() const = 0;

            virtual void PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                   std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                   int32_t in_column) = 0;
            virtual void PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key, int64_t in_row,
                                   int32_t in_column) = 0;
            virtual void PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                   std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                   int32_t in_column) = 0;
            virtual void PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key, int64_t in_row,
                                   int32_t in_column) = 0;
            virtual void PostError(ErrorException& in_error) = 0;

            virtual void PostPreformattedError(DiagState in_state, int in_nativeError, kadro_wstring const& in_text,
                                               int64_t in_row, int32_t in_column) = 0;
            virtual void PostPreformattedError(SQLState in_state, int in_nativeError, kadro_wstring const& in_text,
                                               int64_t in_row, int32_t in_column) = 0;
            virtual void PostPreformattedWarning(DiagState in_state, int in_nativeError, kadro_wstring const& in_text,
                                                 int64_t in_row, int32_t in_column) = 0;
            virtual void PostPreformattedWarning(SQLState in_state, int in_nativeError, kadro_wstring const& in_text,
                                                 int64_t in_row, int32_t in_column) = 0;

            virtual void PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                     int64_t in_row, int32_t in_column) = 0;
            virtual void PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key, int64_t in_row,
                                     int32_t in_column) = 0;
            virtual void PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                     std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                     int32_t in_column) = 0;
            virtual void PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                     std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                     int32_t in_column) = 0;
            /// The exception's diagnostic, posted as a warning with the given state.
            virtual void PostWarning(ErrorException& in_error, DiagState in_state) = 0;
            virtual void PostWarning(ErrorException& in_error, SQLState in_state) = 0;

            virtual void SetLocale(std::string const& in_locale) = 0;
        };
    }
}

#endif
