/*
 * Reads the values an application bound to its parameters and turns them into the text or bytes
 * the driver sends. KindOf sorts the SQL type, and that kind decides whether a value goes through
 * the driver's text form, is transcoded to UTF-8 or is taken as raw bytes. Values that arrive in
 * pieces must be given to Push first: they wait in m_pushed, a queue for each parameter number,
 * until Read takes the oldest one. ReadSet reads one whole parameter set and drops the pushed
 * values if a read throws.
 */
#include "DataEngine/ZEVParameterSources.h"

#include "Core/ZEVError.h"
#include "DAZ/IParameterSource.h"
#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"
#include "DataEngine/ZEVParameterBinding.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <sqlext.h>
#include <sqlucode.h>

#include "Product/ZEVProductUtils.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {

            // How a value's input is read: CHARACTER bytes are brought to UTF-8, TEXT_FORM values
            // are written as text by CharacterForm, BIT and BINARY bytes are passed on as they
            // are. A value of an UNKNOWN type is refused.
            enum class Kind
            {
                CHARACTER,
                TEXT_FORM,
                BIT,
                BINARY,
                UNKNOWN
            };

            Kind KindOf(int16_t in_sqlType)
            {
                switch (in_sqlType)
                {
                case SQL_CHAR:
                case SQL_VARCHAR:
                case SQL_LONGVARCHAR:
                case SQL_WCHAR:
                case SQL_WVARCHAR:
                case SQL_WLONGVARCHAR:
                    return Kind::CHARACTER;
                case SQL_NUMERIC:
                case SQL_DECIMAL:
                case SQL_INTEGER:
                case SQL_SMALLINT:
                case SQL_FLOAT:
                case SQL_REAL:
                case SQL_DOUBLE:
                case SQL_BIGINT:
                case SQL_GUID:
                case SQL_DATE:
                case SQL_TYPE_DATE:
                case SQL_TIME:
                case SQL_TYPE_TIME:
                case SQL_TIMESTAMP:
                case SQL_TYPE_TIMESTAMP:
                    return Kind::TEXT_FORM;
                case SQL_BIT:
                    return Kind::BIT;
                case SQL_BINARY:
                case SQL_VARBINARY:
                case SQL_LONGVARBINARY:
                    return Kind::BINARY;
                // SQL_TINYINT and the interval types end here, as they have no case above.
                default:
                    return Kind::UNKNOWN;
                }
            }

            [[noreturn]] void UnknownType(IParameterSource& in_source, std::size_t in_number)
            {
                // Named as the application bound it: the value's own type name (UTINYINT) is none
                // the application chose.
                ZEVRefuseParameterType(in_source.GetSqlType(), in_number);
            }

            // A null pointer becomes an empty string, since a std::string cannot be built from
            // null. The length comes from the source, so zero bytes inside the data are kept.
            std::string InputBytes(IParameterSource& in_source)
            {
                uint32_t length = 0;
                void const* const data = in_source.GetInputData(length);
                return (nullptr == data) ? std::string() : std::string(static_cast<char const*>(data), length);
            }

            /// Character data in UTF-8, the server's client encoding; a source that holds UTF-16 or
            /// UTF-32 is transcoded rather than sent with zero bytes inside.
            std::string AsUtf8(IParameterSource& in_source, std::string in_bytes)
            {
                EncodingType const encoding = in_source.GetEncoding();
                if ((ENC_UTF_16LE != encoding) && (ENC_UTF_16BE != encoding) && (ENC_UTF_32LE != encoding) &&
                    (ENC_UTF_32BE != encoding))
                {
                    return in_bytes;
                }
                return ZEVParameterReader::WideToUtf8(in_bytes, encoding);
            }

            /// Copies a standard value's binary form into the driver's value of the same type.
            template <class T>
            void CopyValue(SqlData& in_from, SqlData& io_to)
            {
                *static_cast<T*>(io_to.GetBuffer()) = *static_cast<T const*>(in_from.GetBuffer());
            }

            // The buffers are accessed as the C++ type that belongs to the source's type, so io_to
            // must have been made from the same metadata, or the write would be of the wrong size.
            // False means that the type has no case here and nothing was copied; character and
            // binary types are among those.
            bool CopyStandardValue(SqlData& in_from, SqlData& io_to)
            {
                switch (in_from.GetMetadata()->GetTDWType())
                {
                case TDW_SQL_BIT:
                case TDW_SQL_UTINYINT:
                    CopyValue<uint8_t>(in_from, io_to);
                    return true;
                case TDW_SQL_STINYINT:
                    CopyValue<int8_t>(in_from, io_to);
                    return true;
                case TDW_SQL_SSMALLINT:
                    CopyValue<int16_t>(in_from, io_to);
                    return true;
                case TDW_SQL_USMALLINT:
                    CopyValue<uint16_t>(in_from, io_to);
                    return true;
                case TDW_SQL_SINTEGER:
                    CopyValue<int32_t>(in_from, io_to);
                    return true;
                case TDW_SQL_UINTEGER:
                    CopyValue<uint32_t>(in_from, io_to);
                    return true;
                case TDW_SQL_SBIGINT:
                    CopyValue<int64_t>(in_from, io_to);
                    return true;
                case TDW_SQL_UBIGINT:
                    CopyValue<uint64_t>(in_from, io_to);
                    return true;
                case TDW_SQL_REAL:
                    CopyValue<float>(in_from, io_to);
                    return true;
                case TDW_SQL_FLOAT:
                case TDW_SQL_DOUBLE:
                    CopyValue<double>(in_from, io_to);
                    return true;
                case TDW_SQL_NUMERIC:
                case TDW_SQL_DECIMAL:
                    CopyValue<TDWExactNumericType>(in_from, io_to);
                    return true;
                case TDW_SQL_TYPE_DATE:
                    CopyValue<TDWDate>(in_from, io_to);
                    return true;
                case TDW_SQL_TYPE_TIME:
                    CopyValue<TDWTime>(in_from, io_to);
                    return true;
                case TDW_SQL_TYPE_TIMESTAMP:
                    CopyValue<TDWTimestamp>(in_from, io_to);
                    return true;
                case TDW_SQL_GUID:
                    CopyValue<TDWGuid>(in_from, io_to);
                    return true;
                default:
                    return false;
                }
            }

            /// The value as the driver's char-carried value, or null. An array's values are of a few
            /// types, asked for again and again: the answer is kept per type for the thread.
            DriverSupport::DSCharBaseDataType* CharCarried(SqlData& io_value)
            {
                struct Known
                {
                    std::type_info const* m_type;
                    bool m_carried;
                };
                // Four slots without a lock, as each thread has its own. An unused slot holds a
                // null type and so matches no value.
                thread_local Known t_known[4] = {};
                thread_local unsigned t_next = 0;
                // This is the object's dynamic type, which is what lets the static_cast below
                // stand in for the dynamic_cast. Comparing addresses is enough: if one type had
                // two type_info objects, the second would only take a slot of its own.
                std::type_info const* const type = &typeid(io_value);
                for (Known const& known : t_known)
                {
                    if (known.m_type == type)
                    {
                        return known.m_carried ? static_cast<DriverSupport::DSCharBaseDataType*>(&io_value) : nullptr;
                    }
                }
                auto* const carried = dynamic_cast<DriverSupport::DSCharBaseDataType*>(&io_value);
                // The slots are overwritten in turn, so a fifth type replaces the first; a
                // negative answer is kept as well.
                t_known[t_next++ % 4] = Known{type, nullptr != carried};
                return carried;
            }

            std::string CurrentText(DriverSupport::DSCharBaseDataType& io_value)
            {
                if (io_value.IsValueHandedOut() || (nullptr == io_value.GetText()))
                {
                    // The binary value is newer than the text (or there is no text yet).
                    io_value.InitializeCharBuffer();
                    io_value.SetValueHandedOut(false);
                    io_value.SetTextNewer(false);
                }
                // A pointer still null here gives an empty string. Returning a copy matters to
                // CharacterForm, whose own temporary value is destroyed when it returns.
                return (nullptr == io_value.GetText()) ? std::string()
                                                       : std::string(io_value.GetText(), io_value.GetTextLength());
            }
        }

        std::string ZEVParameterReader::WideToUtf8(std::string const& in_bytes, EncodingType in_encoding,
                                                   std::size_t in_piece)
        {
            // The transcoder takes an int length: a long value goes in pieces, each of whole
            // characters, so that a value of 2 GiB or more is not cut short.
            bool const utf16 = (ENC_UTF_16LE == in_encoding) || (ENC_UTF_16BE == in_encoding);
            // Rounded down to a multiple of 4, so that UTF-32 characters stay whole, and never
            // below 4: 10 gives 8, 3 gives 4. The lower bound also means that a full piece
            // shortened for a surrogate still has 2 bytes, so the loop moves on.
            std::size_t const piece = std::max<std::size_t>(in_piece - in_piece % 4, 4);
            std::string utf8;
            std::size_t done = 0;
            do
            {
                std::size_t length = std::min(piece, in_bytes.size() - done);
                if (utf16 && (done + length < in_bytes.size()))
                {
                    // A piece never ends between the two halves of a surrogate pair.
                    std::size_t const last = done + length - 2;
                    unsigned char const high =
                        static_cast<unsigned char>(in_bytes[(ENC_UTF_16LE == in_encoding) ? (last + 1) : last]);
                    // High surrogates are 0xD800 to 0xDBFF, so their top byte is 0xD8 to 0xDB and
                    // the mask leaves 0xD8. With pieces of 4 and the little-endian bytes 61 00 3D
                    // D8 00 DE, the first piece would end on D83D; it is cut to 2 bytes and the
                    // next takes the pair whole.
                    if ((high & 0xFC) == 0xD8)
                    {
                        length -= 2;
                    }
                }
                utf8 += kadro_wstring(reinterpret_cast<unsigned char const*>(in_bytes.data() + done),
                                      static_cast<int>(length), in_encoding)
                            .GetAsAnsiString(ENC_UTF_8);
                done += length;
            } while (done < in_bytes.size());
            return utf8;
        }

        std::string ZEVParameterReader::CharacterForm(SqlData& io_value)
        {
            if (auto* const carried = CharCarried(io_value))
            {
                return CurrentText(*carried);
            }
            // A standard value (a data factory other than the driver's made it): the driver's value
            // of the same type writes it as the server reads it.
            ZEVSqlDataFactory factory;
            std::unique_ptr<SqlData> text(factory.CreateNewCustomSqlData(io_value.GetMetadata()));
            auto* const carried = dynamic_cast<DriverSupport::DSCharBaseDataType*>(text.get());
            // The null test comes first, since CopyStandardValue is handed the object itself. It
            // also covers a factory that returned no value, as dynamic_cast of null gives null.
            if ((nullptr == carried) || !CopyStandardValue(io_value, *carried))
            {
                KDTHROW(ErrorException(
                    DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT, kadro_wstring("ZEVUnknownType"),
                    std::vector<kadro_wstring>{
                        io_value.GetMetadata()->GetLocalTypeName(),
                        kadro_wstring(std::to_string(io_value.GetMetadata()->GetSqlType()).c_str())}));
            }
            return CurrentText(*carried);
        }

        // Adds one piece to the value that the parameter has in this set. For parameter 2, pieces
        // ab and cd of set 0 and then ef of set 1 leave the queue abcd, ef, and Read hands them
        // out in that order.
        void ZEVParameterReader::Push(uint64_t in_parameterSet, IParameterSource& in_source)
        {
            uint16_t const number = in_source.GetParameterNumber();
            Kind const kind = KindOf(in_source.GetSqlType());
            if (Kind::UNKNOWN == kind)
            {
                UnknownType(in_source, number);
            }
            std::deque<Pushed>& values = m_pushed[number];
            auto const last = m_pushedSet.find(number);
            // A new value starts when the set number changes, and also when Read has emptied the
            // queue: without that test a further piece with the same set number would reach back()
            // on an empty deque.
            if (values.empty() || (m_pushedSet.end() == last) || (last->second != in_parameterSet))
            {
                // The first piece of this set's value.
                values.emplace_back();
                m_pushedSet[number] = in_parameterSet;
            }
            Pushed& pushed = values.back();
            if (in_source.IsNull())
            {
                // A NULL is a value of its own, never an empty one.
                pushed.m_null = true;
                // What was pushed before stays in place but is not sent, as Read looks at m_null
                // first.
                return;
            }
            if (Kind::TEXT_FORM == kind)
            {
                SqlData* const value = in_source.GetInputSqlData();
                if ((nullptr != value) && !value->IsNull())
                {
                    // The text form is made now, from the value the source holds at this moment,
                    // not when Read runs.
                    pushed.m_value += CharacterForm(*value);
                }
                return;
            }
            // Pieces of a long value arrive one after another and concatenate.
            std::string const piece = InputBytes(in_source);
            // The bytes stay in the source's encoding. A character cut between two pieces is whole
            // again only once they are joined, so transcoding waits for Read.
            pushed.m_chars += piece;
        }

        // Takes in_position from 0 and reports it from 1. A pushed value is removed from its
        // queue, so it can be read only once, and the sets must be read in the order they were
        // pushed.
        ZEVParameterValue ZEVParameterReader::Read(IParameterSource& in_source, std::size_t in_position)
        {
            if (in_source.IsInputDefaultValue())
            {
                ZEVError(kadro_wstring("Default parameter is not supported."), std::string(), CONNECTION_OK,
                         std::string(), false)
                    .Raise("ZEVExecuteError");
            }
            int16_t const type = in_source.GetSqlType();
            if (in_source.IsNull())
            {
                return ZEVParameterValue::Null(type);
            }
            Kind const kind = KindOf(type);
            if (Kind::UNKNOWN == kind)
            {
                UnknownType(in_source, in_position + 1);
            }
            if (in_source.IsPushedValue())
            {
                // Pushed data is kept by the parameter's number; nothing pushed is an empty value.
                auto const found = m_pushed.find(in_source.GetParameterNumber());
                if ((m_pushed.end() == found) || found->second.empty())
                {
                    return ZEVParameterValue::Of(type, std::string());
                }
                // Moved out before pop_front destroys the entry.
                Pushed const pushed = std::move(found->second.front());
                found->second.pop_front();
                if (pushed.m_null)
                {
                    return ZEVParameterValue::Null(type);
                }
                if (Kind::TEXT_FORM == kind)
                {
                    return ZEVParameterValue::Of(type, pushed.m_value);
                }
                // Only character data is transcoded; BIT and binary bytes are no text and would be
                // altered by it.
                return ZEVParameterValue::Of(type, (Kind::CHARACTER == kind) ? AsUtf8(in_source, pushed.m_chars)
                                                                             : pushed.m_chars);
            }
            if (Kind::TEXT_FORM == kind)
            {
                SqlData* const value = in_source.GetInputSqlData();
                if ((nullptr == value) || value->IsNull())
                {
                    return ZEVParameterValue::Null(type);
                }
                return ZEVParameterValue::Of(type, CharacterForm(*value));
            }
            if (Kind::CHARACTER == kind)
            {
                return ZEVParameterValue::Of(type, AsUtf8(in_source, InputBytes(in_source)));
            }
            return ZEVParameterValue::Of(type, InputBytes(in_source));
        }

        // Values land in the order of in_sources, so index i is the parameter at position i + 1.
        // Whatever out_values held is dropped; if a read throws, it holds only the values read
        // before that one.
        void ZEVParameterReader::ReadSet(std::vector<IParameterSource*> const& in_sources, ZEVParameterSet& out_values)
        {
            out_values.clear();
            out_values.reserve(in_sources.size());
            try
            {
                for (std::size_t i = 0; i < in_sources.size(); ++i)
                {
                    out_values.push_back(Read(*in_sources[i], i));
                }
            }
            catch (...)
            {
                // Pieces left in the queues would otherwise be taken as the values of the next set
                // read.
                ClearPushed();
                throw;
            }
        }
    }
}
