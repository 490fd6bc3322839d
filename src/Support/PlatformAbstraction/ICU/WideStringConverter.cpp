/*
 * Converts whole strings between UTF-16 and byte buffers in a given encoding, and works out the
 * sizes needed. UTF-16LE is copied or counted directly; for other encodings the two conversion
 * methods try a built-in kdconv function where the input is small enough, and fall back to ICU.
 * ICU converters are borrowed from a pool per encoding through AutoPoolConverter, so error paths
 * must reset a converter before its scope ends. Two further helpers widen and narrow ASCII text by
 * code unit without a converter.
 */
#include "Support/WideStringConverter.h"

#include "ICUConverterErrors.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroCharsetConverters.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <climits>
#include <cstring>
#include <memory>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            const unsigned int NO_BUILT_IN = 7;

            // Byte counts beyond this would overflow the built-in size arithmetic (count * 16).
            const int MAX_BUILT_IN_BYTES = INT_MAX / 16;

            // Lends a pooled converter for one conversion and returns it when the scope ends.
            class AutoPoolConverter
            {
            public:
                // The encoding value is the index into in_pools, so it must be in range. If
                // opening a converter throws, the destructor does not run and the pool is
                // unchanged.
                AutoPoolConverter(EncodingType in_encoding, WideStringConverter::ConverterPool* in_pools) :
                    m_pool(in_pools[in_encoding]), m_converter(nullptr)
                {
                    m_converter = m_pool.Take();
                    if (nullptr == m_converter)
                    {
                        m_converter = OpenICUConverter(in_encoding);
                    }
                }

                ~AutoPoolConverter()
                {
                    if (nullptr != m_converter)
                    {
                        // The converter goes back as it is, so whoever left it in the middle of a
                        // character or in an error state must call ucnv_reset first.
                        m_pool.Return(m_converter);
                    }
                }

                // A copy would return the same converter twice, and two later conversions could
                // then share it.
                AutoPoolConverter(AutoPoolConverter const&) = delete;
                AutoPoolConverter& operator=(AutoPoolConverter const&) = delete;

                UConverter* Get() const { return m_converter; }

            private:
                WideStringConverter::ConverterPool& m_pool;
                UConverter* m_converter;
            };

            // Describes existing memory as a BUF without copying it. in_put is the count of bytes
            // already valid: the full size for a source, and 0 for a target, where put then ends
            // up as the number of bytes written.
            void MapBuffer(BUF& out_buf, void const* in_data, size_t in_size, size_t in_put)
            {
                out_buf.data = static_cast<unsigned char*>(const_cast<void*>(in_data));
                out_buf.size = in_size;
                out_buf.flags = BUF_MAPPED | BUF_BORROWED;
                out_buf.get = 0;
                out_buf.put = in_put;
            }

            int CheckedToInt(uint64_t in_value)
            {
                if (in_value > static_cast<uint64_t>(INT_MAX))
                {
                    // Both messages are for values too large for int. 2^31 turns negative when cut
                    // to 32 bits and gives the first; 2^32 becomes 0 and gives the second.
                    if (static_cast<int32_t>(static_cast<uint32_t>(in_value)) < 0)
                    {
                        KD_ABORT("%s", "due to being outside the maximum bound of the new type.");
                    }
                    KD_ABORT("%s", "due to being outside the bound of the new type.");
                }
                return static_cast<int>(in_value);
            }

            // The byte of a code unit that holds the character: the last for big-endian forms.
            size_t SignificantByte(EncodingType in_encoding, uint8_t in_codeUnitSize)
            {
                return ((ENC_UTF_16BE == in_encoding) || (ENC_UTF_32BE == in_encoding)) ? (in_codeUnitSize - 1u) : 0u;
            }
        }

        WideStringConverter::ConverterPool::ConverterPool() : m_converters(), m_lock() {}

        WideStringConverter::ConverterPool::~ConverterPool()
        {
            // Closes just the idle converters. One still on loan would later be returned to a
            // destroyed pool, so conversions must have ended by now.
            for (UConverter* converter : m_converters)
            {
                ucnv_close(converter);
            }
        }

        UConverter* WideStringConverter::ConverterPool::Take()
        {
            // The lock covers just the list. When the pool is empty, AutoPoolConverter opens a
            // converter outside the lock, so other callers do not wait for it. The converter
            // returned last is handed out first.
            CriticalSectionGuard guard(m_lock);
            if (m_converters.empty())
            {
                return nullptr;
            }
            UConverter* converter = m_converters.back();
            m_converters.pop_back();
            return converter;
        }

        void WideStringConverter::ConverterPool::Return(UConverter* in_converter)
        {
            CriticalSectionGuard guard(m_lock);
            m_converters.push_back(in_converter);
        }

        size_t WideStringConverter::ConverterPool::GetIdleCount() const
        {
            CriticalSectionGuard guard(m_lock);
            return m_converters.size();
        }

        WideStringConverter::WideStringConverter() {}

        WideStringConverter::~WideStringConverter() {}

        unsigned int WideStringConverter::GetBuiltInIndex(EncodingType in_encoding)
        {
            switch (in_encoding)
            {
            case ENC_UTF_8:
                return KDCONV_UTF8;
            case ENC_UTF_16LE:
                return KDCONV_UTF16LE;
            case ENC_UTF_16BE:
                return KDCONV_UTF16BE;
            case ENC_UTF_32LE:
                return KDCONV_UTF32LE;
            case ENC_UTF_32BE:
                return KDCONV_UTF32BE;
            case ENC_LATIN1:
                return KDCONV_LATIN1;
            case ENC_CP1252:
            case ENC_IBM_5348:
                return KDCONV_CP1252;
            default:
                return NO_BUILT_IN;
            }
        }

        size_t WideStringConverter::GetPooledConverterCount(EncodingType in_encoding) const
        {
            KD_ASSERT((0 <= static_cast<int>(in_encoding)) && (ENC_MAX >= in_encoding));
            // Converters on loan are not counted.
            return m_pools[in_encoding].GetIdleCount();
        }

        // Fills out_string from in_length bytes. A length of -3 means that the text ends with a
        // NUL and is measured first; other negative lengths fail the assertion. If the built-in
        // function fails, ICU converts the input again from its beginning.
        void WideStringConverter::ConvertToWString(unsigned char const* in_buffer, int in_length,
                                                   EncodingType in_encoding, kadro_wstring& out_string)
        {
            if (nullptr == in_buffer)
            {
                out_string.Clear();
                return;
            }
            if (-3 == in_length)
            {
                in_length = CheckedToInt(static_cast<uint64_t>(GetNulTerminatedStringLength(in_buffer, in_encoding)));
            }
            int const length = in_length;
            KD_ASSERT(length >= 0);
            if (0 == in_length)
            {
                out_string = kadro_wstring("", 0);
                return;
            }

            if (ENC_UTF_16LE == in_encoding)
            {
                // GetWritableBuffer and ReleaseWritableBuffer are given byte counts in this
                // method, not char16_t counts.
                char16_t* storage = out_string.GetWritableBuffer(in_length);
                std::memcpy(storage, in_buffer, static_cast<size_t>(in_length));
                out_string.ReleaseWritableBuffer(in_length);
                return;
            }

            unsigned int index = GetBuiltInIndex(in_encoding);
            kdconv_fn builtIn = kdconv_proc(index, KDCONV_UTF16LE);
            if ((nullptr != builtIn) && (in_length <= MAX_BUILT_IN_BYTES))
            {
                int size = kdconv_size(index, KDCONV_UTF16LE, in_length);
                char16_t* storage = out_string.GetWritableBuffer(size);
                BUF source;
                BUF target;
                MapBuffer(source, in_buffer, static_cast<size_t>(in_length), static_cast<size_t>(in_length));
                MapBuffer(target, storage, static_cast<size_t>(size), 0);
                if (KDCONV_OK == builtIn(&source, &target, KDCONV_FINAL))
                {
                    out_string.ReleaseWritableBuffer(static_cast<int>(target.put));
                    return;
                }
                out_string.ReleaseWritableBuffer(0);
            }

            AutoPoolConverter converter(in_encoding, m_pools);
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::UnicodeString> result(
                new icu::UnicodeString(reinterpret_cast<char const*>(in_buffer), in_length, converter.Get(), status));
            if (U_ZERO_ERROR != status)
            {
                result.reset();
                // The converter goes back to the pool while the throw below unwinds this scope, so
                // it has to be reset before that.
                ucnv_reset(converter.Get());
                ThrowICUConvError(status);
            }
            // release gives up the unique_ptr's hold, so the string object is not deleted when
            // this scope ends.
            out_string.SetImpl(result.release());
        }

        int WideStringConverter::GetUpperBoundLengthAsEncoding(kadro_wstring const& in_string, EncodingType in_encoding)
        {
            return GetUpperBoundLengthAsEncoding(in_string.GetConstBuffer(),
                                                 static_cast<unsigned int>(in_string.GetLength()), in_encoding);
        }

        // Gives a buffer size for the encoded text without converting it, where a built-in factor
        // exists. For encodings outside that table it runs ICU over the text to get the exact
        // length, which costs more.
        int WideStringConverter::GetUpperBoundLengthAsEncoding(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                                               EncodingType in_encoding)
        {
            if (nullptr == in_utf16)
            {
                return 0;
            }
            if (ENC_UTF_16LE == in_encoding)
            {
                return CheckedToInt(2ull * in_lengthInCodeUnits);
            }
            unsigned int index = GetBuiltInIndex(in_encoding);
            if (NO_BUILT_IN == index)
            {
                return GetLengthAsEncoding(in_utf16, in_lengthInCodeUnits, in_encoding);
            }
            // kdconv_size of 4 bytes is the factor itself; the product is done in 64 bits so long
            // strings cannot overflow it.
            uint64_t factor = static_cast<uint64_t>(kdconv_size(KDCONV_UTF16LE, index, 4));
            // Adding 3 rounds the division up. With a factor of 6, 3 code units are 6 bytes and
            // give (36 + 3) / 4 = 9; with a factor of 3 they give (18 + 3) / 4 = 5, not 4.
            return CheckedToInt((2ull * in_lengthInCodeUnits * factor + 3) / 4);
        }

        int WideStringConverter::GetLengthAsEncoding(kadro_wstring const& in_string, EncodingType in_encoding)
        {
            return GetLengthAsEncoding(in_string.GetConstBuffer(), static_cast<unsigned int>(in_string.GetLength()),
                                       in_encoding);
        }

        int WideStringConverter::GetLengthAsEncoding(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                                     EncodingType in_encoding)
        {
            if (nullptr == in_utf16)
            {
                return 0;
            }
            if (ENC_UTF_16LE == in_encoding)
            {
                return CheckedToInt(2ull * in_lengthInCodeUnits);
            }
            AutoPoolConverter converter(in_encoding, m_pools);
            UErrorCode status = U_ZERO_ERROR;
            // With no buffer and capacity 0, ICU counts the bytes needed and reports
            // U_BUFFER_OVERFLOW_ERROR. That is expected here, so the status leads to a reset for
            // the pool and not to a throw.
            int32_t length = ucnv_fromUChars(converter.Get(), nullptr, 0, static_cast<UChar const*>(in_utf16),
                                             static_cast<int32_t>(in_lengthInCodeUnits), &status);
            if (U_ZERO_ERROR != status)
            {
                ucnv_reset(converter.Get());
            }
            return length;
        }

        int WideStringConverter::ConvertFromWString(kadro_wstring const& in_string, unsigned char* in_buffer,
                                                    int in_bufferLength, EncodingType in_encoding, bool& out_truncated)
        {
            return ConvertFromWString(in_string.GetConstBuffer(), static_cast<unsigned int>(in_string.GetLength()),
                                      in_buffer, in_bufferLength, in_encoding, out_truncated);
        }

        // Writes the text into in_buffer and returns a byte count that includes no terminator.
        // in_buffer must not be null even for a null string, as the assertions come first.
        // out_truncated tells whether the text was cut.
        int WideStringConverter::ConvertFromWString(void const* in_utf16, unsigned int in_lengthInCodeUnits,
                                                    unsigned char* in_buffer, int in_bufferLength,
                                                    EncodingType in_encoding, bool& out_truncated)
        {
            KD_ASSERT(in_bufferLength >= 0);
            KD_ASSERT(in_buffer);
            if (nullptr == in_utf16)
            {
                out_truncated = false;
                return 0;
            }
            uint64_t inputBytes = 2ull * in_lengthInCodeUnits;

            if (ENC_UTF_16LE == in_encoding)
            {
                uint64_t count = (inputBytes < static_cast<uint64_t>(in_bufferLength))
                                     ? inputBytes
                                     : static_cast<uint64_t>(in_bufferLength);
                // Keep whole UTF-16 units: 6 input bytes into a 5-byte buffer give 5, then 4, and
                // out_truncated is set.
                count &= ~static_cast<uint64_t>(1);
                out_truncated = (count < inputBytes);
                KD_ASSERT(count <= static_cast<uint64_t>(in_bufferLength));
                std::memcpy(in_buffer, in_utf16, static_cast<size_t>(count));
                return static_cast<int>(count);
            }

            unsigned int index = GetBuiltInIndex(in_encoding);
            kdconv_fn builtIn = kdconv_proc(KDCONV_UTF16LE, index);
            // The built-in function is used when the buffer can hold the size that kdconv_size
            // gives for this input, so this path has no truncation to handle. A smaller buffer
            // goes to ICU even if the actual text would fit.
            if ((nullptr != builtIn) && (inputBytes <= static_cast<uint64_t>(MAX_BUILT_IN_BYTES)) &&
                (in_bufferLength >= kdconv_size(KDCONV_UTF16LE, index, static_cast<int>(inputBytes))))
            {
                BUF source;
                BUF target;
                MapBuffer(source, in_utf16, static_cast<size_t>(inputBytes), static_cast<size_t>(inputBytes));
                MapBuffer(target, in_buffer, static_cast<size_t>(in_bufferLength), 0);
                if (KDCONV_OK == builtIn(&source, &target, KDCONV_FINAL))
                {
                    out_truncated = false;
                    return static_cast<int>(target.put);
                }
            }

            AutoPoolConverter converter(in_encoding, m_pools);
            UErrorCode status = U_ZERO_ERROR;
            // On overflow ICU returns the length the whole text needs, not the number of bytes
            // written, so the result can be larger than in_bufferLength when out_truncated is set.
            int32_t length = ucnv_fromUChars(converter.Get(), reinterpret_cast<char*>(in_buffer), in_bufferLength,
                                             static_cast<UChar const*>(in_utf16),
                                             static_cast<int32_t>(in_lengthInCodeUnits), &status);
            switch (status)
            {
            case U_ZERO_ERROR:
                out_truncated = false;
                break;
            // The text fills the buffer exactly and leaves no room for ICU's own NUL, so nothing
            // is lost.
            case U_STRING_NOT_TERMINATED_WARNING:
                ucnv_reset(converter.Get());
                out_truncated = false;
                break;
            case U_BUFFER_OVERFLOW_ERROR:
                ucnv_reset(converter.Get());
                out_truncated = true;
                break;
            default:
                ucnv_reset(converter.Get());
                ThrowICUConvError(status);
            }
            return length;
        }

        int64_t WideStringConverter::GetNulTerminatedStringLength(void const* in_buffer, EncodingType in_encoding)
        {
            return EncodingInfo::GetNullTerminatedStringLength(in_buffer, in_encoding);
        }

        // Widens one byte per character into code units of in_encoding. "AB" in UTF-16BE with a
        // terminator needs 2 * 2 + 2 = 6 bytes and gives 00 41 00 42 00 00. A negative length
        // returns true and leaves out_buffer as it was.
        bool WideStringConverter::ConvertFromASCIIString(char const* in_ascii, int in_length, void* out_buffer,
                                                         int in_bufferLength, EncodingType in_encoding, bool in_addNul)
        {
            if (in_length < 0)
            {
                return true;
            }
            uint8_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            KD_ASSERT(0 < unit);
            size_t offset = SignificantByte(in_encoding, unit);
            // Computed in 64 bits because the product with a 4-byte unit can exceed int.
            int64_t needed = static_cast<int64_t>(in_length) * unit + (in_addNul ? unit : 0);
            unsigned char* out = static_cast<unsigned char*>(out_buffer);
            if (in_bufferLength < needed)
            {
                if (in_bufferLength > 0)
                {
                    // A buffer that is too small is zeroed, so it holds no partial text.
                    std::memset(out, 0, static_cast<size_t>(in_bufferLength));
                }
                return false;
            }
            std::memset(out, 0, static_cast<size_t>(needed));
            for (int i = 0; i < in_length; ++i)
            {
                out[static_cast<size_t>(i) * unit + offset] = static_cast<unsigned char>(in_ascii[i]);
            }
            return true;
        }

        // Keeps the significant byte of each code unit and adds a NUL. The result is false when
        // another byte of a unit is not zero, though the output is still written to its end: 20AC
        // in UTF-16LE is AC 20, so AC is stored and fits becomes false.
        bool WideStringConverter::ConvertToASCIIString(void const* in_buffer, int in_lengthInBytes,
                                                       EncodingType in_encoding, char* out_ascii,
                                                       int in_asciiBufferLength)
        {
            if (in_lengthInBytes < 0)
            {
                return true;
            }
            uint8_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            KD_ASSERT(0 < unit);
            size_t offset = SignificantByte(in_encoding, unit);
            // A trailing part of a unit is dropped: 5 bytes of UTF-16 give 2 units.
            int units = in_lengthInBytes / unit;
            // One place is kept for the NUL, so 4 units need a buffer of at least 5; otherwise
            // out_ascii is not touched.
            if (units >= in_asciiBufferLength)
            {
                return false;
            }
            unsigned char const* in = static_cast<unsigned char const*>(in_buffer);
            bool fits = true;
            for (int i = 0; i < units; ++i)
            {
                unsigned char const* codeUnit = in + static_cast<size_t>(i) * unit;
                for (size_t b = 0; b < unit; ++b)
                {
                    if ((b != offset) && (0 != codeUnit[b]))
                    {
                        fits = false;
                    }
                }
                out_ascii[i] = static_cast<char>(codeUnit[offset]);
            }
            out_ascii[units] = '\0';
            return fits;
        }
    }
}
