#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCDATA_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCDATA_H

// The C side of one conversion: a view of one application buffer (not owned) with its C type
// metadata (owned). Statements take these from a SqlCDataPool and re-type them for reuse.
// Used by one thread at a time.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlCTypeMetadataFactory;

        class SqlCData
        {
        public:
            /// The factory is not owned and makes the metadata now and on every re-typing.
            SqlCData(SqlCTypeMetadataFactory& in_factory, int16_t in_cType);
            /// Takes the other's metadata and view; the other is left without metadata, fit only
            /// to be destroyed.
            SqlCData(SqlCData&& io_other) noexcept;
            ~SqlCData();

            /// Re-types the value for reuse: the buffer view is cleared (the length stays) and the
            /// metadata is reset in place for the same C type, replaced for another.
            void SetSqlCType(int16_t in_cType);

            /// Re-types the value to what one newly made of the C type holds: unlike SetSqlCType,
            /// nothing of the metadata (octet length, overridden length or precision) survives.
            void RenewAs(int16_t in_cType);

            /// Forgets the application's buffer.
            void DetachBuffer() { m_data = nullptr; }

            SqlCTypeMetadata* GetMetadata() const { return m_metadata.Get(); }

            unsigned char* GetDataPtr() const { return m_data; }
            void SetDataPtr(unsigned char* in_data) { m_data = in_data; }

            /// The length of the data as the application gave it.
            int64_t GetLength() const { return m_length; }
            void SetLength(int64_t in_length) { m_length = in_length; }

            /// Added to the data pointer to find the value.
            int64_t GetOffset() const { return m_offset; }
            void SetOffset(int64_t in_offset) { m_offset = in_offset; }

            /// The length the last SQL-to-C conversion produced.
            int64_t GetConvertedLength() const { return m_convertedLength; }
            void SetConvertedLength(int64_t in_length) { m_convertedLength = in_length; }

            bool IsNull() const { return m_isNull; }
            void SetNull(bool in_isNull) { m_isNull = in_isNull; }

            /// False: a SQL-to-C conversion computes the converted length and writes nothing.
            bool IsWriteWanted() const { return m_isWriteWanted; }
            void SetWriteWanted(bool in_isWriteWanted) { m_isWriteWanted = in_isWriteWanted; }

        private:
            SqlCData(const SqlCData&) = delete;
            SqlCData& operator=(const SqlCData&) = delete;

            void ClearView();

            AutoPtr<SqlCTypeMetadata> m_metadata;
            unsigned char* m_data;
            int64_t m_length;
            int64_t m_offset;
            int64_t m_convertedLength;
            bool m_isNull;
            bool m_isWriteWanted;
            SqlCTypeMetadataFactory* m_factory;
        };
    }
}

#endif
