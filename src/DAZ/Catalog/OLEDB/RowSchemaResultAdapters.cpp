/*
 * Turns catalog results from the ODBC conventions into the OLE DB ones a cell at a time, driven by
 * constant tables that say which columns are described differently and which values are converted.
 * TakeResult has to come first: it stores the wrapped result and builds the column descriptions
 * and the typed buffers that the later calls use. RetrieveData then looks its column up in the
 * shape, reads the wrapped value into that column's buffer and converts it into the caller's
 * value, or forwards the call when there is no rewrite. Buffers are reused from row to row, so a
 * value read earlier doesn't survive the next read of its column.
 */
#include "Catalog/OLEDB/RowSchemaResultAdapters.h"

#include "Catalog/OLEDB/CellValues.h"

#include "DAZ/DAZTypeUtilities.h"
#include "DAZ/IColumn.h"
#include "Support/KadroAssert.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <sqlext.h>

#include <cstring>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            typedef SchemaValueRewrite R;

            // Column numbers of the wrapped OLE DB layouts, from 0.
            constexpr uint16_t dataTypeColumnNum = 11;
            // Read only as the companion of DATA_TYPE, to choose between signed and unsigned type
            // codes; the procedure columns layout keeps its flag at 16 instead.
            constexpr uint16_t isUnsignedColumnNum = 28;
            constexpr uint16_t isNullableColumnNum = 10;
            constexpr uint16_t updateRuleColumnNum = 13;
            constexpr uint16_t deleteRuleColumnNum = 14;
            constexpr uint16_t procedureTypeColumnNum = 3;
            constexpr uint16_t procedureDataTypeColumnNum = 9;
            constexpr uint16_t unsignedColumnNum = 16;
            constexpr uint16_t procedureIsNullableColumnNum = 8;

            // A replaced entry changes how the column is described, a rewritten entry changes its
            // values, and the two have to agree: column 6 is described as SQL_BIT, and YES_TO_BIT
            // writes exactly one byte.
            constexpr SchemaReplacedColumn TABLE_PRIVILEGES_REPLACED[] = {{6, "IS_GRANTABLE", SQL_BIT, false, 0}};
            constexpr SchemaRewrittenColumn TABLE_PRIVILEGES_REWRITTEN[] = {{6, R::YES_TO_BIT, 0}};

            // ORDINAL_POSITION, CHARACTER_OCTET_LENGTH and NUMERIC_PRECISION have no rewritten
            // entry, so only their description changes and their values are read straight from the
            // wrapped result.
            constexpr SchemaReplacedColumn COLUMNS_REPLACED[] = {
                {6, "ORDINAL_POSITION", SQL_INTEGER, true, 1},
                {isNullableColumnNum, "IS_NULLABLE", SQL_BIT, false, 0},
                {dataTypeColumnNum, "DATA_TYPE", SQL_SMALLINT, true, 0},
                {14, "CHARACTER_OCTET_LENGTH", SQL_INTEGER, true, 1},
                {15, "NUMERIC_PRECISION", SQL_SMALLINT, true, 1}};
            // The third member counts only for DATA_TYPE; the 0 in other entries is a filler and
            // doesn't refer to column 0.
            constexpr SchemaRewrittenColumn COLUMNS_REWRITTEN[] = {
                {dataTypeColumnNum, R::DATA_TYPE, isUnsignedColumnNum}, {isNullableColumnNum, R::YES_TO_BIT, 0}};

            constexpr SchemaReplacedColumn COLUMN_PRIVILEGES_REPLACED[] = {{9, "IS_GRANTABLE", SQL_BIT, false, 0}};
            constexpr SchemaRewrittenColumn COLUMN_PRIVILEGES_REWRITTEN[] = {{9, R::YES_TO_BIT, 0}};

            // The two rules are numeric codes in the wrapped result and names here, hence the text
            // type.
            constexpr SchemaReplacedColumn FOREIGN_KEYS_REPLACED[] = {
                {12, "ORDINAL", SQL_INTEGER, true, 0},
                {updateRuleColumnNum, "UPDATE_RULE", SQL_WVARCHAR, false, 1},
                {deleteRuleColumnNum, "DELETE_RULE", SQL_WVARCHAR, false, 1}};
            constexpr SchemaRewrittenColumn FOREIGN_KEYS_REWRITTEN[] = {{updateRuleColumnNum, R::RULE_NAME, 0},
                                                                        {deleteRuleColumnNum, R::RULE_NAME, 0}};

            constexpr SchemaReplacedColumn PRIMARY_KEYS_REPLACED[] = {{6, "ORDINAL", SQL_INTEGER, true, 0}};

            // The procedure type keeps its column description and only its value shifts, so there
            // is no replaced table beside this one.
            constexpr SchemaRewrittenColumn PROCEDURES_REWRITTEN[] = {{procedureTypeColumnNum, R::PROCEDURE_TYPE, 0}};

            constexpr SchemaReplacedColumn PROCEDURE_COLUMNS_REPLACED[] = {
                {7, "ORDINAL_POSITION", SQL_INTEGER, true, 1},
                {procedureIsNullableColumnNum, "IS_NULLABLE", SQL_BIT, false, 0},
                {procedureDataTypeColumnNum, "DATA_TYPE", SQL_SMALLINT, true, 0},
                {12, "CHARACTER_OCTET_LENGTH", SQL_INTEGER, true, 0},
                {13, "NUMERIC_PRECISION", SQL_INTEGER, true, 0}};
            constexpr SchemaRewrittenColumn PROCEDURE_COLUMNS_REWRITTEN[] = {
                {procedureDataTypeColumnNum, R::DATA_TYPE, unsignedColumnNum},
                {procedureIsNullableColumnNum, R::YES_TO_BIT, 0}};

            template <class T, size_t N>
            constexpr size_t Count(T const (&)[N])
            {
                // N is deduced from the array itself, so the counts in the shapes follow the
                // tables when entries are added, and passing a plain pointer doesn't compile.
                return N;
            }

            // Adapters keep a reference to their shape and not a copy, which works because these
            // constants live as long as the program.
            constexpr SchemaAdapterShape TABLE_PRIVILEGES = {
                TABLE_PRIVILEGES_REPLACED, Count(TABLE_PRIVILEGES_REPLACED), TABLE_PRIVILEGES_REWRITTEN,
                Count(TABLE_PRIVILEGES_REWRITTEN), true};
            constexpr SchemaAdapterShape COLUMNS = {COLUMNS_REPLACED, Count(COLUMNS_REPLACED), COLUMNS_REWRITTEN,
                                                    Count(COLUMNS_REWRITTEN), true};
            constexpr SchemaAdapterShape COLUMN_PRIVILEGES = {
                COLUMN_PRIVILEGES_REPLACED, Count(COLUMN_PRIVILEGES_REPLACED), COLUMN_PRIVILEGES_REWRITTEN,
                Count(COLUMN_PRIVILEGES_REWRITTEN), true};
            constexpr SchemaAdapterShape FOREIGN_KEYS = {FOREIGN_KEYS_REPLACED, Count(FOREIGN_KEYS_REPLACED),
                                                         FOREIGN_KEYS_REWRITTEN, Count(FOREIGN_KEYS_REWRITTEN), true};
            // No values are rewritten, so the null table goes with a count of 0 and is never
            // dereferenced.
            constexpr SchemaAdapterShape PRIMARY_KEYS = {PRIMARY_KEYS_REPLACED, Count(PRIMARY_KEYS_REPLACED), nullptr,
                                                         0, true};
            // Without a columns adapter, GetSelectColumns reports the wrapped result's own
            // columns.
            constexpr SchemaAdapterShape PROCEDURES = {nullptr, 0, PROCEDURES_REWRITTEN, Count(PROCEDURES_REWRITTEN),
                                                       false};
            constexpr SchemaAdapterShape PROCEDURE_COLUMNS = {
                PROCEDURE_COLUMNS_REPLACED, Count(PROCEDURE_COLUMNS_REPLACED), PROCEDURE_COLUMNS_REWRITTEN,
                Count(PROCEDURE_COLUMNS_REWRITTEN), true};

            void PutFixed(SqlData* io_data, void const* in_value, size_t in_size)
            {
                // The caller's value must already have room for the converted type, such as 1 byte
                // for a bit or 2 for a type code; nothing here enlarges it.
                KD_ASSERT(in_size <= io_data->GetLength());
                std::memcpy(io_data->GetBuffer(), in_value, in_size);
            }

            /// "YES" in a text column; in a BIT (or number) column any nonzero value.
            uint8_t YesAsBit(SqlData& in_value)
            {
                // The wrapped column's own type decides how to read the flag, since it may arrive
                // as text or as a number.
                SqlTypeMetadata const* const metadata = in_value.GetMetadata();
                if (metadata->IsAnyCharacterType())
                {
                    return (kadro_wstring(in_value) == kadro_wstring("YES")) ? 1 : 0;
                }
                unsigned char const* const bytes = static_cast<unsigned char const*>(in_value.GetBuffer());
                // Testing each byte works for any width and byte order: a little-endian 256 is
                // stored as 00 01 00 00 and gives 1, though its first byte is 0. A value of length
                // 0 gives 0.
                for (uint32_t i = 0; i < in_value.GetLength(); ++i)
                {
                    if (0 != bytes[i])
                    {
                        return 1;
                    }
                }
                return 0;
            }

            /// The OLE DB name of a referential rule; null for RESTRICT (1) and unknown codes.
            char const* RuleName(int16_t in_code)
            {
                // The codes are those ODBC uses for UPDATE_RULE and DELETE_RULE, so 0 gives
                // CASCADE and 3 gives NO ACTION.
                switch (in_code)
                {
                case SQL_CASCADE:
                    return "CASCADE";
                case SQL_SET_NULL:
                    return "SET NULL";
                case SQL_NO_ACTION:
                    return "NO ACTION";
                case SQL_SET_DEFAULT:
                    return "SET DEFAULT";
                default:
                    return nullptr;
                }
            }
        }

        // The shape is held by reference and must outlive the adapter.
        RowSchemaResultAdapter::RowSchemaResultAdapter(SchemaAdapterShape const& in_shape) : m_shape(in_shape) {}

        // The base class, which owns the wrapped result, is destroyed after this body, so that
        // result is still alive while its dependants are released.
        RowSchemaResultAdapter::~RowSchemaResultAdapter()
        {
            // The buffers and the columns refer to the wrapped result's metadata.
            m_columns.Attach(nullptr);
            m_buffers.clear();
        }

        void RowSchemaResultAdapter::TakeResult(IResult* in_result)
        {
            // This has to come first, because the column descriptions and the buffers below are
            // built from GetResult().
            SetResult(in_result);
            if (m_shape.hasColumnsAdapter)
            {
                m_columns.Attach(new ColumnsMetadataAdapter(GetResult()->GetSelectColumns()));
                m_columns->AddMappedColumns(m_shape.replaced, m_shape.replacedCount);
            }
            // Every column that ReadWrapped may be asked for gets its buffer here, once for all
            // rows. For COLUMNS that makes three: 11 and its flag 28 for DATA_TYPE, then 10 for
            // IS_NULLABLE.
            for (size_t i = 0; i < m_shape.rewrittenCount; ++i)
            {
                SchemaRewrittenColumn const& rewritten = m_shape.rewritten[i];
                CreateBuffer(rewritten.column);
                if (SchemaValueRewrite::DATA_TYPE == rewritten.rewrite)
                {
                    CreateBuffer(rewritten.unsignedFlagColumn);
                }
            }
        }

        void RowSchemaResultAdapter::CreateBuffer(uint16_t in_column)
        {
            // The type comes from the wrapped result and not from m_columns, because the buffer
            // receives the value before conversion: UPDATE_RULE is described to callers as text
            // but has to be read as a numeric code.
            SqlTypeMetadata* const metadata = GetResult()->GetSelectColumns()->GetColumn(in_column)->GetMetadata();
            m_buffers[in_column].Attach(SingletonWrapperT<SqlDataFactory>::GetInstance()->CreateNewSqlData(metadata));
        }

        IColumns* RowSchemaResultAdapter::GetSelectColumns()
        {
            return m_shape.hasColumnsAdapter ? m_columns.Get() : GetResult()->GetSelectColumns();
        }

        // A linear search is enough, as no shape here has more than two rewritten columns. Null
        // means that the column is forwarded unchanged.
        SchemaRewrittenColumn const* RowSchemaResultAdapter::FindRewrite(uint16_t in_column) const
        {
            for (size_t i = 0; i < m_shape.rewrittenCount; ++i)
            {
                if (m_shape.rewritten[i].column == in_column)
                {
                    return &m_shape.rewritten[i];
                }
            }
            return nullptr;
        }

        void RowSchemaResultAdapter::SetDataNeeded(uint16_t in_column, bool in_needed)
        {
            SchemaRewrittenColumn const* const rewrite = FindRewrite(in_column);
            // Converting DATA_TYPE also reads the unsigned flag, which the caller doesn't know
            // about, so asking for column 11 of COLUMNS asks for 28 too. Withdrawing the request
            // leaves the flag column alone, since it may be wanted for itself.
            if (in_needed && (nullptr != rewrite) && (SchemaValueRewrite::DATA_TYPE == rewrite->rewrite))
            {
                GetResult()->SetDataNeeded(rewrite->unsignedFlagColumn, true);
            }
            GetResult()->SetDataNeeded(in_column, in_needed);
        }

        SqlData& RowSchemaResultAdapter::ReadWrapped(uint16_t in_column)
        {
            SqlData& buffer = *m_buffers[in_column];
            // The buffer may still be marked NULL from an earlier row, so the mark is cleared
            // before the read.
            buffer.SetNull(false);
            // Reading from offset 0 without a size limit gets the whole value, which the
            // conversions need even when the caller asked for a piece.
            GetResult()->RetrieveData(in_column, &buffer, 0, RETRIEVE_ALL_DATA);
            return buffer;
        }

        // Fixed-size rewrites deliver their value in one go, ignore the offset and the maximum
        // size, and return false. Rule names and forwarded columns honour both and pass on the
        // result of the call that does the work.
        bool RowSchemaResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int64_t in_offset,
                                                  int64_t in_maxSize)
        {
            SchemaRewrittenColumn const* const rewrite = FindRewrite(in_column);
            if (nullptr == rewrite)
            {
                return GetResult()->RetrieveData(in_column, io_data, in_offset, in_maxSize);
            }
            SqlData& value = ReadWrapped(in_column);
            if (value.IsNull())
            {
                io_data->SetNull(true);
                return false;
            }
            // The caller's value may be reused as well, so an earlier NULL is cleared before the
            // data is written.
            io_data->SetNull(false);
            switch (rewrite->rewrite)
            {
            case SchemaValueRewrite::YES_TO_BIT:
            {
                uint8_t const bit = YesAsBit(value);
                PutFixed(io_data, &bit, sizeof(bit));
                return false;
            }
            case SchemaValueRewrite::DATA_TYPE:
            {
                // The flag has a buffer of its own, so this read leaves the type code in value
                // intact.
                SqlData& flag = ReadWrapped(rewrite->unsignedFlagColumn);
                // A NULL flag counts as signed, as does 0; a flag of 1 makes isSigned false and
                // asks for the unsigned type code.
                bool const isSigned = flag.IsNull() || (0 == Int16Of(flag));
                uint16_t const code = SqlDataTypeUtilities::GetDBTYPEForSQLType(Int16Of(value), isSigned);
                PutFixed(io_data, &code, sizeof(code));
                return false;
            }
            case SchemaValueRewrite::RULE_NAME:
            {
                char const* const name = RuleName(Int16Of(value));
                if (nullptr == name)
                {
                    // This takes back the SetNull(false) above: the wrapped code was present but
                    // has no name to report.
                    io_data->SetNull(true);
                    return false;
                }
                return DAZTypeUtilities::OutputWVarCharStringData(kadro_wstring(name), io_data, in_offset, in_maxSize);
            }
            case SchemaValueRewrite::PROCEDURE_TYPE:
            {
                // ODBC numbers unknown, procedure and function 0, 1 and 2, while OLE DB numbers
                // them 1, 2 and 3. The cast is needed because the addition is done in int.
                int16_t const type = static_cast<int16_t>(Int16Of(value) + 1);
                PutFixed(io_data, &type, sizeof(type));
                return false;
            }
            }
            // Each of the rewrites returns from its own case, so this is reached only by a value
            // outside the enumeration.
            return false;
        }

// The named adapters differ only in the shape they hand to the base class; a new one needs a line
// here and its declaration in the header.
#define KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(name, shape)                                                               \
    name::name() : RowSchemaResultAdapter(shape) {}                                                                    \
    name::~name() {}
        KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(TablePrivilegesResultAdapter, TABLE_PRIVILEGES)
        KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(ColumnsSchemaResultAdapter, COLUMNS)
        KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(ColumnPrivilegesResultAdapter, COLUMN_PRIVILEGES)
        KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(ForeignKeysResultAdapter, FOREIGN_KEYS)
        KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(PrimaryKeysResultAdapter, PRIMARY_KEYS)
        KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(ProceduresResultAdapter, PROCEDURES)
        KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER(ProcedureColumnsResultAdapter, PROCEDURE_COLUMNS)
#undef KADRO_DAZ_DEFINE_ROW_SCHEMA_ADAPTER
    }
}
