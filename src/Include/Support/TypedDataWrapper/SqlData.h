#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLDATA_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLDATA_H

// One SQL-side value with a reference to its type metadata (not owned: the creator keeps it
// alive longer). Fixed-size values live inside the object; character and binary values live in
// a byte buffer the object owns, or in memory its creator attaches. Used by one thread at a time.

#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlData
        {
        public:
            virtual ~SqlData();

            /// The address of the value's bytes.
            virtual void* GetBuffer() = 0;

            /// Variable-length values size their buffer; the base ignores the call.
            virtual void SetLength(uint32_t in_length);

            /// Only attached values take a buffer; the base throws InvalidOperationException.
            virtual void AttachBuffer(unsigned char* in_buffer, uint32_t in_length);

            SqlTypeMetadata* GetMetadata() const { return m_metadata; }
            /// Bytes of the value.
            uint32_t GetLength() const { return m_length; }

            /// The length the last conversion into this value produced.
            int64_t GetConvertedLength() const { return m_convertedLength; }
            void SetConvertedLength(int64_t in_length) { m_convertedLength = in_length; }

            bool IsNull() const { return m_isNull; }
            void SetNull(bool in_isNull) { m_isNull = in_isNull; }

        protected:
            SqlData(SqlTypeMetadata* in_metadata, uint32_t in_length);

            uint32_t m_length;

        private:
            SqlData(const SqlData&) = delete;
            SqlData& operator=(const SqlData&) = delete;

            SqlTypeMetadata* m_metadata;
            int64_t m_convertedLength;
            bool m_isNull;
        };

        /// A value of fixed size held in the object.
        class SqlFixedLengthTypeBase : public SqlData
        {
        protected:
            SqlFixedLengthTypeBase(uint32_t in_length, SqlTypeMetadata* in_metadata) : SqlData(in_metadata, in_length)
            {
            }
        };

        /// The initial value of a fixed-size value type: its default.
        template <class T>
        struct SqlFixedLengthInitialValue
        {
            static T Get() { return T(); }
        };

        /// A date reads 1900-01-01 before anything is written.
        template <>
        struct SqlFixedLengthInitialValue<TDWDate>
        {
            static TDWDate Get() { return TDWDate{1900, 1, 1}; }
        };

        template <class T>
        class SqlFixedLengthType : public SqlFixedLengthTypeBase
        {
        public:
            explicit SqlFixedLengthType(SqlTypeMetadata* in_metadata) :
                SqlFixedLengthTypeBase(sizeof(T), in_metadata), m_value(SqlFixedLengthInitialValue<T>::Get())
            {
            }

            void* GetBuffer() override { return &m_value; }

        private:
            T m_value;
        };

        /// A value whose bytes are found through a buffer pointer.
        class SqlDataTrivalGetBufferBase : public SqlData
        {
        public:
            void* GetBuffer() override { return m_buffer; }

        protected:
            explicit SqlDataTrivalGetBufferBase(SqlTypeMetadata* in_metadata) :
                SqlData(in_metadata, 0), m_buffer(nullptr)
            {
            }

            unsigned char* m_buffer;
        };

        /// Character or binary bytes in a buffer the value owns. The buffer starts at most 256
        /// bytes long and grows by doubling up to 65535 bytes, to the exact size above; it
        /// never shrinks.
        class SqlVarLengthOwnedType : public SqlDataTrivalGetBufferBase
        {
        public:
            explicit SqlVarLengthOwnedType(SqlTypeMetadata* in_metadata);
            ~SqlVarLengthOwnedType() override;

            /// Grows the buffer when needed; the old contents are not kept.
            void SetLength(uint32_t in_length) override;

            uint64_t GetCapacity() const { return m_capacity; }

        private:
            uint64_t m_capacity;
        };

        /// Character or binary bytes in memory the creator attaches and keeps.
        class SqlVarLengthAttachedType : public SqlDataTrivalGetBufferBase
        {
        public:
            explicit SqlVarLengthAttachedType(SqlTypeMetadata* in_metadata);
            ~SqlVarLengthAttachedType() override;

            /// Throws InvalidOperationException: the length comes with the attached buffer.
            void SetLength(uint32_t in_length) override;
            void AttachBuffer(unsigned char* in_buffer, uint32_t in_length) override;
        };
    }
}

#endif
