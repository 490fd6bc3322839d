#ifndef KADRO_TESTS_DAZ_BULKEQUIVALENCE_H
#define KADRO_TESTS_DAZ_BULKEQUIVALENCE_H

// A bulk converter against the single-value converter of the same pair: the same values go
// once through SqlConverterFactory one at a time and once as one segment (with a NULL row
// among them) through a bulk converter, into elements of the same size; every row must end
// with the same bytes, the same length and the same most severe result.

#include "FakeStoreFixture.h"

#include "../../Support/TypedDataWrapper/Bulk/BulkTestSupport.h"

#include "DAZ/ISqlToCBulkConverterFactory.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace BulkTest
{
    /// What converting one row did.
    struct RowOutcome
    {
        bool m_threw = false;
        std::vector<unsigned char> m_bytes; ///< the whole element
        int64_t m_length = 0;
        std::string m_result; ///< "" or the state and message key of the most severe result

        bool operator==(const RowOutcome& in_other) const
        {
            return (m_threw == in_other.m_threw) && (m_bytes == in_other.m_bytes) && (m_length == in_other.m_length) &&
                   (m_result == in_other.m_result);
        }
    };

    std::string Describe(const RowOutcome& in_outcome);

    /// ASCII text as code units of a Unicode encoding (UTF-8, UTF-16 and UTF-32, either byte order).
    std::vector<unsigned char> EncodeText(const std::string& in_text, EncodingType in_encoding);

    /// The source values of one SQL type: text in the column's encoding, or the value's image.
    std::vector<std::vector<unsigned char>> Corpus(TDWType in_source, EncodingType in_encoding);

    /// Element sizes every cell is tried with.
    const std::vector<size_t>& ElementSizes();

    class BulkEquivalence
    {
    public:
        /// Bulk converters come from in_make (null: the pair has none).
        using MakeBulk = std::function<AutoPtr<ISqlToCBulkConverter>(const SqlTypeMetadata&, const SqlCTypeMetadata&)>;

        explicit BulkEquivalence(Kadro::DAZ::IConnection& in_connection) : m_connection(in_connection) {}

        /// Metadata of a SQL type as the driver describes its columns; wide text in UTF-16LE.
        SqlTypeMetadata& SourceMetadata(TDWType in_type);

        /// Converts the values through both paths and reports each row that differs ("" if none).
        std::string Compare(SqlTypeMetadata& io_source, const std::vector<std::vector<unsigned char>>& in_values,
                            TDWType in_target, size_t in_elementSize, const MakeBulk& in_make);

        /// The same with other bytes in the bulk segment: row i of in_bulkRows (the server's text
        /// of a value, say) must convert as in_values[i] of in_source does one at a time.
        std::string Compare(SqlTypeMetadata& io_source, const std::vector<std::vector<unsigned char>>& in_values,
                            SqlTypeMetadata& io_bulkSource, const std::vector<std::vector<unsigned char>>& in_bulkRows,
                            TDWType in_target, size_t in_elementSize, const MakeBulk& in_make);

        /// Builds through the single-value factory and converts one value into an element of
        /// in_elementSize bytes (the target's metadata gives the bound length).
        RowOutcome ConvertOne(SqlData& io_value, SqlCData& io_target, size_t in_elementSize);

        /// A target of the C type whose metadata says the element holds in_size bytes.
        SqlCData& Target(TDWType in_type, size_t in_size);

        SqlData& Value(SqlTypeMetadata& io_metadata, const std::vector<unsigned char>& in_bytes);

    private:
        Kadro::DAZ::IConnection& m_connection;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_sqlMetadata;
        std::vector<std::unique_ptr<SqlData>> m_values;
        std::vector<std::unique_ptr<SqlCData>> m_targets;
    };
}

#endif
