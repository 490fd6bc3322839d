/*
 * Holds what attribute stores have in common: conversion between the application's
 * pointer-and-length arguments and typed AttributeData, and a list of listeners to be told of
 * changes. A set turns the raw argument into an object with MakeNewAttrData and afterwards passes
 * the same raw argument to NotifyAttributeChanged; a get writes the stored object out through
 * ExtractAttrData. Both conversions switch on the attribute type, so a kind added to one has to be
 * added to the other, or it could be set and not read back. The listener list is guarded by
 * m_listenersLock alone.
 */
#include "Attributes/Attributes.h"

#include "Exceptions/ODBCInternalException.h"
#include "Support/ErrorException.h"
#include "Support/IWarningListener.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"
#include "Utilities/KadroWStringHelper.h"

#include <algorithm>
#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::kadro_wstring;

        namespace
        {
            // Application buffers need not be aligned for the type.
            template <class T>
            void WriteValue(T in_value, void* out_value, int* out_stringLength)
            {
                // Either output may be null and is then skipped, so a caller can ask for the value
                // or the length alone.
                if (nullptr != out_value)
                {
                    std::memcpy(out_value, &in_value, sizeof(in_value));
                }
                // The length is the width of the value's own type: 4 for a 32-bit integer, 2 for a
                // 16-bit one. It is reported even when out_value is null.
                if (nullptr != out_stringLength)
                {
                    *out_stringLength = static_cast<int>(sizeof(in_value));
                }
            }
        }

        Attributes::Attributes(Support::IWarningListener* in_warningListener) : m_warningListener(in_warningListener) {}

        Attributes::~Attributes() {}

        void Attributes::RegisterListener(IAttributeChangedListener* in_listener)
        {
            Support::CriticalSectionGuard guard(m_listenersLock);
            // A pointer is kept at most once, so a listener that registers twice is told once per
            // change and a single unregister takes it out.
            if (m_listeners.end() == std::find(m_listeners.begin(), m_listeners.end(), in_listener))
            {
                m_listeners.push_back(in_listener);
            }
        }

        void Attributes::UnregisterListener(IAttributeChangedListener* in_listener)
        {
            Support::CriticalSectionGuard guard(m_listenersLock);
            std::vector<IAttributeChangedListener*>::iterator found =
                std::find(m_listeners.begin(), m_listeners.end(), in_listener);
            // Erasing the end iterator is undefined behaviour, so a listener that never joined has
            // to be filtered out here.
            if (m_listeners.end() != found)
            {
                // One erase is enough because RegisterListener admits no duplicates. The others
                // keep their order, which is the order of notification.
                m_listeners.erase(found);
            }
        }

        void Attributes::NotifyAttributeChanged(int in_attribute, void* in_value, int in_length)
        {
            // Walked under the list's lock: a listener leaving meanwhile waits, so each one told is alive.
            Support::CriticalSectionGuard guard(m_listenersLock);
            // A listener must not join or leave this same list from inside its callback, as that
            // would change the vector under the running loop. An exception from one listener ends
            // the walk, and those after it are not told.
            for (IAttributeChangedListener* listener : m_listeners)
            {
                // Passes on the application's raw argument, not the converted object, so a
                // receiving store can run it through its own checks and conversion.
                listener->AttributeChanged(in_attribute, in_value, in_length);
            }
        }

        void Attributes::ExtractAttrData(Support::IWarningListener* in_listener, AttributeData const& in_data,
                                         int in_bufferLength, void* out_value, int* out_stringLength)
        {
            switch (in_data.GetType())
            {
            case Support::ATTR_POINTER:
                WriteValue(in_data.GetPointerValue(), out_value, out_stringLength);
                return;
            case Support::ATTR_INT32:
                WriteValue(in_data.GetInt32Value(), out_value, out_stringLength);
                return;
            case Support::ATTR_UINT32:
                WriteValue(in_data.GetUInt32Value(), out_value, out_stringLength);
                return;
            case Support::ATTR_INT16:
                WriteValue(in_data.GetInt16Value(), out_value, out_stringLength);
                return;
            case Support::ATTR_UINT16:
                WriteValue(in_data.GetUInt16Value(), out_value, out_stringLength);
                return;
            case Support::ATTR_INT_NATIVE:
                WriteValue(in_data.GetIntNativeValue(), out_value, out_stringLength);
                return;
            case Support::ATTR_UINT_NATIVE:
                WriteValue(in_data.GetUIntNativeValue(), out_value, out_stringLength);
                return;
            case Support::ATTR_WSTRING:
            {
                // A text value that holds no string is reported as an empty one instead of being
                // dereferenced.
                kadro_wstring const* text = in_data.GetWStringValue();
                KadroWStringHelper::ExtractWStringForODBCReturnValue((nullptr == text) ? kadro_wstring() : *text, false,
                                                                     out_value, in_bufferLength, out_stringLength,
                                                                     in_listener, nullptr);
                return;
            }
            // The kind comes from an object that already exists, so one without a case is raised
            // as an internal error and not blamed on the application's argument.
            default:
                KDTHROW(ODBCInternalException(kadro_wstring("AttrDataTypeNotRecog")));
            }
        }

        AttributeData* Attributes::MakeNewAttrData(void* in_value, Support::AttributeType in_type, int in_length)
        {
            using Support::VoidPtrConverter;
            switch (in_type)
            {
            case Support::ATTR_POINTER:
                return AttributeData::MakeNewPointerAttributeData(
                    reinterpret_cast<uintptr_t>(VoidPtrConverter::GetHandleFromVoidPtr(in_value)));
            case Support::ATTR_WSTRING:
            {
                // Text conversion goes through the process-wide platform object, which must be set
                // before the first string attribute is converted. The integer and pointer kinds do
                // without it.
                KD_ASSERT(nullptr != Support::Platform::s_platform);
                kadro_wstring text;
                Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                    static_cast<unsigned char const*>(in_value), in_length, true, text);
                return AttributeData::MakeNewWStringAttributeData(text);
            }
            case Support::ATTR_INT32:
                return AttributeData::MakeNewInt32AttributeData(VoidPtrConverter::GetInt32FromVoidPtr(in_value));
            case Support::ATTR_UINT32:
                return AttributeData::MakeNewUInt32AttributeData(VoidPtrConverter::GetUInt32FromVoidPtr(in_value));
            case Support::ATTR_INT16:
                return AttributeData::MakeNewInt16AttributeData(VoidPtrConverter::GetInt16FromVoidPtr(in_value));
            case Support::ATTR_UINT16:
                return AttributeData::MakeNewUInt16AttributeData(VoidPtrConverter::GetUInt16FromVoidPtr(in_value));
            // Native kinds are as wide as the pointer, so a plain cast keeps every bit; the
            // narrower kinds above go through VoidPtrConverter.
            case Support::ATTR_INT_NATIVE:
                return AttributeData::MakeNewIntNativeAttributeData(reinterpret_cast<intptr_t>(in_value));
            case Support::ATTR_UINT_NATIVE:
                return AttributeData::MakeNewUIntNativeAttributeData(reinterpret_cast<uintptr_t>(in_value));
            default:
                KDTHROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                                                kadro_wstring("AttrTypeNotSupported")));
            }
        }
    }
}
