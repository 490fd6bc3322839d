/*
 * Turns a SupportError into the exception types that are thrown. The constructors hand the state,
 * row and column to ErrorException, and the message key as a LocalizableDiagnostic under
 * SUPPORT_ERROR. InvalidArgumentException and InvalidOperationException build on ErrorException
 * directly, while the conversion and metadata exceptions pass through SupportException, which
 * decides what a handler catches.
 */
#include "Support/SupportException.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // The named vector type settles which LocalizableDiagnostic constructor is meant. That
            // class accepts vectors of kadro_wstring and of LocalizableString, so a bare {} would
            // not choose between them.
            std::vector<kadro_wstring> NoParameters()
            {
                return std::vector<kadro_wstring>();
            }

            // The parameters are passed on unchecked; their number and order have to suit the
            // message behind the key.
            LocalizableDiagnostic SupportDiagnostic(SupportError const& in_error,
                                                    std::vector<LocalizableString> const& in_parameters)
            {
                return LocalizableDiagnostic(SUPPORT_ERROR, in_error.GetMsgKey(), in_parameters);
            }

            LocalizableDiagnostic SupportDiagnostic(SupportError const& in_error)
            {
                return LocalizableDiagnostic(SUPPORT_ERROR, in_error.GetMsgKey(), NoParameters());
            }
        }

        SupportException::SupportException(SupportError const& in_error) :
            ErrorException(in_error.GetDiagState(), SupportDiagnostic(in_error), in_error.GetRowNumber(),
                           in_error.GetColNumber())
        {
        }

        SupportException::SupportException(SupportError const& in_error,
                                           std::vector<LocalizableString> const& in_parameters) :
            ErrorException(in_error.GetDiagState(), SupportDiagnostic(in_error, in_parameters), in_error.GetRowNumber(),
                           in_error.GetColNumber())
        {
        }

        // Not a SupportException, so a handler for that type does not catch it; catch this type or
        // ErrorException.
        InvalidArgumentException::InvalidArgumentException(SupportError const& in_error) :
            ErrorException(in_error.GetDiagState(), SupportDiagnostic(in_error), in_error.GetRowNumber(),
                           in_error.GetColNumber())
        {
        }

        InvalidArgumentException::InvalidArgumentException(SupportError const& in_error,
                                                           std::vector<LocalizableString> const& in_parameters) :
            ErrorException(in_error.GetDiagState(), SupportDiagnostic(in_error, in_parameters), in_error.GetRowNumber(),
                           in_error.GetColNumber())
        {
        }

        // Plain strings go straight into LocalizableDiagnostic, because the helper above takes
        // only LocalizableString parameters.
        InvalidOperationException::InvalidOperationException(SupportError const& in_error,
                                                             std::vector<kadro_wstring> const& in_parameters) :
            ErrorException(in_error.GetDiagState(),
                           LocalizableDiagnostic(SUPPORT_ERROR, in_error.GetMsgKey(), in_parameters),
                           in_error.GetRowNumber(), in_error.GetColNumber())
        {
        }

        InvalidOperationException::InvalidOperationException(SupportError const& in_error,
                                                             std::vector<LocalizableString> const& in_parameters) :
            ErrorException(in_error.GetDiagState(), SupportDiagnostic(in_error, in_parameters), in_error.GetRowNumber(),
                           in_error.GetColNumber())
        {
        }

        // Adds no data of its own: the type alone lets a handler tell a failed conversion from
        // other support errors.
        InvalidTypeConversionException::InvalidTypeConversionException(
            SupportError const& in_error, std::vector<LocalizableString> const& in_parameters) :
            SupportException(in_error, in_parameters)
        {
        }

        BadTypeMetadataException::BadTypeMetadataException(SupportError const& in_error) : SupportException(in_error) {}

        BadTypeMetadataException::BadTypeMetadataException(SupportError const& in_error,
                                                           std::vector<LocalizableString> const& in_parameters) :
            SupportException(in_error, in_parameters)
        {
        }

        // Precision errors are also metadata errors and support errors, so a handler for
        // BadPrecisionException has to stand before one for either base.
        BadPrecisionException::BadPrecisionException(SupportError const& in_error) : BadTypeMetadataException(in_error)
        {
        }

        BadPrecisionException::BadPrecisionException(SupportError const& in_error,
                                                     std::vector<LocalizableString> const& in_parameters) :
            BadTypeMetadataException(in_error, in_parameters)
        {
        }

        // Takes no message parameters, so it suits kinds whose message needs none.
        BadScaleException::BadScaleException(SupportError const& in_error) : BadTypeMetadataException(in_error) {}
    }
}
