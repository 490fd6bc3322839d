#ifndef KADRO_TESTS_ODBC_QUERYEXECUTION_QUERYEXECUTIONTESTSUPPORT_H
#define KADRO_TESTS_ODBC_QUERYEXECUTION_QUERYEXECUTIONTESTSUPPORT_H

// In-memory sources for the output converters: a value delivered piece by piece as a result
// set delivers it, with the retrievals recorded.

#include "QueryExecution/OutputDataSourceAdaptor.h"

#include "Support/TypedDataWrapper/SqlData.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QueryExecutionTest
{
    /// The text in UTF-16 (host byte order), a character beyond U+FFFF as its surrogate pair.
    inline std::u16string Utf16Of(std::u32string const& in_text)
    {
        std::u16string out;
        for (char32_t c : in_text)
        {
            if (c > 0xFFFF)
            {
                out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
            else
            {
                out.push_back(static_cast<char16_t>(c));
            }
        }
        return out;
    }

    /// A value object over a byte vector, as a result set fills one.
    class BytesData : public Kadro::Support::SqlData
    {
    public:
        explicit BytesData(Kadro::Support::SqlTypeMetadata* in_metadata = nullptr) : SqlData(in_metadata, 0) {}

        void* GetBuffer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }

        void Fill(char const* in_bytes, size_t in_count)
        {
            m_bytes.assign(in_bytes, in_bytes + in_count);
            m_length = static_cast<uint32_t>(in_count);
        }

    private:
        std::vector<unsigned char> m_bytes;
    };

    /// A value (or NULL) delivered like IResult::RetrieveData: at most maxSize bytes from offset,
    /// -1 for all the rest. Optional faults: NULL after the first piece, or empty pieces that
    /// claim more data.
    /// Built before the adaptor base, which takes the value's address.
    struct MemoryValue
    {
        BytesData m_value;
    };

    class MemoryAdaptor : private MemoryValue, public Kadro::ODBC::OutputDataSourceAdaptor
    {
    public:
        explicit MemoryAdaptor(std::optional<std::string> in_value, uint16_t in_column = 1) :
            OutputDataSourceAdaptor(&m_value, in_column), m_source(std::move(in_value))
        {
        }

        Kadro::Support::SqlData* GetData(int64_t in_offset, int64_t in_maxSize) override
        {
            requests.emplace_back(in_offset, in_maxSize);
            m_value.SetNull(false);
            if (!m_source || (nullAfterFirst && (in_offset > 0)))
            {
                m_value.SetNull(true);
                m_value.Fill("", 0);
                m_hasMoreData = false;
                return &m_value;
            }
            const int64_t size = static_cast<int64_t>(m_source->size());
            const int64_t start = std::min(in_offset, size);
            int64_t count = (in_maxSize < 0) ? (size - start) : std::min(in_maxSize, size - start);
            if (emptyPieces)
            {
                count = 0;
            }
            m_value.Fill(m_source->data() + start, static_cast<size_t>(count));
            m_hasMoreData = emptyPieces || (start + count < size);
            return &m_value;
        }

        void ResetSqlData(Kadro::Support::SqlData*) override {}

        std::vector<std::pair<int64_t, int64_t>> requests;
        bool nullAfterFirst = false;
        bool emptyPieces = false;

    private:
        std::optional<std::string> m_source;
    };
}

#endif
