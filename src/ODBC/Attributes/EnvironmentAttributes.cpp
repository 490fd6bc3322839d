/*
 * Keeps the attributes of an environment handle and decides for each read or write whether the
 * value lives in the local map or in the data store environment. Both getters go through
 * GetAttributeData, which applies the sequence check and picks the source. SetAttribute makes the
 * same choice, then switches the diagnostics to the chosen ODBC version and tells the listeners.
 * SQL_ATTR_ODBC_VERSION has to be set first, because it alone gets past the sequence check. The
 * data store environment, when there is one, should be attached before that call, since values
 * already kept locally are not carried over to it.
 */
#include "Attributes/EnvironmentAttributes.h"

#include "DAZ/DAZEnvProperties.h"
#include "DAZ/IEnvironment.h"

#include "CInterface/ODBCExports.h"
#include "Diagnostics/DiagManager.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::CriticalSectionGuard;
        using Support::kadro_wstring;

        namespace
        {
            char const* const TRACE_SOURCE = "Attributes/EnvironmentAttributes";

            /// The value of DRIVER_UNICODE_TYPE for a wide encoding: 1 UTF-16, 2 UTF-8, 3 UTF-32.
            uint32_t DriverUnicodeType(Support::EncodingType in_encoding)
            {
                // Byte order does not matter here: both UTF-16 forms give 1 and both UTF-32 forms
                // give 3. An encoding outside the list gives 0.
                switch (in_encoding)
                {
                case Support::ENC_UTF_8:
                    return 2;
                case Support::ENC_UTF_16LE:
                case Support::ENC_UTF_16BE:
                    return 1;
                case Support::ENC_UTF_32LE:
                case Support::ENC_UTF_32BE:
                    return 3;
                default:
                    return 0;
                }
            }
        }

        EnvironmentAttributes::EnvironmentAttributes(DiagManager& in_diagnostics, Support::ILogger* in_log) :
            Attributes(&in_diagnostics), m_diagnostics(in_diagnostics), m_log(in_log), m_isODBCVersionSet(false)
        {
            Initialize();
        }

        void EnvironmentAttributes::Initialize()
        {
            // SetAttribute accepts only identifiers entered in this map, so a new settable
            // attribute needs its kind here.
            m_attrTypes[SQL_ATTR_ODBC_VERSION] = Support::ATTR_INT32;
            m_attrTypes[SQL_ATTR_CONNECTION_POOLING] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_CP_MATCH] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_OUTPUT_NTS] = Support::ATTR_INT32;

            // These defaults make the attributes readable before anyone sets them.
            // SQL_ATTR_ODBC_VERSION and SQL_ATTR_OUTPUT_NTS get none, so a read from the local map
            // before they are set ends in NoDataException.
            m_attributes.TakeOwnership(SQL_ATTR_CONNECTION_POOLING, AttributeData::MakeNewUInt32AttributeData(0));
            m_attributes.TakeOwnership(SQL_ATTR_CP_MATCH, AttributeData::MakeNewUInt32AttributeData(0));
            // This value has no entry in m_attrTypes, which makes it read-only for the
            // application: SetAttribute throws "CannotFindAttrType" for it.
            m_attributes.TakeOwnership(DRIVER_UNICODE_TYPE, AttributeData::MakeNewUInt32AttributeData(DriverUnicodeType(
                                                                kadro_wstring::s_driverManagerEncoding)));
        }

        void EnvironmentAttributes::CheckFunctionSequenceError() const
        {
            if (!m_isODBCVersionSet)
            {
                KDTHROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                                kadro_wstring("FuncSeqErr")));
            }
        }

        // Takes no lock itself; both GetAttribute overloads call it with m_criticalSection held.
        AttributeData const* EnvironmentAttributes::GetAttributeData(int in_attribute)
        {
            if (SQL_ATTR_ODBC_VERSION != in_attribute)
            {
                CheckFunctionSequenceError();
            }
            DAZ::DAZEnvPropertyKey key;
            // The key is filled in only when the mapping succeeds, so it must not be used outside
            // this branch. With no environment attached, mapped attributes fall through to the
            // local map.
            if ((nullptr != m_dazEnvironment) &&
                DAZ::DAZEnvProperties::GetInstance().MapEnvAttrKeyToDAZEnvPropKey(in_attribute, key))
            {
                AttributeData const* value = m_dazEnvironment->GetProperty(key);
                // A mapped property without a value is reported like a missing local one, and
                // callers may dereference the result without a check.
                if (nullptr == value)
                {
                    KDTHROW(NoDataException(kadro_wstring("AttrValNotFound")));
                }
                return value;
            }
            Support::AutoValueMap<int32_t, AttributeData>::const_iterator found = m_attributes.find(in_attribute);
            if (m_attributes.end() == found)
            {
                KDTHROW(NoDataException(kadro_wstring("AttrValNotFound")));
            }
            return found->second;
        }

        void EnvironmentAttributes::GetAttribute(int in_attribute, void* out_value, int in_bufferLength,
                                                 int* out_stringLength)
        {
            CriticalSectionGuard guard(m_criticalSection);
            ExtractAttrData(&m_diagnostics, *GetAttributeData(in_attribute), in_bufferLength, out_value,
                            out_stringLength);
        }

        AttributeData const* EnvironmentAttributes::GetAttribute(int in_attribute)
        {
            CriticalSectionGuard guard(m_criticalSection);
            // The guard ends with the return, so it covers the lookup and not the caller's later
            // use of the pointer.
            return GetAttributeData(in_attribute);
        }

        void EnvironmentAttributes::SetAttribute(int in_attribute, void* in_value, int in_length)
        {
            if (kadro_trace_mode)
            {
                kadro_trace(4, __func__, TRACE_SOURCE, __LINE__, "Entering function");
            }
            if ((nullptr != m_log) && (m_log->GetLogLevel() >= Support::LOG_TRACE))
            {
                m_log->LogFunctionEntrance("Kadro::ODBC", "EnvironmentAttributes", "SetAttribute");
            }

            // Held until the end of the method, so the listeners are also called under this lock.
            CriticalSectionGuard guard(m_criticalSection);
            if (SQL_ATTR_ODBC_VERSION != in_attribute)
            {
                CheckFunctionSequenceError();
            }

            // The kind tells MakeNewAttrData how to read in_value, so it must be known before
            // anything is converted or stored.
            std::map<int, Support::AttributeType>::const_iterator kind = m_attrTypes.find(in_attribute);
            if (m_attrTypes.end() == kind)
            {
                KDTHROW(ODBCInternalException(kadro_wstring("CannotFindAttrType")));
            }
            if (Support::ATTR_WSTRING == kind->second)
            {
                KDTHROW(ODBCInternalException(kadro_wstring("AttrTypeNotSupported")));
            }

            DAZ::DAZEnvPropertyKey key;
            if ((nullptr != m_dazEnvironment) &&
                DAZ::DAZEnvProperties::GetInstance().MapEnvAttrKeyToDAZEnvPropKey(in_attribute, key))
            {
                // The data store environment takes the value over, and may refuse it.
                m_dazEnvironment->SetProperty(key, MakeNewAttrData(in_value, kind->second, in_length));
            }
            else
            {
                // Ownership of the new value passes to the map.
                m_attributes.TakeOwnership(in_attribute, MakeNewAttrData(in_value, kind->second, in_length));
            }

            if (SQL_ATTR_ODBC_VERSION == in_attribute)
            {
                // The version travels in the pointer itself, not behind it: for SQL_OV_ODBC3 the
                // application passes the pointer value 3, and version becomes 3.
                uint32_t const version = Support::VoidPtrConverter::GetUInt32FromVoidPtr(in_value);
                KD_TRACE(3, "Setting ODBC version to: %u", version);
                if ((nullptr != m_log) && (m_log->GetLogLevel() >= Support::LOG_INFO))
                {
                    m_log->LogInfo("Kadro::ODBC", "EnvironmentAttributes", "SetAttribute",
                                   "Setting ODBC version to: %u", version);
                }
                // Reached only after the value has been stored. If the data store environment
                // throws, the diagnostics keep their version, the flag stays as it was and no
                // listener is told.
                m_diagnostics.SetODBCVersion(version);
                m_isODBCVersionSet = true;
            }

            NotifyAttributeChanged(in_attribute, in_value, in_length);
        }

        void EnvironmentAttributes::AttributeChanged(int in_attribute, void* in_value, int in_length)
        {
            // A change heard from another store is treated like a direct call, including the
            // sequence check and the onward notification.
            SetAttribute(in_attribute, in_value, in_length);
        }
    }
}
