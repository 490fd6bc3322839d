/*
 * Stores and returns descriptor header fields by numeric identifier, moving values through untyped
 * pointers. Writes go through SetField, which advances the change generation and then either keeps
 * the pointer it was given or copies a value from behind it. Reads go through GetField, which
 * picks a member and a size first and does one shared copy at the end. Neither method takes a
 * lock, so the caller must hold the owning descriptor's.
 */
#include "Descriptor/DescriptorHeader.h"

#include "CInterface/ODBCExports.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"

#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;

        // Both counters start at 0, so the first change gives generation 1. They part when a
        // descriptor goes back: with 5 given out and a return to 3, the next change gives 6, not
        // 4.
        DescriptorHeader::DescriptorHeader() :
            m_allocType(SQL_DESC_ALLOC_AUTO), m_arrayStatusPtr(nullptr), m_count(0), m_arraySize(0),
            m_bindOffsetPtr(nullptr), m_bindType(SQL_BIND_BY_COLUMN), m_rowsProcessedPtr(nullptr), m_generation(0),
            m_latest(0)
        {
        }

        void DescriptorHeader::SetField(int16_t in_fieldId, void* in_value)
        {
            // Runs before the identifier and value are checked, so a refused write also moves the
            // generation. The cost is a repeated check, not a missed change.
            NoteChange();
            switch (in_fieldId)
            {
            case SQL_DESC_ARRAY_STATUS_PTR:
                m_arrayStatusPtr = static_cast<int16_t*>(in_value);
                return;
            case SQL_DESC_BIND_OFFSET_PTR:
                m_bindOffsetPtr = static_cast<int64_t*>(in_value);
                return;
            case SQL_DESC_ROWS_PROCESSED_PTR:
                m_rowsProcessedPtr = static_cast<uint64_t*>(in_value);
                return;
            case SQL_DESC_ARRAY_SIZE:
                std::memcpy(&m_arraySize, in_value, sizeof(m_arraySize));
                return;
            case SQL_DESC_BIND_TYPE:
                std::memcpy(&m_bindType, in_value, sizeof(m_bindType));
                return;
            case SQL_DESC_COUNT:
            {
                int16_t count = 0;
                std::memcpy(&count, in_value, sizeof(count));
                // The count is read into a local first, so a negative value such as -1 raises and
                // leaves m_count as it was. Zero is accepted.
                if (count < 0)
                {
                    KDRAISE(Support::ErrorException, Support::DIAG_INVALID_DSCPTR_INDEX, Support::SUPPORT_ERROR,
                            kadro_wstring("IllegalArgument"));
                }
                m_count = count;
                return;
            }
            // The allocation type is a known field but not writable by identifier; SetAllocType is
            // the way to change it.
            case SQL_DESC_ALLOC_TYPE:
                KDRAISE(ODBCInternalException, kadro_wstring("CannotSetDescAllocType"));
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
        }

        void DescriptorHeader::GetField(int16_t in_fieldId, void* out_value, int32_t* out_length) const
        {
            void const* source = nullptr;
            // Eight bytes fits the pointers and the 64-bit numbers, so just the two int16_t fields
            // override it. A new field of another width must set its own size.
            int32_t size = 8;
            switch (in_fieldId)
            {
            case SQL_DESC_ALLOC_TYPE:
                source = &m_allocType;
                size = 2;
                break;
            case SQL_DESC_COUNT:
                source = &m_count;
                size = 2;
                break;
            // The source is the address of the member, so the caller receives the stored pointer
            // itself, not the data it points to.
            case SQL_DESC_ARRAY_STATUS_PTR:
                source = &m_arrayStatusPtr;
                break;
            case SQL_DESC_BIND_OFFSET_PTR:
                source = &m_bindOffsetPtr;
                break;
            case SQL_DESC_ROWS_PROCESSED_PTR:
                source = &m_rowsProcessedPtr;
                break;
            case SQL_DESC_ARRAY_SIZE:
                source = &m_arraySize;
                break;
            case SQL_DESC_BIND_TYPE:
                source = &m_bindType;
                break;
            default:
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidDescFieldIdent"));
            }
            // The two outputs are independent: passing a null out_value with a valid out_length
            // asks for the size alone.
            if (nullptr != out_value)
            {
                std::memcpy(out_value, source, static_cast<size_t>(size));
            }
            if (nullptr != out_length)
            {
                *out_length = size;
            }
        }
    }
}
