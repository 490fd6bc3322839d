/*
 * Chooses which column segment builder lays out one result column for the bulk converters. The SQL
 * type decides first, and the server's OID then separates types that share one, such as timestamps
 * with and without a zone. The builder gets its own copy of the row iterator and, for text, a cell
 * builder that puts the server's text in the form the readers take. A null result means the column
 * has no such builder.
 */
#include "DataEngine/ZEVColumnSegment.h"

#include "DataEngine/ZEVServerTypes.h"

#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {
            template <class Iterator>
            ColumnSegmentBuilder* BuildFor(Iterator const& in_iterator, SqlTypeMetadata const& in_metadata,
                                           uint32_t in_oid, ZEVDateStyle in_style)
            {
                // The server's types by their full numbers: a 16-bit copy of another OID may read 16.
                bool const isBool = (ZEV_OID_BOOL == in_oid);
                TDWType const type = in_metadata.GetTDWType();
                switch (type)
                {
                // One byte per row, 1 or 0, instead of a pointer to text.
                case TDW_SQL_BIT:
                    return new BitColumnSegmentBuilder<Iterator>(in_iterator);
                case TDW_SQL_TYPE_DATE:
                    return new StringColumnSegmentBuilder<Iterator, DateTimeCellBuilder<false>>(
                        in_iterator, DateTimeCellBuilder<false>(in_style));
                case TDW_SQL_TYPE_TIMESTAMP:
                    if (ZEV_OID_TIMESTAMPTZ == in_oid)
                    {
                        return new StringColumnSegmentBuilder<Iterator, ZonedTimestampCellBuilder>(
                            in_iterator, ZonedTimestampCellBuilder(in_style));
                    }
                    return new StringColumnSegmentBuilder<Iterator, DateTimeCellBuilder<true>>(
                        in_iterator, DateTimeCellBuilder<true>(in_style));
                case TDW_SQL_TYPE_TIME:
                    if (ZEV_OID_TIMETZ == in_oid)
                    {
                        return new StringColumnSegmentBuilder<Iterator, ZonedTimeCellBuilder>(in_iterator);
                    }
                    // A time without a zone needs no rewriting, so it goes on to the checks below
                    // like the default types.
                    break;
                case TDW_SQL_STINYINT:
                case TDW_SQL_UTINYINT:
                    return nullptr;
                default:
                    break;
                }
                // This relies on the numeric order of the TDWType values.
                if ((type < TDW_SQL_CHAR) || (type > TDW_SQL_GUID) ||
                    ((type >= TDW_SQL_INTERVAL_DAY) && (type <= TDW_SQL_INTERVAL_YEAR_TO_MONTH)))
                {
                    return nullptr;
                }
                // Only a boolean not described as a bit gets here; its cells become "1" or "0"
                // instead of the server's letter.
                if (isBool)
                {
                    return new StringColumnSegmentBuilder<Iterator, BoolAsCharCellBuilder>(in_iterator);
                }
                return new StringColumnSegmentBuilder<Iterator, CellBuilder>(in_iterator);
            }
        }

        ColumnSegmentBuilder* BuildColumnSegment(ZEVResultSet& in_resultSet, SqlTypeMetadata const& in_metadata,
                                                 int16_t in_column)
        {
            return BuildFor(TupleColumnarIterator(in_resultSet.GetServerResult(), in_column), in_metadata,
                            in_resultSet.GetColumnOid(static_cast<uint16_t>(in_column)), in_resultSet.GetDateStyle());
        }
    }
}
