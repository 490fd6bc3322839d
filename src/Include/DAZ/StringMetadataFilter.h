#ifndef KADRO_DAZ_STRINGMETADATAFILTER_H
#define KADRO_DAZ_STRINGMETADATAFILTER_H

#include "DAZ/DAZMetadataFilter.h"
#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class IConnection;

        /// A filter on a character column: its buffer is a (wide, when so asked) character value.
        /// A NULL row value fails every string filter whose own value is not null.
        class StringMetadataFilter : public DAZMetadataFilter
        {
        public:
            ~StringMetadataFilter() override;

            Support::SqlData* GetSqlData() override;

        protected:
            /// The connection is not owned and must not be null.
            StringMetadataFilter(IConnection* in_connection, DAZOutputMetadataColumnTag in_tag, bool in_wide);

            IConnection* GetConnection() const { return m_connection; }
            Support::EncodingType GetEncoding() const { return m_encoding; }
            /// Whether the buffer holds wide characters: what a clone is made with.
            bool IsWide() const;

            bool IsRowNull() const;
            /// The row's value decoded from the buffer's encoding.
            Support::kadro_wstring GetRowText() const;
            unsigned char const* GetRowBytes() const;
            uint32_t GetRowLength() const;

            /// The text's bytes in the encoding; nothing for the null string.
            static std::vector<unsigned char> ConvertToEncoding(Support::kadro_wstring const& in_text,
                                                                Support::EncodingType in_encoding);

            /// Logs "Filter string (in UTF-8) is %s" for the value.
            void LogStringValue(Support::ILogger* in_log, char const* in_className,
                                Support::kadro_wstring const& in_value) const;

        private:
            IConnection* m_connection;
            // Declared before the value, which refers to it.
            Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
            Support::AutoPtr<Support::SqlData> m_data;
            Support::EncodingType m_encoding;
        };
    }
}

#endif
