/*
 * Defines a family of exceptions that share the state DIAG_GENERAL_ERROR and differ by type, so
 * that a handler can tell the causes apart by its catch clauses. CallbackException turns a
 * component id and message key into a LocalizableDiagnostic and hands it to ErrorException with a
 * row and column. The derived classes forward their arguments to it.
 */
#include "DAZ/CallbackException.h"

#include "Support/DiagState.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using Support::DIAG_GENERAL_ERROR;
        using Support::kadro_wstring;
        using Support::LocalizableDiagnostic;

        // The parameter list is empty, so the message behind in_key must not expect any. A message
        // with parameters goes through the other constructor.
        CallbackException::CallbackException(int32_t in_componentId, kadro_wstring const& in_key, int64_t in_rowNumber,
                                             int32_t in_columnNumber) :
            ErrorException(DIAG_GENERAL_ERROR,
                           LocalizableDiagnostic(in_componentId, in_key, std::vector<kadro_wstring>()), in_rowNumber,
                           in_columnNumber)
        {
        }

        // Takes a finished diagnostic as it is, but the state is still fixed to
        // DIAG_GENERAL_ERROR.
        CallbackException::CallbackException(LocalizableDiagnostic const& in_diagnostic, int64_t in_rowNumber,
                                             int32_t in_columnNumber) :
            ErrorException(DIAG_GENERAL_ERROR, in_diagnostic, in_rowNumber, in_columnNumber)
        {
        }

        CallbackException::~CallbackException() {}

        // A catch clause for this type must stand before one for CallbackException, or the base
        // clause takes it.
        BadStateException::BadStateException(int32_t in_componentId, kadro_wstring const& in_key, int64_t in_rowNumber,
                                             int32_t in_columnNumber) :
            CallbackException(in_componentId, in_key, in_rowNumber, in_columnNumber)
        {
        }

        BadStateException::~BadStateException() {}

        // Accepts no position, and passes -1 for both row and column.
        NoDataInputParamException::NoDataInputParamException(int32_t in_componentId, kadro_wstring const& in_key) :
            CallbackException(in_componentId, in_key, -1, -1)
        {
        }

        NoDataInputParamException::~NoDataInputParamException() {}

        // The row comes in as 32 bits and is widened to the base's int64_t. The conversion keeps
        // the sign, so -1 stays -1.
        ReadFromOutputParamException::ReadFromOutputParamException(int32_t in_componentId, kadro_wstring const& in_key,
                                                                   int32_t in_rowNumber, int32_t in_columnNumber) :
            CallbackException(in_componentId, in_key, static_cast<int64_t>(in_rowNumber), in_columnNumber)
        {
        }

        ReadFromOutputParamException::~ReadFromOutputParamException() {}

        WriteToDefaultParamException::WriteToDefaultParamException(int32_t in_componentId, kadro_wstring const& in_key,
                                                                   int32_t in_rowNumber, int32_t in_columnNumber) :
            CallbackException(in_componentId, in_key, static_cast<int64_t>(in_rowNumber), in_columnNumber)
        {
        }

        WriteToDefaultParamException::~WriteToDefaultParamException() {}

        WriteToInputParamException::WriteToInputParamException(int32_t in_componentId, kadro_wstring const& in_key,
                                                               int32_t in_rowNumber, int32_t in_columnNumber) :
            CallbackException(in_componentId, in_key, static_cast<int64_t>(in_rowNumber), in_columnNumber)
        {
        }

        WriteToInputParamException::~WriteToInputParamException() {}
    }
}
