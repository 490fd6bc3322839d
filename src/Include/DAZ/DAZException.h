#ifndef KADRO_DAZ_DAZEXCEPTION_H
#define KADRO_DAZ_DAZEXCEPTION_H

// The data store interface's exceptions. They differ only in the DiagState they set and the
// arguments they take, so that a catcher can tell the kind of failure by its class.

#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The native error code of a message that has none.
        constexpr int32_t DAZ_INVALID_ERRORCODE = -1;

        class DAZException : public Support::ErrorException
        {
        public:
            /// Finished text with a native error code; the flag has no effect.
            DAZException(bool in_preformatted, Support::kadro_wstring const& in_text, int32_t in_nativeErrorCode,
                         int64_t in_rowNumber = -1, int32_t in_columnNumber = -1);
            /// Component DAZ_ERROR, the key, no parameters; HY000.
            explicit DAZException(Support::kadro_wstring const& in_key, int64_t in_rowNumber = -1,
                                  int32_t in_columnNumber = -1);
            /// Component DAZ_ERROR, the key and its parameters, with the given state.
            DAZException(Support::DiagState in_state, Support::kadro_wstring const& in_key,
                         std::vector<Support::kadro_wstring> const& in_parameters, int64_t in_rowNumber = -1,
                         int32_t in_columnNumber = -1);
            explicit DAZException(Support::LocalizableDiagnostic const& in_diagnostic, int64_t in_rowNumber = -1,
                                  int32_t in_columnNumber = -1);
            DAZException(Support::DiagState in_state, Support::LocalizableDiagnostic const& in_diagnostic,
                         int64_t in_rowNumber = -1, int32_t in_columnNumber = -1);
            ~DAZException() override;
        };

        /// A column position or name that a column list does not have.
        class BadColumnException : public DAZException
        {
        public:
            explicit BadColumnException(Support::LocalizableDiagnostic const& in_diagnostic, int64_t in_rowNumber = -1,
                                        int32_t in_columnNumber = -1);
            ~BadColumnException() override;
        };

        /// A parameter whose value is the default reached the driver.
        class BadDefaultParamException : public DAZException
        {
        public:
            explicit BadDefaultParamException(Support::kadro_wstring const& in_key, int64_t in_rowNumber = -1,
                                              int32_t in_columnNumber = -1);
            ~BadDefaultParamException() override;
        };

        /// 3D000, whatever the component.
        class InvalidCatalogException : public Support::ErrorException
        {
        public:
            InvalidCatalogException(int32_t in_componentId, Support::kadro_wstring const& in_key,
                                    std::vector<Support::kadro_wstring> const& in_parameters);
            ~InvalidCatalogException() override;
        };

        /// HY008.
        class OperationCanceledException : public Support::ErrorException
        {
        public:
            OperationCanceledException(int32_t in_componentId, Support::kadro_wstring const& in_key);
            ~OperationCanceledException() override;
        };
    }
}

#endif
