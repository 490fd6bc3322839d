/*
 * Implements a tagged value: m_type says which member of the m_value union is live, and each
 * getter checks the tag before it reads. The MakeNew factories allocate an object, set its tag and
 * store the value; the caller owns the result. Some getters also serve narrower kinds whose whole
 * range fits the wider type, and a kind that a getter does not serve ends in an
 * InvalidOperationException. A string is held by pointer and owned by the object, so destruction
 * deletes it and Clone copies it deeply.
 */
#include "Support/AttributeData.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Guards the tag before the union is read. A new attribute type has to be added here
            // as well as to operator==, otherwise its getters, Clone and comparison abort.
            void CheckValidType(AttributeType in_type)
            {
                switch (in_type)
                {
                case ATTR_POINTER:
                case ATTR_WSTRING:
                case ATTR_INT32:
                case ATTR_UINT32:
                case ATTR_INT16:
                case ATTR_UINT16:
                case ATTR_INT_NATIVE:
                case ATTR_UINT_NATIVE:
                    return;
                }
                KD_ABORT("Invalid attribute type %d", static_cast<int>(in_type));
            }

            // Builds the message parameters in a fixed order: getter, class name, line. The line
            // is that of the getter, because __LINE__ is expanded where the macro is used.
            std::vector<kadro_wstring> AttributeOperationParameters(char const* in_getter, int in_line)
            {
                std::vector<kadro_wstring> parameters;
                parameters.push_back(kadro_wstring(in_getter));
                parameters.push_back(kadro_wstring("AttributeData"));
                parameters.push_back(NumberConverter::ConvertIntNativeToWString(in_line));
                return parameters;
            }
        }

// A getter asked for a kind it does not serve.
#define KD_ATTR_WRONG_KIND(getter)                                                                                     \
    KDTHROW(InvalidOperationException(SupportError(KD_ERR_INVALID_OPR), AttributeOperationParameters(getter, __LINE__)))

        AttributeData::AttributeData(AttributeType in_type) : m_type(in_type)
        {
            // Clears all 64 bits first, so a 16-bit or 32-bit value stored later leaves the
            // remaining bytes zero and a string pointer starts out null.
            m_value.m_uint64 = 0;
        }

        // Sets tag and value in one step for the native unsigned kind; the TypeTag argument
        // carries no data and serves to select this overload.
        AttributeData::AttributeData(uint64_t in_value, TypeTag) : m_type(ATTR_UINT_NATIVE)
        {
            m_value.m_uint64 = in_value;
        }

        AttributeData::~AttributeData()
        {
            // The other kinds live inside the union. An ATTR_POINTER value is a plain number here
            // and what it refers to is not released.
            if (ATTR_WSTRING == m_type)
            {
                delete m_value.m_wstring;
            }
        }

        AttributeData* AttributeData::MakeNewPointerAttributeData(uint64_t in_value)
        {
            AttributeData* data = new AttributeData(ATTR_POINTER);
            data->m_value.m_uint64 = in_value;
            return data;
        }

        // Takes ownership of in_value once it returns: the destructor deletes it, so the string
        // must come from new and the caller must not delete it. If the call throws, the string
        // still belongs to the caller.
        AttributeData* AttributeData::MakeNewWStringAttributeData(kadro_wstring* in_value)
        {
            // Clone and operator== dereference the stored pointer without a check, so a null
            // string must not get in.
            KD_ASSERT(in_value);
            AttributeData* data = new AttributeData(ATTR_WSTRING);
            data->m_value.m_wstring = in_value;
            return data;
        }

        AttributeData* AttributeData::MakeNewWStringAttributeData(kadro_wstring const& in_value)
        {
            kadro_wstring* copy = new kadro_wstring(in_value);
            try
            {
                return MakeNewWStringAttributeData(copy);
            }
            catch (...)
            {
                // The copy has not been handed over when the allocation of the AttributeData
                // fails, so it is released here before the exception goes on.
                delete copy;
                throw;
            }
        }

        AttributeData* AttributeData::MakeNewInt32AttributeData(int32_t in_value)
        {
            AttributeData* data = new AttributeData(ATTR_INT32);
            data->m_value.m_int32 = in_value;
            return data;
        }

        AttributeData* AttributeData::MakeNewUInt32AttributeData(uint32_t in_value)
        {
            AttributeData* data = new AttributeData(ATTR_UINT32);
            data->m_value.m_uint32 = in_value;
            return data;
        }

        AttributeData* AttributeData::MakeNewInt16AttributeData(int16_t in_value)
        {
            AttributeData* data = new AttributeData(ATTR_INT16);
            data->m_value.m_int16 = in_value;
            return data;
        }

        AttributeData* AttributeData::MakeNewUInt16AttributeData(uint16_t in_value)
        {
            AttributeData* data = new AttributeData(ATTR_UINT16);
            data->m_value.m_uint16 = in_value;
            return data;
        }

        AttributeData* AttributeData::MakeNewIntNativeAttributeData(int64_t in_value)
        {
            AttributeData* data = new AttributeData(ATTR_INT_NATIVE);
            data->m_value.m_int64 = in_value;
            return data;
        }

        AttributeData* AttributeData::MakeNewUIntNativeAttributeData(uint64_t in_value)
        {
            return new AttributeData(in_value, TypeTag());
        }

        // Serves its own kind alone. A wider or unsigned kind throws even when the number held
        // would fit, so the outcome depends on the tag and not on the value.
        int16_t AttributeData::GetInt16Value() const
        {
            CheckValidType(m_type);
            if (ATTR_INT16 == m_type)
            {
                return m_value.m_int16;
            }
            KD_ATTR_WRONG_KIND("GetInt16Value");
        }

        uint16_t AttributeData::GetUInt16Value() const
        {
            CheckValidType(m_type);
            if (ATTR_UINT16 == m_type)
            {
                return m_value.m_uint16;
            }
            KD_ATTR_WRONG_KIND("GetUInt16Value");
        }

        int32_t AttributeData::GetInt32Value() const
        {
            CheckValidType(m_type);
            // Both 16-bit kinds fit into int32_t without loss, for example 65535 from ATTR_UINT16.
            // ATTR_UINT32 is refused because its upper half does not fit.
            switch (m_type)
            {
            case ATTR_INT32:
                return m_value.m_int32;
            case ATTR_INT16:
                return m_value.m_int16;
            case ATTR_UINT16:
                return m_value.m_uint16;
            default:
                break;
            }
            KD_ATTR_WRONG_KIND("GetInt32Value");
        }

        uint32_t AttributeData::GetUInt32Value() const
        {
            CheckValidType(m_type);
            // Signed kinds are refused, since a negative value such as -1 would turn into
            // 4294967295.
            switch (m_type)
            {
            case ATTR_UINT32:
                return m_value.m_uint32;
            case ATTR_UINT16:
                return m_value.m_uint16;
            default:
                break;
            }
            KD_ATTR_WRONG_KIND("GetUInt32Value");
        }

        int64_t AttributeData::GetIntNativeValue() const
        {
            CheckValidType(m_type);
            // ATTR_INT32 is widened with its sign kept. The 16-bit kinds and ATTR_UINT32 are not
            // served and go to the throw.
            switch (m_type)
            {
            case ATTR_INT_NATIVE:
                return m_value.m_int64;
            case ATTR_INT32:
                return m_value.m_int32;
            default:
                break;
            }
            KD_ATTR_WRONG_KIND("GetIntNativeValue");
        }

        // Serves the native unsigned kind and widens ATTR_UINT32. The error names
        // GetUIntNativeValue rather than this method.
        uint64_t AttributeData::GetUIntNativeValueOtherKind() const
        {
            CheckValidType(m_type);
            switch (m_type)
            {
            case ATTR_UINT_NATIVE:
                return m_value.m_uint64;
            case ATTR_UINT32:
                return m_value.m_uint32;
            default:
                break;
            }
            KD_ATTR_WRONG_KIND("GetUIntNativeValue");
        }

        // Hands out the stored pointer, not a copy. It stays owned by this object and is valid
        // until the object is destroyed, so callers must not delete it.
        kadro_wstring* AttributeData::GetWStringValue() const
        {
            CheckValidType(m_type);
            if (ATTR_WSTRING == m_type)
            {
                return m_value.m_wstring;
            }
            KD_ATTR_WRONG_KIND("GetWStringValue");
        }

        // Returns the pointer as a 64-bit number. ATTR_UINT_NATIVE uses the same union member but
        // is still refused, which keeps the two kinds apart.
        uint64_t AttributeData::GetPointerValue() const
        {
            CheckValidType(m_type);
            if (ATTR_POINTER == m_type)
            {
                return m_value.m_uint64;
            }
            KD_ATTR_WRONG_KIND("GetPointerValue");
        }

        AttributeData* AttributeData::Clone() const
        {
            CheckValidType(m_type);
            if (ATTR_WSTRING == m_type)
            {
                // Sharing the pointer would make both destructors delete the same string, so the
                // clone gets its own.
                return MakeNewWStringAttributeData(*m_value.m_wstring);
            }
            AttributeData* data = new AttributeData(m_type);
            // One 64-bit copy carries any of the non-string kinds, because they share the union's
            // storage and the constructor zeroed the bytes they do not use.
            data->m_value.m_uint64 = m_value.m_uint64;
            return data;
        }

        bool AttributeData::operator==(AttributeData const& in_other) const
        {
            CheckValidType(m_type);
            CheckValidType(in_other.m_type);
            // Equal numbers of different kinds are not equal: 5 as ATTR_INT16 differs from 5 as
            // ATTR_INT32.
            if (m_type != in_other.m_type)
            {
                return false;
            }
            switch (m_type)
            {
            case ATTR_POINTER:
            case ATTR_INT_NATIVE:
            case ATTR_UINT_NATIVE:
                // Signed and unsigned kinds of one width share a comparison. The tags already
                // match, so equal bits mean equal values, also for negative numbers.
                return m_value.m_uint64 == in_other.m_value.m_uint64;
            case ATTR_INT32:
            case ATTR_UINT32:
                return m_value.m_uint32 == in_other.m_value.m_uint32;
            case ATTR_INT16:
            case ATTR_UINT16:
                return m_value.m_uint16 == in_other.m_value.m_uint16;
            case ATTR_WSTRING:
                // Compares the texts, not the pointers, so a clone equals its source.
                return *m_value.m_wstring == *in_other.m_value.m_wstring;
            }
            return false;
        }
    }
}
