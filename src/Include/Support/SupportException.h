#ifndef KADRO_SUPPORT_SUPPORTEXCEPTION_H
#define KADRO_SUPPORT_SUPPORTEXCEPTION_H

#include "Support/ErrorException.h"
#include "Support/SupportError.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// An error of the support library's own kinds (component SUPPORT_ERROR).
        class SupportException : public ErrorException
        {
        public:
            explicit SupportException(SupportError const& in_error);
            SupportException(SupportError const& in_error, std::vector<LocalizableString> const& in_parameters);
        };

        class InvalidArgumentException : public ErrorException
        {
        public:
            explicit InvalidArgumentException(SupportError const& in_error);
            InvalidArgumentException(SupportError const& in_error, std::vector<LocalizableString> const& in_parameters);
        };

        class InvalidOperationException : public ErrorException
        {
        public:
            InvalidOperationException(SupportError const& in_error, std::vector<kadro_wstring> const& in_parameters);
            InvalidOperationException(SupportError const& in_error,
                                      std::vector<LocalizableString> const& in_parameters);
        };

        class InvalidTypeConversionException : public SupportException
        {
        public:
            InvalidTypeConversionException(SupportError const& in_error,
                                           std::vector<LocalizableString> const& in_parameters);
        };

        class BadTypeMetadataException : public SupportException
        {
        public:
            explicit BadTypeMetadataException(SupportError const& in_error);
            BadTypeMetadataException(SupportError const& in_error, std::vector<LocalizableString> const& in_parameters);
        };

        class BadPrecisionException : public BadTypeMetadataException
        {
        public:
            explicit BadPrecisionException(SupportError const& in_error);
            BadPrecisionException(SupportError const& in_error, std::vector<LocalizableString> const& in_parameters);
        };

        class BadScaleException : public BadTypeMetadataException
        {
        public:
            explicit BadScaleException(SupportError const& in_error);
        };
    }
}

#endif
