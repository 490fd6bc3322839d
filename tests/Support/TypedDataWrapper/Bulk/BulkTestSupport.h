#ifndef KADRO_TESTS_BULKTESTSUPPORT_H
#define KADRO_TESTS_BULKTESTSUPPORT_H

// Bulk conversion under test: a listener that records every posted result with the row its
// register showed, and a block of row elements and length cells laid out with strides wider
// than the elements, every gap filled with canary bytes, so a write outside any element shows.

#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/IBulkConversionListener.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace BulkTest
{
    using namespace Kadro::Support;

    constexpr unsigned char CANARY = 0xA5;
    constexpr unsigned char FILL = 0xEE;

    /// One posted result and the row it was posted for.
    struct Posted
    {
        unsigned long long m_row;
        ConversionState m_state;
        bool operator==(const Posted& in_other) const
        {
            return (m_row == in_other.m_row) && (m_state == in_other.m_state);
        }
    };

    class RecordingBulkListener : public IBulkConversionListener
    {
    public:
        explicit RecordingBulkListener(unsigned long long in_start = 1) : m_register(in_start) {}

        void Post(const ConversionResult& in_result) override
        {
            m_posted.push_back(Posted{m_register, in_result.GetConversionState()});
        }
        unsigned long long& GetRowNumberSource() const override { return m_register; }
        void RegisterRowNumberSource(unsigned long long& in_value) override { m_register = in_value; }
        void Reset() override { m_posted.clear(); }

        mutable unsigned long long m_register;
        std::vector<Posted> m_posted;
    };

    /// n elements of a given size at a wider stride, and n length cells at a stride wider than
    /// 8 bytes; everything outside the elements and cells starts as canary.
    class Block
    {
    public:
        static constexpr int64_t GAP = 8;
        static constexpr int64_t LENGTH_STRIDE = 8 + GAP;

        Block(size_t in_rows, int64_t in_elementSize) :
            m_rows(in_rows), m_elementSize(in_elementSize), m_stride(in_elementSize + GAP),
            m_data(GAP + in_rows * m_stride, CANARY), m_lengths(GAP + in_rows * LENGTH_STRIDE, CANARY)
        {
            for (size_t r = 0; r < in_rows; ++r)
            {
                std::memset(Element(r), FILL, static_cast<size_t>(in_elementSize));
                std::memset(Cell(r), FILL, 8);
            }
        }

        void* Buffer() { return Element(0); }
        int64_t* Lengths() { return reinterpret_cast<int64_t*>(Cell(0)); }
        int64_t Stride() const { return m_stride; }

        unsigned char* Element(size_t in_row) { return m_data.data() + GAP + in_row * m_stride; }
        unsigned char* Cell(size_t in_row) { return m_lengths.data() + GAP + in_row * LENGTH_STRIDE; }

        int64_t LengthOf(size_t in_row)
        {
            int64_t length;
            std::memcpy(&length, Cell(in_row), sizeof(length));
            return length;
        }

        /// The row's element up to where the untouched fill begins.
        std::vector<unsigned char> Written(size_t in_row)
        {
            const unsigned char* element = Element(in_row);
            size_t end = static_cast<size_t>(m_elementSize);
            while ((0 < end) && (FILL == element[end - 1]))
            {
                --end;
            }
            return std::vector<unsigned char>(element, element + end);
        }

        std::vector<unsigned char> All(size_t in_row)
        {
            return std::vector<unsigned char>(Element(in_row), Element(in_row) + m_elementSize);
        }

        /// Whether every byte outside the elements and the length cells is still canary.
        bool CanariesIntact() const
        {
            for (size_t i = 0; i < m_data.size(); ++i)
            {
                const bool inElement =
                    (GAP <= static_cast<int64_t>(i)) && ((static_cast<int64_t>(i) - GAP) % m_stride < m_elementSize);
                if (!inElement && (CANARY != m_data[i]))
                {
                    return false;
                }
            }
            for (size_t i = 0; i < m_lengths.size(); ++i)
            {
                const bool inCell =
                    (GAP <= static_cast<int64_t>(i)) && ((static_cast<int64_t>(i) - GAP) % LENGTH_STRIDE < 8);
                if (!inCell && (CANARY != m_lengths[i]))
                {
                    return false;
                }
            }
            return true;
        }

    private:
        [[maybe_unused]] size_t m_rows;
        int64_t m_elementSize;
        int64_t m_stride;
        std::vector<unsigned char> m_data;
        std::vector<unsigned char> m_lengths;
    };

    /// A pointer/length segment over the given rows.
    struct PairSegment
    {
        explicit PairSegment(std::vector<DataLengthColumn> in_rows) : m_rows(std::move(in_rows))
        {
            m_segment.m_kind = AbstractColumnSegment::DATA_LENGTH;
            m_segment.m_rowCount = m_rows.size();
            m_segment.m_columns = m_rows.data();
        }
        std::vector<DataLengthColumn> m_rows;
        DataLengthColumnSegment m_segment;
    };
}

#endif
