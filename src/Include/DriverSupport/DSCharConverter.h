#ifndef KADRO_DRIVERSUPPORT_DSCHARCONVERTER_H
#define KADRO_DRIVERSUPPORT_DSCHARCONVERTER_H

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/IValueConverter.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class WideStringConverter;
    }

    namespace DriverSupport
    {
        class DSCharBaseDataType;

        /// Moves the text of a character-carried value to and from a 1-byte character buffer of
        /// the application without parsing or printing it. Nothing is written past the buffer's
        /// length; a cut text is terminated and reported as truncated with its full length.
        class DSCharConverter : public Support::ISqlToCConverter, public Support::ICToSqlConverter
        {
        public:
            explicit DSCharConverter(int64_t in_bufferLength);
            ~DSCharConverter() override;

            /// The value's text into the buffer, NUL-terminated.
            Support::AutoPtr<Support::ConversionResult> Convert(Support::SqlData& in_source,
                                                                Support::SqlCData& io_target) override;

            /// The application's text attached to the value, not copied: the buffer must outlive
            /// the value's use of it.
            Support::AutoPtr<Support::ConversionResult> Convert(Support::SqlCData& in_source,
                                                                Support::SqlData& io_target) override;

        private:
            int64_t m_bufferLength;
        };

        /// The same for wide character buffers: the value's text (ASCII) widened to the
        /// application's wide encoding, and wide text narrowed into an owned copy.
        class DSWCharConverter : public Support::ISqlToCConverter, public Support::ICToSqlConverter
        {
        public:
            DSWCharConverter(int64_t in_bufferLength, Support::EncodingType in_encoding);
            ~DSWCharConverter() override;

            Support::AutoPtr<Support::ConversionResult> Convert(Support::SqlData& in_source,
                                                                Support::SqlCData& io_target) override;

            /// Wide text that does not narrow to single bytes gives numeric value out of range
            /// (invalid value) and leaves the value's text as it was.
            Support::AutoPtr<Support::ConversionResult> Convert(Support::SqlCData& in_source,
                                                                Support::SqlData& io_target) override;

        private:
            Support::WideStringConverter* m_converter;
            int64_t m_bufferLength;
            Support::EncodingType m_encoding;
            uint8_t m_codeUnitSize;
        };

        /// The character-carried value behind a SQL value, its text brought up to date with the
        /// binary value when that was handed out. Anything else is an internal error.
        DSCharBaseDataType& DSCurrentCharValue(Support::SqlData& io_value);
    }
}

#endif
