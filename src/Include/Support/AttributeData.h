#ifndef KADRO_SUPPORT_ATTRIBUTEDATA_H
#define KADRO_SUPPORT_ATTRIBUTEDATA_H

#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        enum AttributeType : int32_t
        {
            ATTR_POINTER = 0,
            ATTR_WSTRING = 2,
            ATTR_INT32 = 3,
            ATTR_UINT32 = 4,
            ATTR_INT16 = 5,
            ATTR_UINT16 = 6,
            ATTR_INT_NATIVE = 7,
            ATTR_UINT_NATIVE = 8
        };

        /// The value of an attribute or property: a typed value with its kind. Getters return
        /// it in the width asked for, widening only where that is lossless, and refuse every
        /// other kind. A string attribute owns its string.
        class AttributeData
        {
        public:
            /// Selects the tagged constructor.
            struct TypeTag
            {
            };

            /// An ATTR_UINT_NATIVE attribute.
            AttributeData(uint64_t in_value, TypeTag in_tag);
            ~AttributeData();

            static AttributeData* MakeNewPointerAttributeData(uint64_t in_value);
            /// Takes ownership of the heap string.
            static AttributeData* MakeNewWStringAttributeData(kadro_wstring* in_value);
            /// Copies the text.
            static AttributeData* MakeNewWStringAttributeData(kadro_wstring const& in_value);
            static AttributeData* MakeNewInt32AttributeData(int32_t in_value);
            static AttributeData* MakeNewUInt32AttributeData(uint32_t in_value);
            static AttributeData* MakeNewInt16AttributeData(int16_t in_value);
            static AttributeData* MakeNewUInt16AttributeData(uint16_t in_value);
            static AttributeData* MakeNewIntNativeAttributeData(int64_t in_value);
            static AttributeData* MakeNewUIntNativeAttributeData(uint64_t in_value);

            AttributeType GetType() const { return m_type; }

            int16_t GetInt16Value() const;
            uint16_t GetUInt16Value() const;
            int32_t GetInt32Value() const;
            uint32_t GetUInt32Value() const;
            int64_t GetIntNativeValue() const;
            /// Inline for its own kind, read by the statement at each execution; any other kind
            /// goes the checked way.
            uint64_t GetUIntNativeValue() const
            {
                return (ATTR_UINT_NATIVE == m_type) ? m_value.m_uint64 : GetUIntNativeValueOtherKind();
            }
            /// Still owned by the attribute.
            kadro_wstring* GetWStringValue() const;
            uint64_t GetPointerValue() const;

            /// A new attribute of the same kind and value, owned by the caller.
            AttributeData* Clone() const;

            /// Equal only with the same kind and the same value.
            bool operator==(AttributeData const& in_other) const;
            bool operator!=(AttributeData const& in_other) const { return !(*this == in_other); }

        private:
            union Value
            {
                int16_t m_int16;
                uint16_t m_uint16;
                int32_t m_int32;
                uint32_t m_uint32;
                int64_t m_int64;
                uint64_t m_uint64;
                kadro_wstring* m_wstring;
            };

            explicit AttributeData(AttributeType in_type);

            uint64_t GetUIntNativeValueOtherKind() const;

            AttributeData(AttributeData const&) = delete;
            AttributeData& operator=(AttributeData const&) = delete;

            AttributeType m_type;
            Value m_value;
        };
    }
}

#endif
