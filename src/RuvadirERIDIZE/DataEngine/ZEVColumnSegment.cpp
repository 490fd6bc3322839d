#include "DataEngine/ZEVColumnSegment.h"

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
                                           bool in_isBool)
            {
                TDWType const type = in_metadata.GetTDWType();
                switch (type)
                {
                case TDW_SQL_BIT:
                    return new BitColumnSegmentBuilder<Iterator>(in_iterator);
                case TDW_SQL_TYPE_DATE:
                    return new StringColumnSegmentBuilder<Iterator, DateTimeCellBuilder<false>>(in_iterator);
                case TDW_SQL_TYPE_TIMESTAMP:
                    return new StringColumnSegmentBuilder<Iterator, DateTimeCellBuilder<true>>(in_iterator);
                case TDW_SQL_STINYINT:
                case TDW_SQL_UTINYINT:
                    return nullptr;
                default:
                    break;
                }
                if ((type < TDW_SQL_CHAR) || (type > TDW_SQL_GUID) ||
                    ((type >= TDW_SQL_INTERVAL_DAY) && (type <= TDW_SQL_INTERVAL_YEAR_TO_MONTH)))
                {
                    return nullptr;
                }
                if (in_isBool)
                {
                    return new StringColumnSegmentBuilder<Iterator, BoolAsCharCellBuilder>(in_iterator);
                }
                return new StringColumnSegmentBuilder<Iterator, CellBuilder>(in_iterator);
            }
        }

        ColumnSegmentBuilder* BuildColumnSegment(ZEVResultSet& in_resultSet, SqlTypeMetadata const& in_metadata,
                                                 int16_t in_column)
        {
            // The server's boolean by its full type number: a 16-bit copy of another OID may read 16.
            bool const isBool = (16 == in_resultSet.GetColumnOid(static_cast<uint16_t>(in_column)));
            return BuildFor(TupleColumnarIterator(in_resultSet.GetServerResult(), in_column), in_metadata, isBool);
        }
    }
}
