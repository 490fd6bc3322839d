/*
 * Reads PostgreSQL's RowDescription and writes it again with names and flags added to each column.
 * ParseRowDescription records where each column ends and which table column it comes from; the
 * caller finds the attributes for those keys, and AppendExtendedRowDescription weaves them into
 * the original bytes. Layout and body belong together: the recorded offsets are only good for the
 * body they were parsed from.
 */
#include "RowDescription.h"

#include "Wire.h"

#include <cstring>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Table OID, column number, type OID, type size, type modifier, format code.
            constexpr size_t s_fixedColumnPart = 4 + 2 + 4 + 2 + 4 + 2;
        }

        bool ParseRowDescription(const uint8_t* in_body, size_t in_length, RowDescriptionLayout& out_layout,
                                 std::string& out_error)
        {
            // Clearing keeps the vectors' memory for the next message. After a failure they hold
            // the columns read so far.
            out_layout.columnEnds.clear();
            out_layout.keys.clear();
            if (in_length < 2)
            {
                out_error = "insufficient data in \"T\" message";
                return false;
            }
            const size_t count = ReadUint16(in_body);
            size_t pos = 2;
            for (size_t i = 0; i < count; ++i)
            {
                // pos can equal in_length here but not exceed it, so the subtractions in this loop
                // do not wrap.
                const void* nul = pos < in_length ? std::memchr(in_body + pos, 0, in_length - pos) : nullptr;
                if (!nul)
                {
                    out_error = "insufficient data in \"T\" message";
                    return false;
                }
                pos = size_t(static_cast<const uint8_t*>(nul) - in_body) + 1;
                if (in_length - pos < s_fixedColumnPart)
                {
                    out_error = "insufficient data in \"T\" message";
                    return false;
                }
                ColumnKey key;
                key.tableOid = ReadUint32(in_body + pos);
                // Signed, because PostgreSQL gives system columns negative numbers.
                key.columnNumber = int16_t(ReadUint16(in_body + pos + 4));
                pos += s_fixedColumnPart;
                out_layout.keys.push_back(key);
                // Offsets count from the start of the body. A single column "id" ends at 2 + 3 +
                // 18 = 23: the count, the name with its NUL, and the fixed part.
                out_layout.columnEnds.push_back(pos);
            }
            if (pos != in_length)
            {
                out_error = "extraneous data in \"T\" message";
                return false;
            }
            return true;
        }

        size_t ExtendedPartSize(const std::vector<ColumnAttributes>& in_attributes, const std::string& in_catalog)
        {
            size_t size = 0;
            // Four NULs and two bytes of flags per column: "public", "t", "id" in catalog "db"
            // take 6 + 1 + 2 + 2 + 4 + 2 = 17 bytes.
            for (const ColumnAttributes& a : in_attributes)
                size += a.schema.size() + a.table.size() + a.column.size() + in_catalog.size() + 4 + 2;
            return size;
        }

        void AppendExtendedRowDescription(const uint8_t* in_body, size_t in_length,
                                          const RowDescriptionLayout& in_layout,
                                          const std::vector<ColumnAttributes>& in_attributes,
                                          const std::string& in_catalog, std::vector<uint8_t>& io_out)
        {
            const size_t start = BeginMessage(io_out, 'T');
            size_t copied = 0;
            for (size_t i = 0; i < in_layout.columnEnds.size(); ++i)
            {
                const size_t end = in_layout.columnEnds[i];
                // The first copy starts at 0 and so carries the column count along. in_body must
                // not point into io_out, whose memory may move as it grows.
                io_out.insert(io_out.end(), in_body + copied, in_body + end);
                copied = end;
                const bool computed = in_layout.keys[i].tableOid == 0;
                static const ColumnAttributes s_none; // computed columns share one empty record
                const ColumnAttributes& a = computed || i >= in_attributes.size() ? s_none : in_attributes[i];
                AppendCString(io_out, a.schema);
                AppendCString(io_out, a.table);
                AppendCString(io_out, a.column);
                AppendCString(io_out, computed ? std::string() : in_catalog);
                AppendUint16(io_out, a.flags);
            }
            // With no columns the loop copies nothing, and this line supplies the two bytes of the
            // count.
            io_out.insert(io_out.end(), in_body + copied, in_body + in_length);
            FinishMessage(io_out, start);
        }
    }
}
