#ifndef KADRO_SUPPORT_PRODUCTEXCEPTION_H
#define KADRO_SUPPORT_PRODUCTEXCEPTION_H

#include "Support/ErrorException.h"

namespace Kadro
{
    namespace Support
    {
        /// A general error (HY000) of a message key or a ready diagnostic; row and column unknown.
        class ProductException : public ErrorException
        {
        public:
            explicit ProductException(kadro_wstring const& in_key);
            explicit ProductException(LocalizableDiagnostic const& in_diagnostic);
        };

        class StartupInitException : public ProductException
        {
        public:
            explicit StartupInitException(kadro_wstring const& in_key);
        };

        class NumberConversionException : public ProductException
        {
        public:
            explicit NumberConversionException(kadro_wstring const& in_key);
            explicit NumberConversionException(LocalizableDiagnostic const& in_diagnostic);
        };

        class NumberConversionInvalidDataException : public NumberConversionException
        {
        public:
            explicit NumberConversionInvalidDataException(kadro_wstring const& in_key);
            explicit NumberConversionInvalidDataException(LocalizableDiagnostic const& in_diagnostic);
        };

        class NumberConversionOutOfRangeException : public NumberConversionException
        {
        public:
            explicit NumberConversionOutOfRangeException(LocalizableDiagnostic const& in_diagnostic);
        };
    }
}

#endif
