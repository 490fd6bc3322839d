/*
 * Supplies what text filters share: a character data object for the row's value, accessors that
 * read it as text or as raw bytes, a conversion of filter text to bytes, and a guarded logging
 * routine. It also holds the bodies of the base filter class, which keeps the column tag. The
 * row's value has to be in the object from GetSqlData first; a filter then checks IsRowNull and
 * only after that reads the text or bytes.
 */
#include "DAZ/StringMetadataFilter.h"

#include "DAZ/DAZMetadataFilter.h"
#include "DAZ/IConnection.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/WideStringConverter.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>

#include <string>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        DAZMetadataFilter::DAZMetadataFilter(DAZOutputMetadataColumnTag in_tag) : m_tag(in_tag) {}

        DAZMetadataFilter::~DAZMetadataFilter() {}

        // Copying is left to the derived classes: VLMetadataFilter, for one, overrides this, and a
        // filter that does not will throw here when cloned.
        DAZMetadataFilter* DAZMetadataFilter::Clone() const
        {
            KDTHROWOPR_NAMED("DAZMetadataFilter::Clone");
        }

        StringMetadataFilter::StringMetadataFilter(IConnection* in_connection, DAZOutputMetadataColumnTag in_tag,
                                                   bool in_wide) :
            DAZMetadataFilter(in_tag),
            m_connection(in_connection), m_encoding(ENC_UTF_8)
        {
            KD_ASSERT(m_connection);
            m_metadata.Attach(m_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
                in_wide ? SQL_WVARCHAR : SQL_VARCHAR, false, TDW_BUFFER_OWNED));
            m_data.Attach(m_connection->GetSqlDataFactory()->CreateNewSqlData(m_metadata.Get()));
            // The UTF-8 from the initialiser list only fills the member until the metadata exists.
            // Rows are decoded with the encoding the metadata reports for the narrow or wide type
            // chosen above.
            m_encoding = m_metadata->GetEncoding();
        }

        StringMetadataFilter::~StringMetadataFilter() {}

        SqlData* StringMetadataFilter::GetSqlData()
        {
            return m_data.Get();
        }

        bool StringMetadataFilter::IsWide() const
        {
            return m_metadata->IsWideCharacterType();
        }

        bool StringMetadataFilter::IsRowNull() const
        {
            return m_data->IsNull();
        }

        // Decodes the buffer by its reported length and m_encoding. There is no null test here, so
        // callers look at IsRowNull first, as VLMetadataFilter::Filter does.
        kadro_wstring StringMetadataFilter::GetRowText() const
        {
            return kadro_wstring(static_cast<unsigned char const*>(m_data->GetBuffer()),
                                 static_cast<int>(m_data->GetLength()), m_encoding);
        }

        // The pointer is the data object's own buffer, not a copy, so use it together with
        // GetRowLength before the next row's value goes in.
        unsigned char const* StringMetadataFilter::GetRowBytes() const
        {
            return static_cast<unsigned char const*>(m_data->GetBuffer());
        }

        uint32_t StringMetadataFilter::GetRowLength() const
        {
            return m_data->GetLength();
        }

        std::vector<unsigned char> StringMetadataFilter::ConvertToEncoding(kadro_wstring const& in_text,
                                                                           EncodingType in_encoding)
        {
            // Null and empty text both give an empty vector, so a caller that must tell them apart
            // has to test the text itself.
            if (in_text.IsNull() || in_text.IsEmpty())
            {
                return std::vector<unsigned char>();
            }
            WideStringConverter* const platformConverter =
                (nullptr == Platform::s_platform) ? nullptr : Platform::s_platform->GetWStringConverter();
            // Before start-up (or after tear-down) a converter of our own does the same.
            WideStringConverter ownConverter;
            WideStringConverter& converter = (nullptr != platformConverter) ? *platformConverter : ownConverter;
            // The buffer is sized for the worst case, filled, and then cut to the length really
            // written. Truncation therefore counts as an internal error.
            std::vector<unsigned char> bytes(
                static_cast<size_t>(converter.GetUpperBoundLengthAsEncoding(in_text, in_encoding)));
            bool isTruncated = false;
            int const length = converter.ConvertFromWString(in_text, bytes.data(), static_cast<int>(bytes.size()),
                                                            in_encoding, isTruncated);
            KD_ASSERT(!isTruncated);
            bytes.resize(static_cast<size_t>(length));
            return bytes;
        }

        void StringMetadataFilter::LogStringValue(ILogger* in_log, char const* in_className,
                                                  kadro_wstring const& in_value) const
        {
            KD_ASSERT(in_log);
            try
            {
                KD_TRACE(4, "Entering function");
                if (in_log->GetLogLevel() >= LOG_TRACE)
                {
                    std::string const text =
                        in_value.IsNull() ? std::string("<NULL>") : in_value.GetAsAnsiString(ENC_UTF_8);
                    in_log->LogTrace("Kadro::DAZ", in_className, "LogFilter", "Filter string (in UTF-8) is %s",
                                     text.c_str());
                }
            }
            catch (...)
            {
                // A failure while building or writing the message goes to the log under the
                // derived class's name instead of reaching the caller.
                ErrorException::LogCurrentException(*in_log, "Kadro::DAZ", in_className, "LogFilter");
            }
        }
    }
}
