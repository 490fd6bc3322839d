#ifndef KADRO_DAZ_TYPEDESCRIPTOR_H
#define KADRO_DAZ_TYPEDESCRIPTOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        /// How the bytes of one field are read.
        enum FieldKind : int32_t
        {
            FIELD_INT8 = 0,
            FIELD_UINT8 = 1, ///< also flags and signs held in one byte
            FIELD_INT16 = 2,
            FIELD_UINT16 = 3,
            FIELD_INT32 = 4,
            FIELD_UINT32 = 5,
            FIELD_INT64 = 6,
            FIELD_UINT64 = 7,
            FIELD_DOUBLE = 8,
            FIELD_FLOAT = 9,
            FIELD_FIXED_BYTES = 10,
            FIELD_VAR_BYTES = 11 ///< only the field with the highest offset may be variable
        };

        /// One field of a value's byte layout.
        struct Field
        {
            FieldKind m_kind;
            uint32_t m_offset;
            uint32_t m_size;

            bool operator==(Field const& in_other) const
            {
                return m_kind == in_other.m_kind && m_offset == in_other.m_offset && m_size == in_other.m_size;
            }
            bool operator!=(Field const& in_other) const { return !(*this == in_other); }
        };

        /// Checks the bytes of one value and throws when they are not a valid value; the first
        /// argument is the descriptor's context.
        typedef void (*TypeValidationFunction)(void const* in_context, void const* in_data, uint32_t in_length);

        /// The in-memory byte layout of one value of a SQL type: its fields (in the order given),
        /// the size of a value (0 when values have no fixed size) and an optional validation
        /// function. A plain value: copies are independent. Constructors throw std::runtime_error
        /// for a layout that cannot be a value's (empty, overlapping, variable bytes not last,
        /// fields past the type size).
        class TypeDescriptor
        {
        public:
            TypeDescriptor(Field const& in_field, size_t in_typeSize, TypeValidationFunction in_validation = nullptr,
                           void const* in_context = nullptr);
            TypeDescriptor(std::vector<Field> const& in_fields, size_t in_typeSize,
                           TypeValidationFunction in_validation = nullptr, void const* in_context = nullptr);

            std::vector<Field> const& GetFields() const { return m_fields; }
            uint64_t GetTypeSize() const { return m_typeSize; }
            TypeValidationFunction GetValidationFunction() const { return m_validation; }
            void const* GetContext() const { return m_context; }

            /// A copy of the standard layout of the metadata's type; character and binary types get
            /// one variable-length field as long as the type's length in its encoding. Throws
            /// std::runtime_error for a user type, another data type version, or a type without a
            /// layout.
            static TypeDescriptor GetDescriptorForStandardType(Support::SqlTypeMetadata const& in_metadata);

            /// The exact numeric layout: exponent, 14 coefficient words, word count, sign, invalid mark.
            static TypeDescriptor InitExactNumericDesc();

            static TypeDescriptor const s_exactNumericTypeDesc;
            static TypeDescriptor const s_i8TypeDesc;
            static TypeDescriptor const s_u8TypeDesc;
            static TypeDescriptor const s_i16TypeDesc;
            static TypeDescriptor const s_u16TypeDesc;
            static TypeDescriptor const s_i32TypeDesc;
            static TypeDescriptor const s_u32TypeDesc;
            static TypeDescriptor const s_i64TypeDesc;
            static TypeDescriptor const s_u64TypeDesc;
            static TypeDescriptor const s_floatTypeDesc;
            static TypeDescriptor const s_doubleTypeDesc;
            static TypeDescriptor const s_timeTypeDesc;
            static TypeDescriptor const s_dateTypeDesc;
            static TypeDescriptor const s_timestampTypeDesc;
            static TypeDescriptor const s_guidTypeDesc;
            static TypeDescriptor const s_singleFieldIntervalTypeDesc;
            static TypeDescriptor const s_yearMonthIntervalTypeDesc;
            static TypeDescriptor const s_dayHourIntervalTypeDesc;
            static TypeDescriptor const s_dayMinuteIntervalTypeDesc;
            static TypeDescriptor const s_daySecondIntervalTypeDesc;
            static TypeDescriptor const s_hourMinuteIntervalTypeDesc;
            static TypeDescriptor const s_hourSecondIntervalTypeDesc;
            static TypeDescriptor const s_minuteSecondIntervalTypeDesc;
            static TypeDescriptor const s_secondIntervalTypeDesc;

        private:
            std::vector<Field> m_fields;
            uint64_t m_typeSize;
            TypeValidationFunction m_validation;
            void const* m_context;
        };
    }
}

#endif
