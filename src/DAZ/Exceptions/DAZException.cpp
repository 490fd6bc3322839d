/*
 * Builds exceptions from message keys, ready text or finished diagnostics, each with a diagnostic
 * state, a row and a column. DAZException constructors without a state argument use
 * DIAG_GENERAL_ERROR, and those that take a key fix the component to DAZ_ERROR. BadColumnException
 * and BadDefaultParamException build on DAZException, whereas InvalidCatalogException and
 * OperationCanceledException build directly on ErrorException, so a handler for DAZException does
 * not catch those two.
 */
#include "DAZ/DAZException.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::DIAG_28000;
        using Support::DIAG_3D000;
        using Support::DIAG_GENERAL_ERROR;
        using Support::DIAG_HY008;
        using Support::DiagState;
        using Support::kadro_wstring;
        using Support::LocalizableDiagnostic;

        namespace
        {
            // The parameter vector is empty, so the message behind the key must not expect any.
            LocalizableDiagnostic KeyOnly(int32_t in_componentId, kadro_wstring const& in_key)
            {
                return LocalizableDiagnostic(in_componentId, in_key, std::vector<kadro_wstring>());
            }
        }

        // The unnamed bool is never read; passing it selects this overload, which takes finished
        // text and a native error code instead of a key.
        DAZException::DAZException(bool, kadro_wstring const& in_text, int32_t in_nativeErrorCode, int64_t in_rowNumber,
                                   int32_t in_columnNumber) :
            ErrorException(DIAG_GENERAL_ERROR, LocalizableDiagnostic(in_text, in_nativeErrorCode), in_rowNumber,
                           in_columnNumber)
        {
        }

        DAZException::DAZException(kadro_wstring const& in_key, int64_t in_rowNumber, int32_t in_columnNumber) :
            ErrorException(DIAG_GENERAL_ERROR, KeyOnly(Support::DAZ_ERROR, in_key), in_rowNumber, in_columnNumber)
        {
        }

        // The form for a message with parameters. DAZEnvironment::GetProperty uses it to put the
        // number of the missing property, converted to text, into the message.
        DAZException::DAZException(DiagState in_state, kadro_wstring const& in_key,
                                   std::vector<kadro_wstring> const& in_parameters, int64_t in_rowNumber,
                                   int32_t in_columnNumber) :
            ErrorException(in_state, LocalizableDiagnostic(Support::DAZ_ERROR, in_key, in_parameters), in_rowNumber,
                           in_columnNumber)
        {
        }

        DAZException::DAZException(LocalizableDiagnostic const& in_diagnostic, int64_t in_rowNumber,
                                   int32_t in_columnNumber) :
            ErrorException(DIAG_GENERAL_ERROR, in_diagnostic, in_rowNumber, in_columnNumber)
        {
        }

        DAZException::DAZException(DiagState in_state, LocalizableDiagnostic const& in_diagnostic, int64_t in_rowNumber,
                                   int32_t in_columnNumber) :
            ErrorException(in_state, in_diagnostic, in_rowNumber, in_columnNumber)
        {
        }

        DAZException::~DAZException() {}

        // The state comes from the DAZException constructor called here, so it is
        // DIAG_GENERAL_ERROR and cannot be chosen.
        BadColumnException::BadColumnException(LocalizableDiagnostic const& in_diagnostic, int64_t in_rowNumber,
                                               int32_t in_columnNumber) :
            DAZException(in_diagnostic, in_rowNumber, in_columnNumber)
        {
        }

        BadColumnException::~BadColumnException() {}

        // The base constructor looks under DAZ_ERROR, so in_key has to be a key of that component.
        BadDefaultParamException::BadDefaultParamException(kadro_wstring const& in_key, int64_t in_rowNumber,
                                                           int32_t in_columnNumber) :
            DAZException(in_key, in_rowNumber, in_columnNumber)
        {
        }

        BadDefaultParamException::~BadDefaultParamException() {}

        // 3D000 is the SQLSTATE for an invalid catalog name. The component is the caller's choice,
        // so the message need not come from DAZ_ERROR.
        InvalidCatalogException::InvalidCatalogException(int32_t in_componentId, kadro_wstring const& in_key,
                                                         std::vector<kadro_wstring> const& in_parameters) :
            ErrorException(DIAG_3D000, LocalizableDiagnostic(in_componentId, in_key, in_parameters), -1, -1)
        {
        }

        InvalidCatalogException::~InvalidCatalogException() {}

        // HY008 is the ODBC SQLSTATE for a cancelled operation.
        OperationCanceledException::OperationCanceledException(int32_t in_componentId, kadro_wstring const& in_key) :
            ErrorException(DIAG_HY008, KeyOnly(in_componentId, in_key), -1, -1)
        {
        }

        OperationCanceledException::~OperationCanceledException() {}
    }
}
