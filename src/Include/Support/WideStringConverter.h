#ifndef KADRO_SUPPORT_WIDESTRINGCONVERTER_H
#define KADRO_SUPPORT_WIDESTRINGCONVERTER_H

#include "Support/CriticalSection.h"
#include "Support/IWStringConverter.h"

#include <vector>

struct UConverter;

namespace Kadro
{
    namespace Support
    {
        /// The process's converter between byte text and kadro_wstring. UTF-16LE is copied, the
        /// built-in converters serve UTF-8, latin1, cp1252 and ibm-5348, ICU the rest through
        /// per-encoding pools of idle converters. Any number of threads may convert at once.
        class WideStringConverter : public IWStringConverter
        {
        public:
            /// Idle ICU converters of one encoding; the most recently returned is lent first.
            class ConverterPool
            {
            public:
                ConverterPool();
                ~ConverterPool();

                ConverterPool(ConverterPool const&) = delete;
                ConverterPool& operator=(ConverterPool const&) = delete;

                /// Null when the pool is empty.
                UConverter* Take();
                void Return(UConverter* in_converter);
                size_t GetIdleCount() const;

            private:
                std::vector<UConverter*> m_converters;
                CriticalSection m_lock;
            };

            WideStringConverter();
            ~WideStringConverter() override;

            WideStringConverter(WideStringConverter const&) = delete;
            WideStringConverter& operator=(WideStringConverter const&) = delete;

            void ConvertToWString(unsigned char const* in_buffer, int in_length, EncodingType in_encoding,
                                  kadro_wstring& out_string) override;
            int GetUpperBoundLengthAsEncoding(kadro_wstring const& in_string, EncodingType in_encoding) override;
            int GetUpperBoundLengthAsEncoding(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                              EncodingType in_encoding) override;
            int GetLengthAsEncoding(kadro_wstring const& in_string, EncodingType in_encoding) override;
            int GetLengthAsEncoding(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                    EncodingType in_encoding) override;
            int ConvertFromWString(kadro_wstring const& in_string, unsigned char* in_buffer, int in_bufferLength,
                                   EncodingType in_encoding, bool& out_truncated) override;
            int ConvertFromWString(void const* in_utf16, unsigned int in_lengthInCodeUnits, unsigned char* in_buffer,
                                   int in_bufferLength, EncodingType in_encoding, bool& out_truncated) override;
            int64_t GetNulTerminatedStringLength(void const* in_buffer, EncodingType in_encoding) override;
            bool ConvertFromASCIIString(char const* in_ascii, int in_length, void* out_buffer, int in_bufferLength,
                                        EncodingType in_encoding, bool in_addNul) override;
            bool ConvertToASCIIString(void const* in_buffer, int in_lengthInBytes, EncodingType in_encoding,
                                      char* out_ascii, int in_asciiBufferLength) override;

            /// Idle converters in an encoding's pool (for diagnostics and tests).
            size_t GetPooledConverterCount(EncodingType in_encoding) const;

            /// The built-in converter index of an encoding; 7 when it has none.
            static unsigned int GetBuiltInIndex(EncodingType in_encoding);

        private:
            ConverterPool m_pools[ENC_MAX + 1];
        };
    }
}

#endif
