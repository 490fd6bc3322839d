#ifndef KADRO_ODBC_DESCRIPTOR_DESCRIPTORHEADER_H
#define KADRO_ODBC_DESCRIPTOR_DESCRIPTORHEADER_H

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// The seven header fields every descriptor has, and the descriptor's change generation.
        /// Guarded by the owning descriptor's lock.
        class DescriptorHeader
        {
        public:
            DescriptorHeader();

            /// Pointer fields take the pointer itself; SQL_DESC_ARRAY_SIZE and SQL_DESC_BIND_TYPE a
            /// pointer to a 64-bit unsigned value; SQL_DESC_COUNT a pointer to a 16-bit value.
            void SetField(int16_t in_fieldId, void* in_value);

            /// Writes 2 bytes for the count and the alloc type, 8 for the rest; null pointers are
            /// skipped.
            void GetField(int16_t in_fieldId, void* out_value, int32_t* out_length) const;

            int16_t GetCount() const { return m_count; }
            void SetCount(int16_t in_count)
            {
                NoteChange();
                m_count = in_count;
            }
            int16_t GetAllocType() const { return m_allocType; }
            void SetAllocType(int16_t in_allocType)
            {
                NoteChange();
                m_allocType = in_allocType;
            }
            uint64_t GetArraySize() const { return m_arraySize; }
            uint64_t GetBindType() const { return m_bindType; }
            int16_t* GetArrayStatusPtr() const { return m_arrayStatusPtr; }
            int64_t* GetBindOffsetPtr() const { return m_bindOffsetPtr; }
            uint64_t* GetRowsProcessedPtr() const { return m_rowsProcessedPtr; }

            /// Grows with every write of a header field, of a record's field, and of the record
            /// table (a record made, dropped or reset), and with whatever else changes what the
            /// descriptor describes; an execution that finds it as it left it skips its checks.
            /// Reading, and what an execution positions per row, leave it alone.
            uint64_t GetGeneration() const { return m_generation; }
            void NoteChange() const { m_generation = ++m_latest; }
            /// Back to a generation this descriptor had, for a descriptor found again exactly as it
            /// was then. A change still takes a number never given out before.
            void ReturnToGeneration(uint64_t in_generation) const { m_generation = in_generation; }

        private:
            int16_t m_allocType;
            int16_t* m_arrayStatusPtr;
            int16_t m_count;
            uint64_t m_arraySize;
            int64_t* m_bindOffsetPtr;
            uint64_t m_bindType;
            uint64_t* m_rowsProcessedPtr;
            mutable uint64_t m_generation;
            /// The highest generation given out.
            mutable uint64_t m_latest;
        };
    }
}

#endif
