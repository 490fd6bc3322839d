// One cell of the current row into a SQL value. Cells stay the server's text: character cells
// are pointed at, binary cells decoded, the others attached to char-carried values that parse
// only when read.

#include "Core/ZEVClient.h"
#include "DAZ/DAZTypeUtilities.h"
#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"
#include "DataEngine/ZEVConverterUtilities.h"
#include "DataEngine/ZEVParametricResultT.h"
#include "DataEngine/ZEVServerTypes.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DriverSupport;

        namespace
        {
            // Values are pointed at these texts in place of the cell's own, so they are static and
            // stay valid after the call. They are not const because the attaching calls are given
            // plain pointers; a write through one would change the text for every later cell that
            // uses it.
            char ONE_TEXT[] = "1";
            char ZERO_TEXT[] = "0";
            // RetrieveCellValue gives the lengths of these four as plain numbers: 10 and 13 for
            // the dates, 19 and 22 for the timestamps. A text that changes its length needs its
            // number changed there too.
            char LATEST_DATE[] = "9999-12-31";
            char EARLIEST_DATE[] = "9999-01-01 BC";
            char LATEST_TIMESTAMP[] = "9999-12-31 23:59:59";
            char EARLIEST_TIMESTAMP[] = "9999-01-01 00:00:00 BC";

            bool IsOctal(char in_c)
            {
                return (in_c >= '0') && (in_c <= '7');
            }

            /// The length of the encoded byte at in_text (1, 2 or 4 characters); a broken escape
            /// counts as the backslash alone.
            int64_t EncodedLength(char const* in_text, int64_t in_left)
            {
                // Callers pass a position inside the text, so the first character can be read
                // unchecked; the ones after it are read only when in_left covers them.
                if ((in_text[0] != '\\') || (in_left < 2))
                {
                    return 1;
                }
                if ('\\' == in_text[1])
                {
                    return 2;
                }
                if ((in_left >= 4) && IsOctal(in_text[1]) && IsOctal(in_text[2]) && IsOctal(in_text[3]))
                {
                    return 4;
                }
                return 1;
            }

            // Takes the length EncodedLength gave for the same position. With 4, the digits are
            // octal: \101 gives 1 * 64 + 0 * 8 + 1 = 65. With 1 or 2 the first character is the
            // byte itself, since a doubled backslash stands for one backslash.
            unsigned char DecodeByte(char const* in_text, int64_t in_encoded)
            {
                if (4 == in_encoded)
                {
                    return static_cast<unsigned char>(((in_text[1] - '0') * 64) + ((in_text[2] - '0') * 8) +
                                                      (in_text[3] - '0'));
                }
                return static_cast<unsigned char>(in_text[0]);
            }

            // Decodes a piece of a binary cell into the value and tells whether bytes were left
            // out after it. in_offset and in_maxSize count decoded bytes, not characters of the
            // text, and an in_maxSize of -1 sets no limit. The text is either hex, two digits a
            // byte, or the escape format, where a byte takes one, two or four characters.
            bool RetrieveBinary(char const* in_text, int64_t in_length, bool in_hexWithoutPrefix, SqlData* io_data,
                                int64_t in_offset, int64_t in_maxSize)
            {
                bool const prefixed = (in_length >= 2) && ('\\' == in_text[0]) && ('x' == in_text[1]);
                if (prefixed || in_hexWithoutPrefix)
                {
                    // For \x414243 with offset 1 and a limit of 1, start is 2 + 2 = 4 and
                    // available is (8 - 4) / 2 = 2, so the byte 42 is decoded and more is true. An
                    // offset past the end leaves nothing available, and the division drops an odd
                    // last digit.
                    int64_t const start = (prefixed ? 2 : 0) + (2 * in_offset);
                    int64_t const available = (in_length > start) ? (in_length - start) / 2 : 0;
                    int64_t count = available;
                    bool more = false;
                    if ((-1 != in_maxSize) && (in_maxSize < available))
                    {
                        count = in_maxSize;
                        more = true;
                    }
                    // The buffer is asked for only after the length is set, here and in the escape
                    // branch, so the pointer belongs to the value at its new length.
                    io_data->SetLength(static_cast<uint32_t>(count));
                    if (0 < count)
                    {
                        DAZ::DAZTypeUtilities::HexStringToBinary(in_text + start, static_cast<uint64_t>(2 * count),
                                                                 static_cast<unsigned char*>(io_data->GetBuffer()));
                    }
                    return more;
                }
                // Bytes have no fixed width in the escape format, so the offset can only be found
                // by walking from the start. A long value read in pieces walks its skipped part
                // again for every piece.
                int64_t position = 0;
                for (int64_t skipped = 0; (skipped < in_offset) && (position < in_length); ++skipped)
                {
                    position += EncodedLength(in_text + position, in_length - position);
                }
                int64_t const first = position;
                int64_t count = 0;
                bool more = false;
                // This pass only counts, because the length must be set before the second pass can
                // write.
                while (position < in_length)
                {
                    // The limit is tested while text is still left, so more is true only when
                    // another byte follows. The text ab\001 with a limit of 2 stops before the
                    // escape and gives true; with a limit of 3 the loop runs out of text and gives
                    // false.
                    if ((-1 != in_maxSize) && (count >= in_maxSize))
                    {
                        more = true;
                        break;
                    }
                    position += EncodedLength(in_text + position, in_length - position);
                    ++count;
                }
                io_data->SetLength(static_cast<uint32_t>(count));
                unsigned char* const out = static_cast<unsigned char*>(io_data->GetBuffer());
                position = first;
                // Starts again at the same position and steps with the same EncodedLength, so it
                // decodes exactly the bytes that were counted and never runs past the text.
                for (int64_t i = 0; i < count; ++i)
                {
                    int64_t const encoded = EncodedLength(in_text + position, in_length - position);
                    out[i] = DecodeByte(in_text + position, encoded);
                    position += encoded;
                }
                return more;
            }

            /// The value a char-carried twin starts from before it parses (its type's default).
            template <class Traits>
            struct FreshValue
            {
                // The empty brackets value-initialize, so a number type starts from zero rather
                // than from whatever was in memory.
                static typename Traits::ValueType Make() { return typename Traits::ValueType(); }
            };

            // ParseInto stores the fresh value unchanged when the text is null, so such a date
            // reads as 1900-01-01 and not as month 0, day 0.
            template <>
            struct FreshValue<ZEVDateTraits>
            {
                static TDWDate Make()
                {
                    TDWDate value = TDWDate();
                    value.m_year = 1900;
                    value.m_month = 1;
                    value.m_day = 1;
                    return value;
                }
            };

            // The same day as for a date, at midnight and with no fraction.
            template <>
            struct FreshValue<ZEVTimestampTraits>
            {
                static TDWTimestamp Make()
                {
                    TDWTimestamp value;
                    value.m_year = 1900;
                    value.m_month = 1;
                    value.m_day = 1;
                    value.m_hour = 0;
                    value.m_minute = 0;
                    value.m_second = 0;
                    value.m_fraction = 0;
                    return value;
                }
            };

            /// A value that is not char-carried (another data factory made it): the text parses as
            /// the char-carried type's would, straight into the value, without building one per cell.
            template <class Traits>
            void ParseInto(SqlData* io_data, char* in_text, uint32_t in_length)
            {
                // Parsing works on a local value and only the finished one is stored, so a Parse
                // that throws leaves the value's buffer as it was.
                typename Traits::ValueType value = FreshValue<Traits>::Make();
                if (nullptr != in_text)
                {
                    Traits::Parse(value, in_text, in_length, io_data->GetMetadata());
                }
                *static_cast<typename Traits::ValueType*>(io_data->GetBuffer()) = value;
            }

            // Whether a dynamic type is char-carried never changes: the answers are shared by every
            // result, so the first cell of each new result does not pay for a dynamic_cast (several
            // hundred instructions, a large part of a one-row statement's read). A slot holds the
            // type's address with the answer in its low bit; slots are taken once and never freed.
            static_assert(alignof(std::type_info) >= 2, "the low bit of a type's address carries the answer");
            // Types that come when every slot is taken are not remembered: each question about
            // them searches all the slots and then pays for the dynamic_cast. The answer is still
            // right, only slower.
            constexpr size_t CARRIED_SLOTS = 32;
            // Static storage starts as zero, and zero marks a free slot.
            std::atomic<uintptr_t> s_carriedTypes[CARRIED_SLOTS];

            // in_type must be the dynamic type of io_data, because the answer found by casting
            // this one object is stored for the whole type. Threads may ask at the same time
            // without a lock: a slot goes from zero to its final entry in one atomic step and does
            // not change again.
            bool IsCharCarriedType(SqlData* io_data, std::type_info const& in_type)
            {
                uintptr_t const key = reinterpret_cast<uintptr_t>(&in_type);
                for (std::atomic<uintptr_t>& slot : s_carriedTypes)
                {
                    uintptr_t const entry = slot.load(std::memory_order_acquire);
                    // Slots are filled from the front and never emptied, so the first free one
                    // ends the search.
                    if (0 == entry)
                    {
                        break;
                    }
                    if ((entry & ~uintptr_t(1)) == key)
                    {
                        return 0 != (entry & 1);
                    }
                }
                bool const carried = (nullptr != dynamic_cast<DSCharBaseDataType*>(io_data));
                uintptr_t const entry = key | (carried ? 1 : 0);
                for (std::atomic<uintptr_t>& slot : s_carriedTypes)
                {
                    uintptr_t expected = 0;
                    // A failed exchange leaves the slot's content in expected. If that is this
                    // same type, another thread has stored the answer meanwhile and nothing is
                    // left to do; if it is another type, the next slot is tried. As every thread
                    // goes through the slots in the same order, a type takes no more than one.
                    if (slot.compare_exchange_strong(expected, entry, std::memory_order_acq_rel) ||
                        ((expected & ~uintptr_t(1)) == key))
                    {
                        break;
                    }
                }
                return carried;
            }

            /// The value as char-carried, or null. The answer is kept per column by the value's
            /// dynamic type: a failing dynamic_cast walks the whole hierarchy comparing names, far
            /// too slow for every cell.
            DSCharBaseDataType* AsCharCarried(SqlData* io_data, ZEVValueKind& io_kind)
            {
                // Since io_data is dereferenced, typeid gives the type of the actual object, not
                // SqlData; a null io_data would make it throw.
                std::type_info const& type = typeid(*io_data);
                if (&type != io_kind.m_type)
                {
                    // m_carried and m_dated hold only for the type in m_type, so all three are
                    // renewed together whenever a value of another type arrives.
                    io_kind.m_carried = IsCharCarriedType(io_data, type);
                    // The driver's own types, made here: compared by address, no name compare for
                    // every first cell of a result.
                    io_kind.m_dated = (&typeid(ZEVCharDateType) == &type)        ? 1
                                      : (&typeid(ZEVCharTimestampType) == &type) ? 2
                                                                                 : 0;
                    io_kind.m_type = &type;
                }
                // SqlData is no virtual base, so the cast is a fixed offset for every derived type.
                return io_kind.m_carried ? static_cast<DSCharBaseDataType*>(io_data) : nullptr;
            }

            /// Marks the driver's date and timestamp values with the column they read, for the error
            /// of a text they cannot read (ZEVCharDateTimeType).
            void NoteSource(SqlData* io_data, ZEVValueKind const& in_kind, ZEVResultSet const& in_resultSet,
                            uint16_t in_column)
            {
                // The marks 1 and 2 were set by AsCharCarried for exactly these two types, which
                // is what makes the static_casts valid. It must therefore have run on this same
                // value first; any other value carries the mark 0 and is left alone.
                if (1 == in_kind.m_dated)
                {
                    static_cast<ZEVCharDateType*>(io_data)->SetSource(&in_resultSet, in_column);
                }
                else if (2 == in_kind.m_dated)
                {
                    static_cast<ZEVCharTimestampType*>(io_data)->SetSource(&in_resultSet, in_column);
                }
            }

            /// ParseInto of a date or timestamp, its error naming the column as the driver's own
            /// values' does.
            template <class Traits>
            void ParseDateTimeInto(SqlData* io_data, ZEVResultSet const& in_resultSet, uint16_t in_column,
                                   char* in_text, uint32_t in_length)
            {
                try
                {
                    ParseInto<Traits>(io_data, in_text, in_length);
                }
                catch (SupportException const&)
                {
                    // This call gets the first chance to raise, with the column and the text at
                    // hand. When it returns, the parser's own exception goes on unchanged.
                    in_resultSet.RaiseIfUnreadableDate(in_column, in_text, in_length,
                                                       std::is_same<Traits, ZEVTimestampTraits>::value);
                    throw;
                }
            }

            // Gives the value its text in one of two ways. A char-carried value only takes the
            // pointer and parses when it is read, so in_text must stay valid and unchanged until
            // then. Any other value is parsed here, so a text that cannot be read fails at once
            // and the text is not needed afterwards.
            void AttachToValue(ZEVResultSet const& in_resultSet, uint16_t in_column, SqlData* io_data,
                               ZEVValueKind& io_kind, TDWType in_type, char* in_text, uint32_t in_length)
            {
                DSCharBaseDataType* const carried = AsCharCarried(io_data, io_kind);
                if (nullptr != carried)
                {
                    // The source is noted before the text is attached, so that whenever the text
                    // is parsed the column is already known.
                    if ((TDW_SQL_TYPE_DATE == in_type) || (TDW_SQL_TYPE_TIMESTAMP == in_type))
                    {
                        NoteSource(io_data, io_kind, in_resultSet, in_column);
                    }
                    AttachCellText(*carried, in_text, in_length);
                    return;
                }
                // in_type alone picks the C++ type that ParseInto writes through a cast pointer,
                // so it must be the type the value's buffer was made for.
                switch (in_type)
                {
                case TDW_SQL_SSMALLINT:
                    ParseInto<DSCharIntTraits<short>>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_USMALLINT:
                    ParseInto<DSCharIntTraits<unsigned short>>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_SINTEGER:
                    ParseInto<DSCharIntTraits<int>>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_UINTEGER:
                    ParseInto<DSCharIntTraits<unsigned int>>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_SBIGINT:
                    ParseInto<DSCharIntTraits<long long>>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_UBIGINT:
                    ParseInto<DSCharIntTraits<unsigned long long>>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_REAL:
                    ParseInto<DSCharRealTraits>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_FLOAT:
                case TDW_SQL_DOUBLE:
                    ParseInto<ZEVDoubleTraits>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_NUMERIC:
                case TDW_SQL_DECIMAL:
                    ParseInto<ZEVExactNumericTraits>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_TYPE_DATE:
                    ParseDateTimeInto<ZEVDateTraits>(io_data, in_resultSet, in_column, in_text, in_length);
                    break;
                case TDW_SQL_TYPE_TIME:
                    ParseInto<DSCharTimeTraits>(io_data, in_text, in_length);
                    break;
                case TDW_SQL_TYPE_TIMESTAMP:
                    ParseDateTimeInto<ZEVTimestampTraits>(io_data, in_resultSet, in_column, in_text, in_length);
                    break;
                case TDW_SQL_GUID:
                    ParseInto<DSCharGuidTraits>(io_data, in_text, in_length);
                    break;
                // Every type for which AttachPlan gives something other than ATTACH_NEVER has a
                // case above. The two switches must stay in step: a type added to AttachPlan alone
                // would end here, and a value that is not char-carried would get nothing stored.
                default:
                    break;
                }
            }
        }

        // Tells from the SQL type and the server type whether a cell's text can be attached as it
        // stands: always, unless it is one of the infinity words, or never because it is not read
        // by attaching or may have to be changed first.
        uint8_t AttachPlan(TDWType in_type, uint32_t in_oid)
        {
            switch (in_type)
            {
            case TDW_SQL_NUMERIC:
            case TDW_SQL_DECIMAL:
            case TDW_SQL_SSMALLINT:
            case TDW_SQL_USMALLINT:
            case TDW_SQL_SINTEGER:
            case TDW_SQL_UINTEGER:
            case TDW_SQL_SBIGINT:
            case TDW_SQL_UBIGINT:
            case TDW_SQL_REAL:
            case TDW_SQL_FLOAT:
            case TDW_SQL_DOUBLE:
            case TDW_SQL_GUID:
                // Money text may have to be turned into a decimal before a number type can parse
                // it (see RetrieveCellValue).
                return (790 == in_oid) ? ATTACH_NEVER : ATTACH_ALWAYS;
            case TDW_SQL_TYPE_TIME:
                // A time with time zone loses its offset first (see RetrieveCellValue).
                return (ZEV_OID_TIMETZ == in_oid) ? ATTACH_NEVER : ATTACH_ALWAYS;
            case TDW_SQL_TYPE_DATE:
                // The infinity words are no readable date; RetrieveCellValue replaces them with
                // the far ends of the range.
                return ATTACH_UNLESS_INFINITY;
            case TDW_SQL_TYPE_TIMESTAMP:
                // A timestamp with time zone loses its offset first (see RetrieveCellValue).
                return (ZEV_OID_TIMESTAMPTZ == in_oid) ? ATTACH_NEVER : ATTACH_UNLESS_INFINITY;
            default:
                // Character, bit and binary types end here; RetrieveCellValue deals with them
                // before it asks for a plan.
                return ATTACH_NEVER;
            }
        }

        // Puts one cell into the value, and returns true only when in_maxSize cut a character or
        // binary cell short, so that the caller can come back with a larger in_offset for the
        // rest. An in_maxSize of -1 sets no limit. For the other types in_offset and in_maxSize
        // are ignored and the result is false.
        bool RetrieveCellValue(ZEVResultSet& in_resultSet, uint16_t in_column, ZEVValueKind& io_kind, TDWType in_type,
                               int32_t in_format, uint32_t in_oid, char* in_text, int64_t in_length, bool in_isNull,
                               bool in_boolsAsChar, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
        {
            if (in_isNull)
            {
                io_data->SetNull(true);
                return false;
            }
            // Clears the null mark a value may still hold from an earlier cell.
            io_data->SetNull(false);
            switch (in_type)
            {
            case TDW_SQL_CHAR:
            case TDW_SQL_VARCHAR:
            case TDW_SQL_LONGVARCHAR:
            case TDW_SQL_WCHAR:
            case TDW_SQL_WVARCHAR:
            case TDW_SQL_WLONGVARCHAR:
            {
                char* text = in_text;
                int64_t length = in_length;
                // Such a cell shows as "1" when it begins with 1 or t, and as "0" otherwise, an
                // empty cell included. The offset and limit below then apply to this one
                // character.
                if (in_boolsAsChar && (16 == in_oid))
                {
                    text = ((0 < in_length) && (('1' == in_text[0]) || ('t' == in_text[0]))) ? ONE_TEXT : ZERO_TEXT;
                    length = 1;
                }
                // A negative offset counts as 0 and one past the end as the length, which attaches
                // an empty text. With a length of 10 and a limit of 3, offset 4 leaves 6
                // available, so 3 bytes are attached and true is returned; offset 7 leaves exactly
                // 3 and returns false.
                int64_t const offset = (in_offset < 0) ? 0 : ((in_offset > length) ? length : in_offset);
                int64_t const available = length - offset;
                if ((-1 != in_maxSize) && (available > in_maxSize))
                {
                    // Nothing is copied here or below: the value points into the text, which must
                    // stay in place until the value has been read.
                    io_data->AttachBuffer(reinterpret_cast<unsigned char*>(text + offset),
                                          static_cast<uint32_t>(in_maxSize));
                    return true;
                }
                io_data->AttachBuffer(reinterpret_cast<unsigned char*>(text + offset),
                                      static_cast<uint32_t>(available));
                return false;
            }
            case TDW_SQL_BIT:
                *static_cast<unsigned char*>(io_data->GetBuffer()) = ((0 < in_length) && ('t' == in_text[0])) ? 1 : 0;
                return false;
            case TDW_SQL_BINARY:
            case TDW_SQL_VARBINARY:
            case TDW_SQL_LONGVARBINARY:
                // Hex digits without the \x are accepted only for type 3999 in format 0; any other
                // cell must carry the prefix or is read as escapes. A negative offset starts at
                // the first byte, as for character cells.
                return RetrieveBinary(in_text, in_length, (0 == in_format) && (3999 == in_oid), io_data,
                                      (in_offset < 0) ? 0 : in_offset, in_maxSize);
            default:
                break;
            }
            // The types whose text a value parses when read (as if no column were money).
            switch (AttachPlan(in_type, 0))
            {
            // With 0 as the server type, AttachPlan answers from the SQL type alone. The texts it
            // would refuse for their server type, money and those with a time zone, are changed in
            // these branches and then attached like the others.
            case ATTACH_ALWAYS:
            {
                uint64_t length = static_cast<uint64_t>(in_length);
                // With the setting off, money text is handed on as the server wrote it.
                if ((790 == in_oid) && in_resultSet.GetSession().GetSettings().m_moneyAsDecimal)
                {
                    ZEVConverterUtilities::ConvertCurrencyStringToDecimal(
                        in_text, length, in_resultSet.GetSession().GetMoneyFractionDigits());
                }
                else if (ZEV_OID_TIMETZ == in_oid)
                {
                    // Described as a time, it reads as one: as text without the offset.
                    length = ZEVConverterUtilities::DropTimeZone(in_text, length).m_head;
                }
                // For a time with an offset only the length has changed: 12:30:00+02 is attached
                // as its first 8 characters, from the same pointer.
                AttachToValue(in_resultSet, in_column, io_data, io_kind, in_type, in_text,
                              static_cast<uint32_t>(length));
                return false;
            }
            case ATTACH_UNLESS_INFINITY:
            {
                bool const isDate = (TDW_SQL_TYPE_DATE == in_type);
                char* text = in_text;
                int64_t length = in_length;
                ZEVDateStyle const style = in_resultSet.GetDateStyle();
                // This buffer ends with the call while an attached value parses later, so a
                // restyled text is copied into io_kind before it is attached.
                char restyled[ZEVConverterUtilities::RESTYLED_MAX];
                // It stays 0 when the style is ISO or the text could not be restyled; the chain
                // then goes on to the zone test with the cell's own text.
                size_t restyledLength = 0;
                // The length is compared first, so memcmp never reads past the cell. Both words
                // are tested before any restyling, which is only meant for real dates.
                if ((8 == in_length) && (0 == std::memcmp(in_text, "infinity", 8)))
                {
                    // The value has no infinity of its own, so the word becomes the latest day in
                    // use here, 9999-12-31, with 23:59:59 for a timestamp.
                    text = isDate ? LATEST_DATE : LATEST_TIMESTAMP;
                    length = isDate ? 10 : 19;
                }
                else if ((9 == in_length) && (0 == std::memcmp(in_text, "-infinity", 9)))
                {
                    // The earliest day stands in the same way for the negative word, and the BC is
                    // part of the length given.
                    text = isDate ? EARLIEST_DATE : EARLIEST_TIMESTAMP;
                    length = isDate ? 13 : 22;
                }
                else if (!style.IsIso() &&
                         (0 != (restyledLength = ZEVConverterUtilities::RestyleDateTime(
                                    in_text, static_cast<size_t>(in_length), style.DayFirst(), restyled))))
                {
                    // Another DateStyle's text reads, and shows, as the ISO one (a zone dropped).
                    io_kind.m_rewritten.assign(restyled, restyledLength);
                    // A char-carried value now points into io_kind's string, and the next
                    // rewritten cell that uses the same io_kind overwrites it. The value must be
                    // read before then.
                    text = &io_kind.m_rewritten[0];
                    length = static_cast<int64_t>(restyledLength);
                }
                else if (ZEV_OID_TIMESTAMPTZ == in_oid)
                {
                    // Described as a timestamp, it reads as one: as text without the offset
                    // (the session's time zone wrote it), the era kept.
                    ZEVConverterUtilities::ZonelessText const zoneless =
                        ZEVConverterUtilities::DropTimestampZone(in_text, static_cast<uint64_t>(in_length));
                    // Without a tail this shorter length is all that changes: 2024-05-01
                    // 10:00:00+02 is read as its first 19 characters, with no copy made.
                    length = static_cast<int64_t>(zoneless.m_head);
                    if (0 != zoneless.m_tailLength)
                    {
                        // The era stands after the offset, so the parts to keep do not touch in
                        // the cell and have to be joined in a string that outlives this call.
                        io_kind.m_rewritten.assign(in_text, zoneless.m_head);
                        io_kind.m_rewritten.append(in_text + zoneless.m_tail, zoneless.m_tailLength);
                        text = &io_kind.m_rewritten[0];
                        length = static_cast<int64_t>(io_kind.m_rewritten.size());
                    }
                }
                AttachToValue(in_resultSet, in_column, io_data, io_kind, in_type, text, static_cast<uint32_t>(length));
                return false;
            }
            // A type that neither switch handles has only been marked as not null; no text reaches
            // the value.
            default:
                return false;
            }
        }
    }
}
