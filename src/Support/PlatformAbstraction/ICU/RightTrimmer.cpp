/*
 * Trims trailing blanks from encoded text and returns a pointer and a byte length, leaving the
 * input unchanged. Where a space and a tab are each one code unit of fixed width, the trimmer
 * scans backwards and returns a shorter view of the caller's data. For other encodings it converts
 * to a wide string, trims that and converts back into a buffer of its own. The factory methods
 * choose between the two from the encoding, so callers must allow for a result that lives either
 * in their data or in the trimmer.
 */
#include "Support/RightTrimmer.h"

#include "Support/KadroAssert.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"
#include "Support/kadro_wstring.h"

#include <cstring>
#include <memory>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Space and tab as code units read from memory in the machine's (little-endian) order;
            // the big-endian instances hold the byte-swapped values.
            template <typename T, T SPACE, T TAB>
            class InplaceRightTrimmer : public RightTrimmer
            {
            public:
                std::pair<unsigned char const*, uint32_t> RightTrim(unsigned char const* in_data,
                                                                    unsigned int in_length) override
                {
                    // Lengths are bytes. Input shorter than one unit yields length 0, and an
                    // incomplete unit at the end is dropped by the division below.
                    unsigned int const width = sizeof(T);
                    if ((nullptr == in_data) || (in_length < width))
                    {
                        return std::make_pair(in_data, 0u);
                    }
                    unsigned int units = in_length / width;
                    // Four 2-byte units holding a, b, space and tab go from units = 4 to 2, giving
                    // 4 bytes. Text made up only of blanks ends at 0.
                    while (0 < units)
                    {
                        T value;
                        // Copied because in_data need not be aligned for T.
                        std::memcpy(&value, in_data + (units - 1) * width, width);
                        if ((SPACE != value) && (TAB != value))
                        {
                            break;
                        }
                        --units;
                    }
                    return std::make_pair(in_data, units * width);
                }
            };

            // Other encodings go through the wide string and back into a scratch buffer.
            class CopyingRightTrimmer : public RightTrimmer
            {
            public:
                CopyingRightTrimmer(IWStringConverter& in_converter, EncodingType in_encoding) :
                    m_converter(in_converter), m_work(), m_scratchSize(0), m_scratch(), m_encoding(in_encoding)
                {
                }

                // The result points into m_scratch and holds only until the next call, which
                // overwrites or replaces that buffer. As m_work is reused too, one trimmer must
                // not serve two calls at once.
                std::pair<unsigned char const*, uint32_t> RightTrim(unsigned char const* in_data,
                                                                    unsigned int in_length) override
                {
                    if ((nullptr == in_data) || (0 == in_length))
                    {
                        return std::make_pair(in_data, 0u);
                    }
                    KD_ASSERT(in_length <= static_cast<unsigned int>(INT32_MAX));
                    m_converter.ConvertToWString(in_data, static_cast<int>(in_length), m_encoding, m_work);
                    m_work.RTrim();
                    // The buffer only grows, so repeated calls of similar size do not allocate
                    // again. The size is recorded after the allocation, so a throwing new leaves
                    // both members consistent.
                    if (m_scratchSize < in_length)
                    {
                        m_scratch.reset(new unsigned char[in_length]);
                        m_scratchSize = in_length;
                    }
                    bool truncated = false;
                    // Offers the input length as capacity, on the premise that the trimmed text
                    // takes no more bytes than it came from. The assertion below checks this.
                    int written = m_converter.ConvertFromWString(m_work, m_scratch.get(), static_cast<int>(in_length),
                                                                 m_encoding, truncated);
                    KD_ASSERT(!truncated);
                    return std::make_pair(static_cast<unsigned char const*>(m_scratch.get()),
                                          static_cast<uint32_t>(written));
                }

            private:
                // Held by reference and not owned, so the converter must outlive the trimmer.
                IWStringConverter& m_converter;
                kadro_wstring m_work;
                unsigned int m_scratchSize;
                std::unique_ptr<unsigned char[]> m_scratch;
                EncodingType m_encoding;
            };

            bool IsSingleByteTrimmable(EncodingType in_encoding)
            {
                int const n = static_cast<int>(in_encoding);
                // Works on the raw values of EncodingType, with both ends of each range included.
                // Inserting or renumbering an enumerator shifts which encodings are trimmed byte
                // by byte, so these numbers must be kept in step with the enum.
                return (0 == n) || ((5 <= n) && (n <= 16)) || (20 == n) || ((29 <= n) && (n <= 31)) ||
                       ((33 <= n) && (n <= 36)) || (40 == n) || ((54 <= n) && (n <= 61)) || ((68 <= n) && (n <= 70)) ||
                       (82 == n) || (83 == n) || ((85 <= n) && (n <= 89));
            }

            /// Null when the encoding needs the copying trimmer.
            RightTrimmer* CreateInplaceRightTrimmer(EncodingType in_encoding)
            {
                if (IsSingleByteTrimmable(in_encoding))
                {
                    return new InplaceRightTrimmer<uint8_t, 0x20, 0x09>();
                }
                switch (in_encoding)
                {
                case ENC_UTF_16LE:
                    return new InplaceRightTrimmer<uint16_t, 0x0020, 0x0009>();
                case ENC_UTF_16BE:
                    // A big-endian space is the bytes 00 20, which a little-endian machine reads
                    // as 0x2000; swapping here spares a swap for each unit in the loop.
                    return new InplaceRightTrimmer<uint16_t, 0x2000, 0x0900>();
                case ENC_UTF_32LE:
                    return new InplaceRightTrimmer<uint32_t, 0x00000020u, 0x00000009u>();
                case ENC_UTF_32BE:
                    return new InplaceRightTrimmer<uint32_t, 0x20000000u, 0x09000000u>();
                default:
                    return nullptr;
                }
            }
        }

        AutoPtr<RightTrimmer> RightTrimmer::CreateRightTrimmer(EncodingType in_encoding)
        {
            AutoPtr<RightTrimmer> inPlace(CreateInplaceRightTrimmer(in_encoding));
            if (nullptr != inPlace.Get())
            {
                return inPlace;
            }
            // The platform is needed only from here on; encodings trimmed in place work without
            // it.
            KD_ASSERT(Platform::s_platform);
            return AutoPtr<RightTrimmer>(
                new CopyingRightTrimmer(*Platform::s_platform->GetWStringConverter(), in_encoding));
        }

        // in_converter is used only when the encoding needs the copying trimmer, and must then
        // live as long as the returned object.
        AutoPtr<RightTrimmer> RightTrimmer::CreateRightTrimmer(EncodingType in_encoding,
                                                               IWStringConverter& in_converter)
        {
            AutoPtr<RightTrimmer> inPlace(CreateInplaceRightTrimmer(in_encoding));
            if (nullptr != inPlace.Get())
            {
                return inPlace;
            }
            return AutoPtr<RightTrimmer>(new CopyingRightTrimmer(in_converter, in_encoding));
        }
    }
}
